import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['src/**/*.spec.ts'],
    environment: 'node',
    setupFiles: ['src/testes/preparo.ts'],
    // Suites that drive a real terminal widget can be slow on a busy machine; nothing here asserts time.
    testTimeout: 30_000,
  },
});
