import react from '@vitejs/plugin-react';
import { defineConfig } from 'vitest/config';

// The development server's page runs under the embedded page's policy, widened by what the
// server needs alone: React's hot reload preamble (an inline script), the server's socket, and
// the host's routes, which are on another origin for this page.
const DEVELOPMENT_CONTENT_POLICY = [
  "default-src 'self'",
  "img-src 'self' data: app://localhost",
  "style-src 'self' 'unsafe-inline'",
  "font-src 'self'",
  "connect-src 'self' ws://localhost:* app://localhost",
  "script-src 'self' 'unsafe-inline'",
  "object-src 'none'",
  "base-uri 'self'",
].join('; ');

// The UI is embedded in the desktop host and served from app://localhost, so the
// output must be relocatable (base './'), use fixed file names the host can list,
// and never rely on inline script or eval (the page runs under script-src 'self').
// `npm run dev` serves it to a development build of the application instead, with hot reload.
export default defineConfig(({ command, mode }) => ({
  base: './',
  esbuild: { jsx: 'automatic' },
  // Hot reload of components; the release bundle is made without it.
  plugins: command === 'serve' && mode !== 'test' ? [react()] : [],
  server: {
    // The one origin a development build trusts.
    host: 'localhost',
    port: 5173,
    strictPort: true,
    headers: { 'Content-Security-Policy': DEVELOPMENT_CONTENT_POLICY },
    // Tests for the host's page-side script live in ../src/host and run from here.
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
            'model/**/*.test.ts',
            'storage/**/*.test.ts',
            'platform/**/*.test.ts',
            'library/**/*.test.ts',
            'formats/**/*.test.ts',
            'views/**/*.test.ts',
            '../src/host/**/*.test.ts',
          ],
        },
      },
    ],
  },
}));
