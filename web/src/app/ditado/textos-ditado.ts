import { criarTradutor } from '../i18n/idioma';
import type { Motor } from '../ipc/tipos';

export const textoDitado = criarTradutor({
  pt: {
    motorMac: 'Ditado do Mac',
    motorWhisper: 'Whisper local',
    baixandoModelo: 'baixando modelo {pct}%',
    pararDitado: 'Parar ditado',
    ouvindo: 'ouvindo…',
    semPainel: 'Clique num painel para ditar',
    ptyFechado: 'O terminal não está aberto: o texto ditado não foi escrito.',
  },
  en: {
    motorMac: 'Mac Dictation',
    motorWhisper: 'Local Whisper',
    baixandoModelo: 'downloading model {pct}%',
    pararDitado: 'Stop dictation',
    ouvindo: 'listening…',
    semPainel: 'Click a pane to dictate',
    ptyFechado: 'The terminal isn’t open: the dictated text wasn’t written.',
  },
});

/** The engine's display name, or null for none or one this page does not know. */
export function nomeDoMotor(motor: Motor | string | null): string | null {
  return motor === 'mac' ? textoDitado('motorMac') : motor === 'whisper' ? textoDitado('motorWhisper') : null;
}
