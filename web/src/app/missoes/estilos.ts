// The button styles every mission screen shares.
const BASE = 'halo inline-flex h-7 items-center gap-1 rounded-md px-2.5 text-xs disabled:cursor-not-allowed disabled:opacity-50';
export const BOTAO_PRIMARIO = `${BASE} bg-primary font-medium text-primary-foreground hover:bg-accent-hover`;
export const BOTAO_CONTORNO = `${BASE} border border-rule-strong bg-background hover:bg-muted`;
export const BOTAO_FANTASMA = `${BASE} text-ink-2 hover:bg-muted hover:text-foreground`;
export const CAMPO = 'halo h-7 rounded-md border border-input-quiet bg-background px-2 text-xs';
export const AREA = 'halo w-full rounded-md border border-input-quiet bg-background px-2 py-1 text-xs';

/**
 * A notice or error as git or a hook wrote it: its first lines, the rest a
 * scroll away (the keyboard reaches it too), so that no text, however long,
 * pushes the screen's controls out of the window.
 */
export const NOTA_LIMITADA = 'max-h-[6.5rem] overflow-y-auto whitespace-pre-wrap break-words';

/** The colour of an acceptance run's result, by its outcome. */
export const COR_RESULTADO: Record<string, string> = {
  passou: 'text-state-idle', falhou: 'text-destructive', interrompido: 'text-destructive',
};

export const ESTILOS = {
  primario: BOTAO_PRIMARIO, contorno: BOTAO_CONTORNO, fantasma: BOTAO_FANTASMA, campo: CAMPO, area: AREA, nota: NOTA_LIMITADA,
} as const;
