// Registers no test at all.
export const nada = 0;
