// Shared by the package's tests: paths, the native library's results
// (tests/quor2d_json, built with the native build) and the shapes used.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, '..', '..');
export const nativeJson = process.env.QUOR2D_JSON || path.join(root, 'build', 'tests', 'quor2d_json');

// The tree's corpus (tests/data/corpus; QUOR2D_CORPUS points elsewhere).
export const corpus = process.env.QUOR2D_CORPUS || path.join(root, 'tests', 'data', 'corpus');
export const corpusFile = (name) => path.join(corpus, name);

// Every .poly file of the corpus, sorted by name.
export function shapeFiles() {
  return fs.readdirSync(corpus).filter((f) => f.endsWith('.poly')).sort().map((f) => path.join(corpus, f));
}

// The native library's result for each file: {file, pieces, cuts, warnings}
// or {file, error}, numbers as 17 significant digits (the same doubles).
export function nativeResults(files, args = []) {
  if (!fs.existsSync(nativeJson)) throw new Error(`${nativeJson} is missing: build the native tree first (make build)`);
  const out = execFileSync(nativeJson, [...args, ...files], { maxBuffer: 1 << 30, encoding: 'utf8' });
  return out.trim().split('\n').map((line) => JSON.parse(line));
}

// A .poly text of rings given as [[x, y], ...], the first one the outer ring.
export function polyText(rings) {
  let s = `${rings.length}\n`;
  rings.forEach((ring, k) => {
    s += `${ring.length} ${k === 0 ? 'out' : 'in'}\n`;
    for (const [x, y] of ring) s += `${x} ${y}\n`;
    s += ring.map((_, i) => i + 1).join(' ') + '\n';
  });
  return s;
}

// A wavy flower of n vertices around the origin (six petals with a finer
// ripple on them): a big shape for the worker.
export function bigFlower(n) {
  const ring = [];
  for (let i = 0; i < n; ++i) {
    const a = (2 * Math.PI * i) / n;
    const r = 1 + 0.3 * Math.sin(6 * a) + 0.03 * Math.sin(90 * a);
    ring.push([r * Math.cos(a), r * Math.sin(a)]);
  }
  return ring;
}
