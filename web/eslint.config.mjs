// @ts-check
// The page's lint: the Angular ESLint defaults, with the few rules below set
// to the conventions the page keeps.
import eslint from '@eslint/js';
import angular from 'angular-eslint';
import { defineConfig } from 'eslint/config';
import tseslint from 'typescript-eslint';

export default defineConfig([
  {
    files: ['**/*.ts'],
    extends: [
      eslint.configs.recommended,
      tseslint.configs.recommended,
      tseslint.configs.stylistic,
      angular.configs.tsRecommended,
    ],
    processor: angular.processInlineTemplates,
    rules: {
      '@angular-eslint/directive-selector': ['error', { type: 'attribute', prefix: 'zd', style: 'camelCase' }],
      '@angular-eslint/component-selector': ['error', { type: 'element', prefix: 'zd', style: 'kebab-case' }],
      // Terminal output and pasted text are matched for their control characters on purpose.
      'no-control-regex': 'off',
      // Outputs are named for what they mean (close, select, cancel); no element
      // under them fires a bubbling DOM event of the same name.
      '@angular-eslint/no-output-native': 'off',
      // A leading underscore marks a parameter kept for its position, and a
      // destructured name is dropped to keep the rest.
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', ignoreRestSiblings: true }],
      // `() => {}` is the page's no-op callback.
      '@typescript-eslint/no-empty-function': ['error', { allow: ['arrowFunctions'] }],
    },
  },
  {
    // Each window's root element is app-root, which the desktop's page and the
    // end-to-end checks look for.
    files: ['src/app/shell/app.component.ts', 'src/app/compartilhar/compartilhar-app.component.ts'],
    rules: { '@angular-eslint/component-selector': 'off' },
  },
  {
    files: ['**/*.html'],
    extends: [angular.configs.templateRecommended, angular.configs.templateAccessibility],
    rules: {
      // A click on an overlay's backdrop closes it and a click on a list row
      // picks it; the keyboard reaches both through the focused dialog or the
      // search box (Escape, the arrows, Enter), so neither element takes focus
      // or keys of its own.
      '@angular-eslint/template/click-events-have-key-events': 'off',
      '@angular-eslint/template/interactive-supports-focus': 'off',
    },
  },
]);
