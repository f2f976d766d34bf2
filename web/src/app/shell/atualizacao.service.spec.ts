import { describe, expect, it } from 'vitest';
import { esvaziar, injetorCom, TransporteFalso } from '../../testes/transporte-falso';
import { RECURSOS } from '../inicio/tokens';
import { normalizarRecursos } from '../inicio/janela';
import { ToastService } from '../widgets/toast.service';
import { AtualizacaoService } from './atualizacao.service';

function servicoCom(t: TransporteFalso) {
  const injetor = injetorCom(t, { provide: RECURSOS, useValue: { ...normalizarRecursos(null), atualizacao: true } });
  return { servico: injetor.get(AtualizacaoService), toasts: injetor.get(ToastService) };
}

describe('AtualizacaoService', () => {
  const disponivel = { situacao: 'disponivel', versao: '2.0.0', notas: null, erro: null };

  it.each([
    ['with the update back end', true, ['atualizacao_estado'], 'disponivel'],
    ['without it: asks nothing and shows nothing', false, [], 'nenhuma'],
  ])('%s', async (_nome, ligado, comandos, situacao) => {
    const t = new TransporteFalso({ atualizacao_estado: disponivel });
    const recursos = { ...normalizarRecursos(null), atualizacao: ligado };
    const servico = injetorCom(t, { provide: RECURSOS, useValue: recursos }).get(AtualizacaoService);
    await servico.iniciar();
    await esvaziar();
    expect(t.comandos()).toEqual(comandos);
    expect(t.ouvindo('atualizacao-mudou')).toBe(ligado ? 1 : 0);
    expect(servico.estado().situacao).toBe(situacao);
  });

  it('lets an event that arrives before the state answer win', async () => {
    let responder!: (s: unknown) => void;
    const t = new TransporteFalso({ atualizacao_estado: () => new Promise((r) => (responder = r)) });
    const { servico } = servicoCom(t);
    const iniciado = servico.iniciar();
    await esvaziar();
    t.emitir('atualizacao-mudou', { situacao: 'baixando', versao: '2.0.0', notas: null, erro: null });
    responder(disponivel);
    await iniciado;
    expect(servico.estado().situacao).toBe('baixando');
    expect([servico.disponivel(), servico.ocupado()]).toEqual([false, true]);
  });

  it('starts one install at a time and shows the refusal as it comes', async () => {
    let terminar!: () => void;
    const t = new TransporteFalso({
      atualizacao_estado: { ...disponivel, situacao: 'falhou', erro: 'Não foi possível instalar a atualização. Tente de novo em instantes.' },
      atualizacao_instalar: () => new Promise<void>((_, falhar) => (terminar = () => falhar('A atualização já está sendo instalada.'))),
    });
    const { servico, toasts } = servicoCom(t);
    await servico.iniciar();
    // "falhou" keeps the offer: the chip is usable and the confirmation can open.
    expect([servico.disponivel(), servico.ocupado()]).toEqual([true, false]);
    const primeiro = servico.instalar();
    await servico.instalar();
    expect(t.comandos().filter((c) => c === 'atualizacao_instalar')).toHaveLength(1);
    terminar();
    await primeiro;
    expect(toasts.toasts().map((x) => [x.tipo, x.titulo])).toEqual([['erro', 'A atualização já está sendo instalada.']]);
    expect(servico.instalando()).toBe(false);
  });

  it('closes an open confirmation once downloading starts, and it does not come back by itself', async () => {
    const t = new TransporteFalso({ atualizacao_estado: disponivel });
    const { servico } = servicoCom(t);
    await servico.iniciar();
    servico.abrirConfirmacao();
    expect(servico.confirmando()).toBe(true);
    t.emitir('atualizacao-mudou', { ...disponivel, situacao: 'baixando' });
    expect(servico.confirmando()).toBe(false);
    servico.abrirConfirmacao();
    expect(servico.confirmando()).toBe(false);
    t.emitir('atualizacao-mudou', { ...disponivel, situacao: 'falhou', erro: 'x' });
    expect(servico.confirmando()).toBe(false);
    servico.abrirConfirmacao();
    expect(servico.confirmando()).toBe(true);
  });

  it('names the failure in the shared text when the refusal is not a text', async () => {
    const t = new TransporteFalso({ atualizacao_estado: disponivel, atualizacao_instalar: () => { throw new Error('x'); } });
    const { servico, toasts } = servicoCom(t);
    await servico.iniciar();
    await servico.instalar();
    expect(toasts.toasts().map((x) => x.titulo)).toEqual(['Não foi possível instalar a atualização. Tente de novo em instantes.']);
  });
});
