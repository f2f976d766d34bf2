// The page's only contact with the native window. Commands go to a WebKit
// script-message handler with reply; events arrive when the native side
// evaluates a call of the event entry point in the page. Both names live here
// alone so the contract with the window layer changes in one place.

/** Name of the script-message handler the native window registers. */
export const CANAL_NATIVO = 'morvik';
/** Global function the native side calls as `window.__morvikEvento(name, payload)`. */
export const ENTRADA_DE_EVENTOS = '__morvikEvento';

/** Calls of the window layer's own services (not program commands). */
export const SERVICO = {
  emitirPara: 'event:emit_to',
  abrirPasta: 'dialog:open',
  abrirUrl: 'opener:open_url',
  notificacaoPermitida: 'notification:is_permission_granted',
  minimizar: 'window:minimize',
  alternarMaximizar: 'window:toggle_maximize',
  fechar: 'window:close',
  iniciarArrasto: 'window:start_dragging',
  maximizada: 'window:is_maximized',
  telaCheia: 'window:is_fullscreen',
} as const;

/** Event the native side sends to a window after its size changed. */
export const EVENTO_REDIMENSIONADA = 'window:resized';

export type Ouvinte = (payload: unknown) => void;

interface CanalComResposta {
  postMessage(mensagem: { cmd: string; args: Record<string, unknown> }): Promise<unknown>;
}

const ouvintes = new Map<string, Set<Ouvinte>>();

function canal(): CanalComResposta | undefined {
  const w = globalThis as { webkit?: { messageHandlers?: Record<string, CanalComResposta> } };
  return w.webkit?.messageHandlers?.[CANAL_NATIVO];
}

/** A refusal reaches callers as its plain text, whatever form the web view gave it. */
export function textoDoErro(erro: unknown): string {
  if (typeof erro === 'string') return erro;
  if (erro instanceof Error) return erro.message;
  if (erro && typeof erro === 'object' && typeof (erro as { message?: unknown }).message === 'string') {
    return (erro as { message: string }).message;
  }
  return String(erro);
}

/** Sends a command; resolves with its JSON result, rejects with its error text. */
export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const alvo = canal();
  if (!alvo) throw `ponte nativa indisponível: ${cmd}`;
  try {
    return (await alvo.postMessage({ cmd, args })) as T;
  } catch (erro) {
    throw textoDoErro(erro);
  }
}

/** Delivers one event to its listeners, in registration order. */
export function entregarEvento(nome: string, payload: unknown): void {
  const lista = ouvintes.get(nome);
  if (!lista) return;
  for (const ouvinte of [...lista]) {
    try {
      ouvinte(payload);
    } catch (erro) {
      console.error(erro);
    }
  }
}

/** Registers a listener; resolves to the function that removes it. */
export async function listen(nome: string, ouvinte: Ouvinte): Promise<() => Promise<void>> {
  let lista = ouvintes.get(nome);
  if (!lista) ouvintes.set(nome, (lista = new Set()));
  // A wrapper keeps two registrations of the same function independent.
  const registro: Ouvinte = (p) => ouvinte(p);
  lista.add(registro);
  return async () => {
    lista.delete(registro);
  };
}

/** Installs the event entry point; runs once when the page's script loads. */
export function instalarEntradaDeEventos(alvo: Record<string, unknown> = globalThis as never): void {
  alvo[ENTRADA_DE_EVENTOS] = entregarEvento;
}
