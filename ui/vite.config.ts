import { defineConfig } from 'vitest/config';

// The UI is embedded in the desktop host and served from app://localhost, so the
// output must be relocatable (base './'), use fixed file names the host can list,
// and never rely on inline script or eval (the page runs under script-src 'self').
export default defineConfig({
  base: './',
  esbuild: { jsx: 'automatic' },
  server: {
    // Tests for the host's page-side script live in ../src/lib and run from here.
    fs: { allow: ['..'] },
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    sourcemap: false,
    cssCodeSplit: false,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rollupOptions: {
      // lucide-react marks its modules "use client"; that is a server-components
      // hint with no meaning in a single client bundle, so the warning is noise.
      onwarn(warning, warn) {
        if (warning.code === 'MODULE_LEVEL_DIRECTIVE') return;
        warn(warning);
      },
      output: {
        inlineDynamicImports: true,
        entryFileNames: 'assets/index.js',
        assetFileNames: (asset) => {
          const name = asset.names[0] ?? '';
          if (name.endsWith('.css')) return 'assets/index.css';
          if (name.endsWith('.woff2')) return 'assets/fonts/[name][extname]';
          return 'assets/[name][extname]';
        },
      },
    },
  },
  test: {
    projects: [
      {
        extends: true,
        test: {
          name: 'dom',
          environment: 'happy-dom',
          include: ['views/**/*.test.tsx'],
          setupFiles: ['views/testing/setup.ts'],
        },
      },
      {
        extends: true,
        test: {
          name: 'node',
          environment: 'node',
          include: [
            'client/**/*.test.ts',
            'library/**/*.test.ts',
            'formats/**/*.test.ts',
            'views/**/*.test.ts',
            '../src/lib/**/*.test.ts',
          ],
        },
      },
    ],
  },
});
