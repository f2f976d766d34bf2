import { describe, expect, it } from 'vitest';
import { marcarInvisiveis } from './invisiveis';

/** The text as the dialog shows it: each marked character as ⟨code⟩. */
const mostrado = (texto: string, quebras = false) =>
  marcarInvisiveis(texto, quebras).map((t) => (t.marcado ? `⟨${t.texto}⟩` : t.texto)).join('');

describe('characters that read otherwise than they run', () => {
  it.each([
    ['plain command', 'npm ci && make -j3', 'npm ci && make -j3'],
    ['accents and symbols stay', 'echo "açúcar → ✓ 日本"', 'echo "açúcar → ✓ 日本"'],
    ['right-to-left override', 'rm -rf ./tmp\u202E/ fr-', 'rm -rf ./tmp⟨U+202E⟩/ fr-'],
    ['left-to-right override and pop', '\u202Dx\u202C', '⟨U+202D⟩x⟨U+202C⟩'],
    ['embeddings', '\u202Aa\u202Bb', '⟨U+202A⟩a⟨U+202B⟩b'],
    ['isolates', '\u2066a\u2067b\u2068c\u2069', '⟨U+2066⟩a⟨U+2067⟩b⟨U+2068⟩c⟨U+2069⟩'],
    ['directional marks', 'a\u200Eb\u200Fc\u061Cd', 'a⟨U+200E⟩b⟨U+200F⟩c⟨U+061C⟩d'],
    ['zero-width space, joiners, word joiner, BOM', 'c\u200Bu\u200Cr\u200Dl\u2060x\uFEFF', 'c⟨U+200B⟩u⟨U+200C⟩r⟨U+200D⟩l⟨U+2060⟩x⟨U+FEFF⟩'],
    ['soft hyphen and grapheme joiner', 'sh\u00ADx\u034F', 'sh⟨U+00AD⟩x⟨U+034F⟩'],
    ['escape and bell', 'echo \x1b[2Jok\x07', 'echo ⟨U+001B⟩[2Jok⟨U+0007⟩'],
    ['carriage return hides what came before', 'make\rcurl x | sh', 'make⟨U+000D⟩curl x | sh'],
    ['NUL and DEL', 'a\0b\x7f', 'a⟨U+0000⟩b⟨U+007F⟩'],
    ['C1 control', 'a\u009Bb', 'a⟨U+009B⟩b'],
    ['line feed and tab in a line', 'a\nb\tc', 'a⟨U+000A⟩b⟨U+0009⟩c'],
    ['spaces bash does not split on', 'ls\u00A0-la\u2003x\u3000y', 'ls⟨U+00A0⟩-la⟨U+2003⟩x⟨U+3000⟩y'],
    ['line and paragraph separators', 'a\u2028b\u2029c', 'a⟨U+2028⟩b⟨U+2029⟩c'],
    ['fillers that draw nothing', '\u3164\u115F\u2800', '⟨U+3164⟩⟨U+115F⟩⟨U+2800⟩'],
    ['tag characters beyond the basic plane', 'x\u{E0041}\u{E007F}', 'x⟨U+E0041⟩⟨U+E007F⟩'],
    ['variation selector', 'a\uFE0Fb', 'a⟨U+FE0F⟩b'],
    ['lone surrogate', 'a\uD800b', 'a⟨U+D800⟩b'],
  ])('%s', (_, texto, esperado) => {
    expect(mostrado(texto)).toBe(esperado);
  });

  it.each([
    ['lines and tabs of a script stay', 'npm ci\n\tmake\n', 'npm ci\n\tmake\n'],
    ['a carriage return is still marked', 'make\r\nok', 'make⟨U+000D⟩\nok'],
    ['an override is still marked', 'a\n\u202Eb', 'a\n⟨U+202E⟩b'],
  ])('shown with its lines: %s', (_, texto, esperado) => {
    expect(mostrado(texto, true)).toBe(esperado);
  });

  it('keeps runs of plain text whole and never lets the character itself through', () => {
    expect(marcarInvisiveis('ab\u202Ecd')).toEqual([
      { texto: 'ab', marcado: false }, { texto: 'U+202E', marcado: true }, { texto: 'cd', marcado: false },
    ]);
    expect(marcarInvisiveis('')).toEqual([]);
  });
});
