import { describe, expect, it } from 'vitest';
import { RECUSAS } from './contrato.gerado';
import { faltaAceiteFinal, pedeConfirmarAprovacao, pedeDescartarDependentes } from './reconhecedores';

/** One recogniser per refusal the back end declares; a refusal without one does not compile. */
const RECONHECEDORES: Record<keyof typeof RECUSAS, (erro: string) => boolean> = {
  confirmarAprovacao: pedeConfirmarAprovacao,
  descartarDependentes: pedeDescartarDependentes,
  faltaAceiteFinal,
};

/** Refusals of the same screens that must ask nothing. */
const OUTRAS = [
  'a missão não está em revisão', 'the mission is not under review',
  'desfaça a aprovação antes de pedir ajuste', 'undo approval before requesting changes',
  'projeto não está aberto',
];

const comoEnviada = (texto: string) => texto.replace('{}', '2, 3');

describe('refusal recognisers', () => {
  for (const [nome, reconhece] of Object.entries(RECONHECEDORES)) {
    it(`${nome} recognises both of its texts and no other refusal`, () => {
      for (const [outra, textos] of Object.entries(RECUSAS)) {
        for (const idioma of ['pt', 'en'] as const) {
          expect(reconhece(comoEnviada(textos[idioma])), `${outra} (${idioma})`).toBe(outra === nome);
        }
      }
      for (const texto of OUTRAS) expect(reconhece(texto), texto).toBe(false);
    });
  }
});
