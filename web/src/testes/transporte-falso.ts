import { Injector, Provider, ɵINJECTOR_SCOPE as INJECTOR_SCOPE } from '@angular/core';
import type { Transporte } from '../app/ipc/transporte';
import { TRANSPORTE } from '../app/ipc/transporte';

type Resposta = unknown | ((args: Record<string, unknown>) => unknown);

/**
 * A scripted back end: each command answers from `respostas` (a value, or a
 * function of the arguments that may throw the refusal text); commands without
 * an entry are refused like an unregistered name. Events are pushed with `emitir`.
 */
export class TransporteFalso implements Transporte {
  readonly chamadas: { cmd: string; args: Record<string, unknown> }[] = [];
  private readonly ouvintes = new Map<string, Set<(p: unknown) => void>>();

  constructor(public respostas: Record<string, Resposta> = {}) {}

  async invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
    this.chamadas.push({ cmd, args });
    if (!(cmd in this.respostas)) throw `Command ${cmd} not found`;
    const r = this.respostas[cmd];
    return (typeof r === 'function' ? await (r as (a: Record<string, unknown>) => unknown)(args) : r) as T;
  }

  async listen(evento: string, ouvinte: (p: unknown) => void): Promise<() => Promise<void>> {
    let lista = this.ouvintes.get(evento);
    if (!lista) this.ouvintes.set(evento, (lista = new Set()));
    const registro = (p: unknown) => ouvinte(p);
    lista.add(registro);
    return async () => void lista.delete(registro);
  }

  emitir(evento: string, payload?: unknown): void {
    for (const o of [...(this.ouvintes.get(evento) ?? [])]) o(payload);
  }

  /** How many listeners an event has now. */
  ouvindo(evento: string): number {
    return this.ouvintes.get(evento)?.size ?? 0;
  }

  comandos(): string[] {
    return this.chamadas.map((c) => c.cmd);
  }

  argsDe(cmd: string): Record<string, unknown>[] {
    return this.chamadas.filter((c) => c.cmd === cmd).map((c) => c.args);
  }
}

export function injetorCom(transporte: TransporteFalso, ...providers: Provider[]): Injector {
  // A root-scoped injector, so services and tokens provided in root resolve as in the page.
  return Injector.create({
    providers: [{ provide: INJECTOR_SCOPE, useValue: 'root' }, { provide: TRANSPORTE, useValue: transporte }, ...providers],
  });
}

/** Lets pending promise callbacks run. */
export async function esvaziar(): Promise<void> {
  for (let i = 0; i < 10; i++) await Promise.resolve();
}
