import '@testing-library/jest-dom/vitest';

// Files share one page per worker (the config's `isolate: false`); each file
// starts from an empty document and empty storage, as a fresh page would.
document.body.replaceChildren();
localStorage.clear();
sessionStorage.clear();
