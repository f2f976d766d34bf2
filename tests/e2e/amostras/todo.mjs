import test from 'node:test';
test('por fazer', { todo: 'depois' }, () => {});
