import { signal } from '@angular/core';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { RECUSAS, tarefa, VidaDeMissao } from '../../testes/missoes';
import type { Args } from '../../testes/missoes';
import { esvaziar, injetorCom, TransporteFalso } from '../../testes/transporte-falso';
import { IpcService } from '../ipc/ipc.service';
import type { MissionView } from '../ipc/tipos';
import { ESPERA_AUTOSAVE_MS, Planejamento } from './planejamento';

let t: TransporteFalso;
let vida: VidaDeMissao;
let p: Planejamento;
let missao: ReturnType<typeof signal<MissionView>>;
let foco: boolean;
let confirmando: boolean[];
let avisos: string[];

function montar(): void {
  t = new TransporteFalso();
  vida = new VidaDeMissao(t);
  missao = signal(vida.m);
  foco = true;
  confirmando = [];
  avisos = [];
  p = new Planejamento(injetorCom(t).get(IpcService), {
    missao: () => missao(),
    changed: (m) => missao.set(m),
    confirming: (b) => confirmando.push(b),
    focoNoEditor: () => foco,
    avisarAnexo: (texto) => avisos.push(texto),
  });
  p.aoTrocarMissao(missao());
}

function planoPronto(): void {
  missao.set(vida.planoPronto());
  p.aoMudarMissao(missao());
}

const editarTitulo = (titulo: string) => p.editar(p.tarefasDoEditor().map((x, i) => (i === 0 ? { ...x, titulo } : x)));

beforeEach(() => {
  vi.useFakeTimers();
  montar();
});
afterEach(() => vi.useRealTimers());

describe('planning', () => {
  it('sends the trimmed request and takes the moved attachments from the answer', async () => {
    p.pedido.set('  ');
    await p.planejar();
    expect(t.comandos()).toEqual([]);
    p.pedido.set('  Faça o teste  ');
    p.acrescentarAnexos([{ caminho: '/p/.morvik/anexos/a.png', nome: 'a.png', bytes: 3, imagem: true, referencia: '', apagavel: true }]);
    t.respostas['mission_plan'] = (a: Args) => vida.mudar({ pedido: String(a['pedido']), painel_maestro: 'zd-7-maestro', anexos: ['/m/7/a.png'] });
    await p.planejar();
    expect(t.argsDe('mission_plan')).toEqual([{ id: 7, pedido: 'Faça o teste', agente: 'claude', anexos: ['/p/.morvik/anexos/a.png'] }]);
    expect([missao().painel_maestro, p.anexosPedido().map((a) => [a.caminho, a.imagem]), p.erro()]).toEqual(['zd-7-maestro', [['/m/7/a.png', true]], null]);
  });

  it('keeps a refusal under the request', async () => {
    t.respostas['mission_plan'] = () => { throw 'a pasta do projeto não é um repositório git'; };
    p.pedido.set('algo');
    await p.planejar();
    expect([p.erro(), p.enviando()]).toEqual(['a pasta do projeto não é um repositório git', false]);
  });

  it('turns a pasted clipboard image into a chip and otherwise inserts the text at the selection', async () => {
    const campo = { value: 'abcdef', selectionStart: 2, selectionEnd: 4 } as HTMLTextAreaElement;
    t.respostas['missao_anexar_da_area_de_transferencia'] = [{ caminho: '/a/print.png', nome: 'print.png', bytes: 1, imagem: true, referencia: '', apagavel: true }];
    await p.colarPedido(campo, 'XY');
    expect([campo.value, p.anexosPedido().length]).toEqual(['abcdef', 1]);
    t.respostas['missao_anexar_da_area_de_transferencia'] = [];
    await p.colarPedido(campo, 'XY');
    expect([campo.value, campo.selectionStart, p.pedido()]).toEqual(['abXYef', 4, 'abXYef']);
  });

  it('warns and inserts nothing when the clipboard cannot be read, and pastes the text of a project-less check', async () => {
    const campo = { value: 'ab', selectionStart: 2, selectionEnd: 2 } as HTMLTextAreaElement;
    t.respostas['missao_anexar_da_area_de_transferencia'] = () => { throw 'projeto não está aberto'; };
    await p.colarPedido(campo, 'texto');
    expect([avisos, campo.value, p.pedido()]).toEqual([['projeto não está aberto'], 'ab', '']);
    t.respostas['missao_anexar_da_area_de_transferencia'] = () => { throw 'painel_sem_projeto'; };
    await p.colarPedido(campo, '!');
    expect([avisos, campo.value]).toEqual([['projeto não está aberto'], 'ab!']);
  });
});

describe('plan autosave', () => {
  beforeEach(planoPronto);

  it('sends one save 400 ms after the last of two quick edits, and the stored plan shows once the focus leaves', async () => {
    editarTitulo('Um');
    await vi.advanceTimersByTimeAsync(ESPERA_AUTOSAVE_MS - 100);
    editarTitulo('Dois');
    await vi.advanceTimersByTimeAsync(ESPERA_AUTOSAVE_MS - 1);
    expect(t.argsDe('mission_save_plan')).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    const envios = t.argsDe('mission_save_plan');
    expect(envios.length).toBe(1);
    expect((envios[0]['tasks'] as { titulo: string }[])[0].titulo).toBe('Dois');
    // Typing goes on: the edited copy stays on screen while the stored plan matches it.
    expect([missao().tarefas[0].titulo, p.rascunho()?.[0].titulo]).toEqual(['Dois', 'Dois']);
    p.saiuDoEditor(false);
    expect(p.rascunho()).toBeNull();
  });

  it('replaces the copy when the back end answers the plan in another form, even while typing', async () => {
    p.editar(p.tarefasDoEditor().map((x, i) => (i === 0 ? { ...x, descricao: '  Espaços  ' } : x)));
    await vi.advanceTimersByTimeAsync(ESPERA_AUTOSAVE_MS);
    expect([p.rascunho(), missao().tarefas[0].descricao]).toEqual([null, 'Espaços']);
  });

  it('drops the outcome of a save a newer edit overtook', async () => {
    let liberar!: () => void;
    const primeira = new Promise<void>((r) => (liberar = r));
    const salvar = t.respostas['mission_save_plan'] as (a: Record<string, unknown>) => MissionView;
    let n = 0;
    t.respostas['mission_save_plan'] = async (a: Args) => {
      if (n++ === 0) {
        await primeira;
        throw 'tarefa 1: o título está vazio';
      }
      return salvar(a);
    };
    editarTitulo('');
    await vi.advanceTimersByTimeAsync(ESPERA_AUTOSAVE_MS);
    editarTitulo('Bom');
    liberar();
    await vi.advanceTimersByTimeAsync(ESPERA_AUTOSAVE_MS);
    expect([n, p.erroPlano(), missao().tarefas[0].titulo]).toEqual([2, null, 'Bom']);
  });

  it('saves a pending edit before executing, and a failed save stops the execution with its text', async () => {
    vida.sujo = false;
    editarTitulo('Primeiro');
    await p.executar(false);
    expect(t.comandos().filter((c) => c.startsWith('mission_'))).toEqual(['mission_save_plan', 'mission_execute']);
    montar();
    planoPronto();
    t.respostas['mission_save_plan'] = () => { throw RECUSAS.planoVazio.pt; };
    p.editar([]);
    await p.executar(false);
    expect([t.comandos().includes('mission_execute'), p.erroPlano()]).toEqual([false, 'o plano não tem nenhuma tarefa']);
  });

  it('asks about uncommitted changes on "dirty" and runs with force when confirmed', async () => {
    await p.executar(false);
    expect([p.sujo(), confirmando]).toEqual([true, [true]]);
    p.fecharSujo();
    expect([p.sujo(), confirmando]).toEqual([false, [true, false]]);
    await p.executar(false);
    p.confirmarSujo();
    await esvaziar();
    expect(t.argsDe('mission_execute').map((a) => a['force'])).toEqual([false, false, true]);
    expect(missao().estado).toBe('executando');
  });

  it('shows any other execution refusal in the editor', async () => {
    t.respostas['mission_execute'] = () => { throw 'o plano não pode ser executado'; };
    await p.executar(false);
    expect([p.sujo(), p.erroPlano()]).toEqual([false, 'o plano não pode ser executado']);
  });

  it('drops an unsaved edit and closes the question when the mission leaves the ready plan', async () => {
    await p.executar(false);
    editarTitulo('Perdido');
    missao.set(vida.mudar({ estado: 'planejando' }));
    p.aoMudarMissao(missao());
    await vi.advanceTimersByTimeAsync(ESPERA_AUTOSAVE_MS * 2);
    expect([t.argsDe('mission_save_plan').length, p.rascunho(), p.sujo(), confirmando]).toEqual([0, null, false, [true, false]]);
  });

  it('takes a changed stored plan only while nothing is pending', async () => {
    editarTitulo('Meu');
    missao.set(vida.mudar({ tarefas: [tarefa({ id: 1, titulo: 'Do maestro' })] }));
    p.aoMudarMissao(missao());
    expect(p.rascunho()?.[0].titulo).toBe('Meu');
    await vi.advanceTimersByTimeAsync(ESPERA_AUTOSAVE_MS);
    foco = false;
    missao.set(vida.mudar({ tarefas: [tarefa({ id: 1, titulo: 'Outra vez' })] }));
    p.aoMudarMissao(missao());
    expect(p.tarefasDoEditor()[0].titulo).toBe('Outra vez');
  });

  it('sends the trimmed final acceptance, or null to keep the stored one', async () => {
    p.editarAceite('  pnpm test ');
    await vi.advanceTimersByTimeAsync(ESPERA_AUTOSAVE_MS);
    p.editarAceite('   ');
    await vi.advanceTimersByTimeAsync(ESPERA_AUTOSAVE_MS);
    expect(t.argsDe('mission_save_plan').map((a) => a['aceiteFinal'])).toEqual(['pnpm test', null]);
  });

  it('waits for the saves before asking for another plan', async () => {
    editarTitulo('Antes');
    await vi.advanceTimersByTimeAsync(ESPERA_AUTOSAVE_MS);
    await p.pedirOutro('mais curto');
    expect(t.comandos().filter((c) => c.startsWith('mission_'))).toEqual(['mission_save_plan', 'mission_replan']);
    expect(t.argsDe('mission_replan')).toEqual([{ id: 7, comentario: 'mais curto' }]);
  });
});
