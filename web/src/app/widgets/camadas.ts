/** Stacking levels of the floating parts that are placed from script rather than from a class. */
export const CAMADA_BALAO_DITADO = 20;
/** The status bar's limits and alerts popovers: above the palette (60), under the preferences (65). */
export const CAMADA_POPOVER_DA_BARRA = 62;
