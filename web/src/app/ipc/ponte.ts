// The page's only contact with the native window: the object `window.__MORVIK__`
// that the window layer injects before the page's own scripts run. Commands
// answer with their JSON result or reject with the back end's text; the window
// layer's own services are commands named "plugin:<service>|<operation>".
// Every name of that contract lives in this file.

/** Calls of the window layer's own services (not program commands). */
export const SERVICO = {
  emitirPara: 'plugin:event|emit_to',
  abrirDialogo: 'plugin:dialog|open',
  abrirUrl: 'plugin:opener|open_url',
  notificacaoPermitida: 'plugin:notification|is_permission_granted',
  minimizar: 'plugin:window|minimize',
  alternarMaximizar: 'plugin:window|toggle_maximize',
  fechar: 'plugin:window|close',
  maximizada: 'plugin:window|is_maximized',
  telaCheia: 'plugin:window|is_fullscreen',
} as const;

/** Event the window layer sends to a window after its size changed. */
export const EVENTO_REDIMENSIONADA = 'morvik://resized';

/** Attribute that makes an element move the window when pressed (double click maximises). */
export const ATRIBUTO_ARRASTO = 'data-morvik-drag-region';

export type Ouvinte = (payload: unknown) => void;

interface PonteNativa {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(evento: string, handler: (e: { event: string; payload: unknown }) => void): Promise<() => Promise<void>>;
}

function ponte(): PonteNativa | undefined {
  return (globalThis as { __MORVIK__?: PonteNativa }).__MORVIK__;
}

/** A refusal reaches callers as its plain text, whatever form it came in. */
export function textoDoErro(erro: unknown): string {
  if (typeof erro === 'string') return erro;
  if (erro instanceof Error) return erro.message;
  return String(erro);
}

/** Sends a command; resolves with its JSON result, rejects with its error text. */
export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const alvo = ponte();
  if (!alvo) throw `ponte nativa indisponível: ${cmd}`;
  try {
    return (await alvo.invoke(cmd, args)) as T;
  } catch (erro) {
    throw textoDoErro(erro);
  }
}

/** Registers a listener for an event from any source; resolves to the function that removes it. */
export async function listen(evento: string, ouvinte: Ouvinte): Promise<() => Promise<void>> {
  const alvo = ponte();
  if (!alvo) throw `ponte nativa indisponível: ${evento}`;
  return alvo.listen(evento, (e) => ouvinte(e.payload));
}
