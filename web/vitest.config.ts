import { angularJitApplicationTransform } from '@angular/compiler-cli';
import ts from 'typescript';
import { defineConfig, type Plugin } from 'vitest/config';

/**
 * Components compiled as the CLI does for JIT tests: signal inputs, outputs and
 * queries gain the decorators that let the runtime compiler see them, so a
 * test can render a component into happy-dom.
 */
function componentesJit(): Plugin {
  const opcoes: ts.CompilerOptions = {
    target: ts.ScriptTarget.ES2022, module: ts.ModuleKind.ESNext, experimentalDecorators: true,
    useDefineForClassFields: false, noResolve: true, noLib: true, sourceMap: false, inlineSourceMap: true, inlineSources: true,
  };
  return {
    name: 'componentes-jit',
    enforce: 'pre',
    transform(codigo, id) {
      if (!id.endsWith('.ts') || !codigo.includes('@Component(')) return null;
      const host = ts.createCompilerHost(opcoes);
      const lerOriginal = host.getSourceFile;
      host.getSourceFile = (nome, versao) =>
        nome === id ? ts.createSourceFile(nome, codigo, versao, true) : lerOriginal.call(host, nome, versao);
      let saida = '';
      host.writeFile = (nome, texto) => { if (nome.endsWith('.js')) saida = texto; };
      const programa = ts.createProgram([id], opcoes, host);
      programa.emit(undefined, undefined, undefined, false, { before: [angularJitApplicationTransform(programa)] });
      return { code: saida, map: null };
    },
  };
}

export default defineConfig({
  plugins: [componentesJit()],
  test: {
    include: ['src/**/*.spec.ts'],
    environment: 'node',
    setupFiles: ['src/testes/preparo.ts'],
    // Suites that drive a real terminal widget, and the set-up that builds their components, can be slow on
    // a busy machine; nothing here asserts time.
    testTimeout: 30_000,
    hookTimeout: 30_000,
  },
});
