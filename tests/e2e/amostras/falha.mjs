import test from 'node:test';
test('falha', () => {
  throw new Error('de propósito');
});
