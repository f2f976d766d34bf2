// A file stuck in a synchronous call, whose own timers can no longer run.
import { execFileSync } from 'node:child_process';
import test from 'node:test';

test('preso numa chamada que não volta', () => {
  execFileSync('tail', ['-f', '/dev/null']);
});
