// A poll that holds at once: its step is recorded, or tried to be.
import assert from 'node:assert/strict';
import test from 'node:test';

import { esperar } from '../ambiente.mjs';

test('espera o que já veio', async () => {
  assert.equal(await esperar(() => true), true);
});
