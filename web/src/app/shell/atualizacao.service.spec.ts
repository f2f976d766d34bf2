import { describe, expect, it } from 'vitest';
import { esvaziar, injetorCom, TransporteFalso } from '../../testes/transporte-falso';
import { RECURSOS } from '../inicio/tokens';
import { normalizarRecursos } from '../inicio/janela';
import { AtualizacaoService } from './atualizacao.service';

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
});
