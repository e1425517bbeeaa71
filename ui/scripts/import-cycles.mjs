// Fails when the page's modules import one another in a circle. Written here
// rather than taken from madge or dpdm because those skip the imports inside
// .svelte files, and components are where a circle is easiest to make.
// TypeScript's own pre-processor finds the import specifiers.
import { existsSync, readFileSync, readdirSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import ts from 'typescript';

const root = resolve(import.meta.dirname, '..');
const roots = ['src', 'e2e'].map((d) => join(root, d));

function sourceFiles(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return name === 'output' ? [] : sourceFiles(path);
    return /\.(ts|svelte)$/.test(name) ? [path] : [];
  });
}

function scriptOf(path) {
  const text = readFileSync(path, 'utf8');
  if (!path.endsWith('.svelte')) return text;
  return [...text.matchAll(/<script\b[^>]*>([\s\S]*?)<\/script>/g)].map((m) => m[1]).join('\n');
}

function resolveImport(from, spec) {
  if (!spec.startsWith('.')) return null;
  const base = resolve(dirname(from), spec);
  for (const candidate of [base, `${base}.ts`, `${base}.svelte.ts`, join(base, 'index.ts')]) {
    if (existsSync(candidate) && statSync(candidate).isFile() && /\.(ts|svelte)$/.test(candidate)) return candidate;
  }
  return null;
}

const files = roots.flatMap(sourceFiles);
const edges = new Map(
  files.map((f) => [
    f,
    ts
      .preProcessFile(scriptOf(f), true, true)
      .importedFiles.map((i) => resolveImport(f, i.fileName))
      .filter((t) => t !== null),
  ]),
);

// Depth-first search; a module met again while still on the path closes a circle.
const state = new Map();
const cycles = [];
function visit(file, path) {
  state.set(file, 'open');
  path.push(file);
  for (const next of edges.get(file) ?? []) {
    if (state.get(next) === 'open') cycles.push([...path.slice(path.indexOf(next)), next]);
    else if (!state.has(next)) visit(next, path);
  }
  path.pop();
  state.set(file, 'done');
}
for (const f of files) if (!state.has(f)) visit(f, []);

if (cycles.length > 0) {
  for (const c of cycles) console.error('import cycle: ' + c.map((f) => relative(root, f)).join(' -> '));
  process.exit(1);
}
console.log(`no import cycle among ${files.length} modules`);
