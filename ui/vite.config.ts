import { defineConfig, type Plugin } from 'vite';
import { svelte } from '@sveltejs/vite-plugin-svelte';
import { svelteTesting } from '@testing-library/svelte/vite';

// The host serves the built page from its embedded asset table and reads the
// build's time stamp from /version.json.
function versionRecord(): Plugin {
  return {
    name: 'lumora-version-record',
    apply: 'build',
    generateBundle() {
      this.emitFile({
        type: 'asset',
        fileName: 'version.json',
        source: JSON.stringify({ version: String(Date.now()) }) + '\n',
      });
    },
  };
}

export default defineConfig({
  plugins: [svelte(), svelteTesting(), versionRecord()],
  base: '/',
  publicDir: 'static',
  build: {
    outDir: 'dist',
    assetsDir: 'assets',
    emptyOutDir: true,
    // Fonts and images stay separate files under their own absolute paths.
    assetsInlineLimit: 0,
  },
  test: {
    environment: 'jsdom',
    // Worker threads start a test file's page a fifth faster than processes.
    pool: 'threads',
    // Each worker keeps one page environment for all its files: building a
    // fresh jsdom for each of 36 files took three quarters of the run. The
    // setup file empties the document and storage before each file; the
    // files pass in any order (`--sequence.shuffle.files`).
    isolate: false,
    include: ['src/**/*.test.ts'],
    setupFiles: ['src/test-setup.ts'],
    restoreMocks: true,
    // The first test of a file compiles the page's modules; the machines are small and shared.
    testTimeout: 30_000,
  },
});
