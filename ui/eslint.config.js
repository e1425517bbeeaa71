import js from '@eslint/js';
import svelte from 'eslint-plugin-svelte';
import globals from 'globals';
import ts from 'typescript-eslint';
import svelteConfig from './svelte.config.js';

// The page's state runs one way: features (lock, online, photo) know the
// session core and the shared stores, never one another, the start-up wiring
// or the layout; no state module knows a component. Import paths are matched
// as written, so `up` is how a feature's files reach the state folder.
const FEATURES = { lock: 'lock.svelte', online: 'online/*', photo: 'photo/*' };
const featureBoundary = (feature, files, up) => ({
  files,
  rules: {
    'no-restricted-imports': [
      'error',
      {
        patterns: [
          {
            group: ['**/startup.svelte', '**/layout.svelte', '**/components/**', '**/views/**'],
            message: 'Only the start-up module ties features together, and state never imports components.',
          },
          ...Object.entries(FEATURES)
            .filter(([name]) => name !== feature)
            .map(([, path]) => ({
              group: [up + path],
              message: 'Features depend on the session core, not on one another.',
            })),
        ],
      },
    ],
  },
});

export default ts.config(
  { ignores: ['dist/', 'node_modules/', 'e2e/output/'] },
  js.configs.recommended,
  ...ts.configs.recommended,
  ...svelte.configs.recommended,
  {
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
    rules: {
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
    },
  },
  {
    files: ['**/*.svelte', '**/*.svelte.ts'],
    languageOptions: { parserOptions: { parser: ts.parser, extraFileExtensions: ['.svelte'], svelteConfig } },
  },
  featureBoundary('lock', ['src/lib/state/lock.svelte.ts'], './'),
  featureBoundary('online', ['src/lib/state/online/**'], '../'),
  featureBoundary('photo', ['src/lib/state/photo/**'], '../'),
);
