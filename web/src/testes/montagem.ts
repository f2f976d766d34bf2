import {
  ApplicationRef, ComponentRef, createComponent, EnvironmentInjector, inputBinding, Provider, provideZonelessChangeDetection, signal,
  Type, WritableSignal,
} from '@angular/core';
import { createApplication } from '@angular/platform-browser';
import { TRANSPORTE } from '../app/ipc/transporte';
import { esvaziar, type TransporteFalso } from './transporte-falso';

export interface Montado<T> {
  ref: ComponentRef<T>;
  el: HTMLElement;
  /** Sets inputs, lets answers arrive and renders again. */
  mudar(entradas?: Record<string, unknown>): Promise<void>;
  /** Renders until the condition holds: a deferred block shows only once the page is idle, later on a busy machine. */
  ate(condicao: () => boolean, limiteMs?: number): Promise<void>;
  desmontar(): void;
}

/**
 * Renders a component into the test document (happy-dom) with the scripted back
 * end, so a test can read the real DOM its template makes.
 */
export async function montar<T>(
  tipo: Type<T>, t: TransporteFalso, entradas: Record<string, unknown>, providers: Provider[] = [],
): Promise<Montado<T>> {
  const app = await createApplication({
    providers: [provideZonelessChangeDetection(), { provide: TRANSPORTE, useValue: t }, ...providers],
  });
  const el = document.createElement('div');
  document.body.append(el);
  // Inputs are bound from the start, so required ones hold a value at the first render.
  const valores = new Map<string, WritableSignal<unknown>>(Object.entries(entradas).map(([nome, v]) => [nome, signal(v)]));
  const ref = createComponent(tipo, {
    environmentInjector: app.injector.get(EnvironmentInjector), hostElement: el,
    bindings: [...valores].map(([nome, valor]) => inputBinding(nome, valor)),
  });
  app.injector.get(ApplicationRef).attachView(ref.hostView);
  const mudar = async (novas: Record<string, unknown> = {}) => {
    for (const [nome, valor] of Object.entries(novas)) {
      const s = valores.get(nome);
      if (!s) throw new Error(`input ${nome} was not bound at mounting`);
      s.set(valor);
    }
    for (let i = 0; i < 3; i++) {
      await app.whenStable();
      ref.changeDetectorRef.detectChanges();
      await esvaziar();
    }
  };
  const ate = async (condicao: () => boolean, limiteMs = 5000) => {
    const fim = Date.now() + limiteMs;
    for (;;) {
      await mudar();
      if (condicao()) return;
      if (Date.now() > fim) throw new Error(`the page did not reach the awaited state in ${limiteMs} ms`);
      await new Promise((r) => setTimeout(r, 10));
    }
  };
  await mudar();
  return {
    ref, el, mudar, ate,
    desmontar: () => {
      app.destroy();
      el.remove();
    },
  };
}
