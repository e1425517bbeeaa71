import { defineConfig } from 'vitest/config';

// Browser tests: Debian's Chromium through playwright-core against the built
// page in dist/. One file at a time: the machines have two cores.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['e2e/**/*.spec.ts'],
    setupFiles: ['e2e/support/setup.ts'],
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 60_000,
    // A poll waits as long as the tests' own POLL: Vitest's default second
    // is too short for a page on a machine that builds beside it.
    expect: { poll: { timeout: 10_000 } },
  },
});
