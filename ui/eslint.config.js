// The UI's lint rules: the recommended JavaScript and TypeScript rules, the typed rules on
// promises and type imports, no import cycles, the layers' zones, and the React Hooks rules. Run by `npm run lint`,
// which the test command runs with zero warnings allowed.
import js from '@eslint/js';
import importX, { createNodeResolver } from 'eslint-plugin-import-x';
import reactHooks from 'eslint-plugin-react-hooks';
import tseslint from 'typescript-eslint';

/**
 * The layers' zones: each folder and the folders it must not import. Dependencies point one way,
 * views, then library, then storage, formats and model, so the controller and the readers stay
 * free of the page and are tested directly; the page's clipboard, downloads and canvas
 * (platform) reach the controller only through the environment the page entry builds.
 */
const LAYERS = {
  model: ['storage', 'formats', 'library', 'platform', 'views'],
  formats: ['storage', 'library', 'platform', 'views'],
  storage: ['formats', 'library', 'platform', 'views'],
  library: ['platform', 'views'],
  platform: ['views'],
};

const zones = Object.entries(LAYERS).flatMap(([target, forbidden]) =>
  forbidden.map((from) => ({
    target: `./${target}`,
    from: `./${from}`,
    message: `${target}/ must not depend on ${from}/: dependencies point one way.`,
  })),
);

export default tseslint.config(
  { ignores: ['dist/', 'node_modules/'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['**/*.{ts,tsx}'],
    languageOptions: {
      parserOptions: { projectService: true, tsconfigRootDir: import.meta.dirname },
    },
    plugins: { 'react-hooks': reactHooks, 'import-x': importX },
    settings: {
      'import-x/extensions': ['.ts', '.tsx', '.js'],
      'import-x/parsers': { '@typescript-eslint/parser': ['.ts', '.tsx'] },
      'import-x/resolver-next': [createNodeResolver({ extensions: ['.ts', '.tsx', '.js'] })],
    },
    rules: {
      ...reactHooks.configs.recommended.rules,
      // A promise whose failure nobody handles fails silently; `void` marks the few that
      // cannot fail (controller actions report their own failures).
      '@typescript-eslint/no-floating-promises': 'error',
      '@typescript-eslint/no-misused-promises': 'error',
      '@typescript-eslint/consistent-type-imports': 'error',
      'import-x/no-cycle': ['error', { includeTypes: true }],
      'import-x/no-restricted-paths': ['error', { basePath: import.meta.dirname, zones }],
      // A leading underscore marks what is left out on purpose, such as a member dropped from a
      // copy by destructuring.
      '@typescript-eslint/no-unused-vars': [
        'error',
        { argsIgnorePattern: '^_', varsIgnorePattern: '^_', caughtErrors: 'none' },
      ],
    },
  },
);
