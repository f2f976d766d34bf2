import test from 'node:test';
test('passa', () => {});
test('com filhos', async (t) => {
  await t.test('filho passa', () => {});
});
