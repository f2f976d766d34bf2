import test from 'node:test';
test('pai', async (t) => {
  await t.test('filho pulado', { skip: true }, () => {});
});
