// The page's only contact with the native window. Commands go to the WebKit
// script-message handler `morvik` as {cmd, args}; the reply is the JSON result,
// a refusal rejects with its text. The window layer's own services are commands
// named "<service>:<operation>". Events arrive when the native side evaluates
// `window.__morvikEvento(name, payload)`. Every name of that contract lives here.

/** Name of the script-message handler the native window registers. */
export const CANAL_NATIVO = 'morvik';
/** Global function the native side calls to deliver an event. */
export const ENTRADA_DE_EVENTOS = '__morvikEvento';

/** Calls of the window layer's own services (not program commands). */
export const SERVICO = {
  escutar: 'event:listen',
  pararDeEscutar: 'event:unlisten',
  emitirPara: 'event:emit_to',
  abrirDialogo: 'dialog:open',
  abrirUrl: 'opener:open_url',
  notificacaoPermitida: 'notification:is_permission_granted',
  minimizar: 'window:minimize',
  alternarMaximizar: 'window:toggle_maximize',
  alternarMaximizarPeloArrasto: 'window:internal_toggle_maximize',
  fechar: 'window:close',
  iniciarArrasto: 'window:start_dragging',
  maximizada: 'window:is_maximized',
  telaCheia: 'window:is_fullscreen',
} as const;

/** Event the window layer sends to a window after its size changed. */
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
  for (const ouvinte of [...(ouvintes.get(nome) ?? [])]) {
    try {
      ouvinte(payload);
    } catch (erro) {
      console.error(erro);
    }
  }
}

/** Registers a listener for an event from any source; resolves to the function that removes it. */
export async function listen(nome: string, ouvinte: Ouvinte): Promise<() => Promise<void>> {
  // The window's access table decides whether this page may hear events at all.
  await invoke(SERVICO.escutar, { event: nome });
  let lista = ouvintes.get(nome);
  if (!lista) ouvintes.set(nome, (lista = new Set()));
  // A wrapper keeps two registrations of the same function independent.
  const registro: Ouvinte = (p) => ouvinte(p);
  lista.add(registro);
  return async () => {
    lista.delete(registro);
    await invoke(SERVICO.pararDeEscutar, { event: nome });
  };
}

/** Installs the event entry point; runs once when the page's script loads. */
export function instalarEntradaDeEventos(alvo: Record<string, unknown> = globalThis as never): void {
  alvo[ENTRADA_DE_EVENTOS] = entregarEvento;
}
