import test from 'node:test';
test('passa', () => {});
test('pula por dentro', (t) => t.skip('comando ausente'));
