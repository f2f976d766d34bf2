// A new program in a pane must not inherit the terminal modes the pane's
// previous program left on when it died: its saved history, written into the
// widget, turns them back on there.

/**
 * OSC number that marks, inside the text written to the widget, where a
 * history begins; the widget's answers from there to the end of that write
 * belong to a program that is gone, or to queries a running one had answered.
 */
export const OSC_INICIO_DO_HISTORICO = 7341;
export const MARCA_INICIO_DO_HISTORICO = `\x1b]${OSC_INICIO_DO_HISTORICO};\x07`;

/**
 * Turns off, after a history, what changes what the widget sends or how it
 * draws. Every piece starts with ESC, which ends whatever sequence a history
 * cut short was in the middle of. The cursor stays where the history left it:
 * the screen switch and the scroll-region reset, which would move it, sit
 * between a save and a restore.
 */
export const MODOS_LIMPOS = [
  // Back to the main screen: the restore after it puts the cursor where the
  // program had saved it on entering the alternate screen, or where it is.
  '\x1b7', '\x1b[?1047l', '\x1b8',
  '\x1b7', '\x1b[?6l', '\x1b[r', '\x1b8', // no origin mode, the whole screen scrolls
  '\x1b[?1004l', // focus reports
  '\x1b[?9l', '\x1b[?1000l', '\x1b[?1002l', '\x1b[?1003l', '\x1b[?1006l', '\x1b[?1016l', // mouse reports
  '\x1b[?2004l', // bracketed paste
  '\x1b[?1l', '\x1b>', // cursor and keypad keys send their normal codes
  '\x1b[?2026l', // synchronised output, which would hold the drawing
  '\x1b[4l', '\x1b[?7h', '\x1b[?45l', // replace mode, wraparound, no reverse wraparound
  '\x1b[?25h', '\x1b[0 q', // the cursor shown, in its own style
  '\x1b(B', '\x1b[0m', // plain characters and colours
].join('');
