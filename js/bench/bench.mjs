// Benchmark of the JavaScript package (run by hand, not by the tests):
//
//   node js/bench/bench.mjs [--native build/tests/quor2d_json] [--corpus tests/data/corpus] [--runs 3]
//
// 1. The WebAssembly build in Node against the native library on every
//    corpus shape: total time of the library calls (the best of --runs
//    passes, after one warm-up pass) and the pieces, which must be equal.
// 2. Against poly-decomp, the JavaScript convex decomposition that 2D
//    physics engines use for concave bodies, on the glyphs and country
//    outlines without holes (poly-decomp takes no holes): its quickDecomp
//    after makeCCW and removal of collinear and duplicate points, and
//    quor2d at the default tau. The second comparison is skipped when poly-decomp is not
//    installed; `npm install --no-save poly-decomp` in js/ installs it
//    (js/node_modules is not part of the project).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { decompose, init, parsePoly } from '../index.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..', '..');
const arg = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i >= 0 ? process.argv[i + 1] : fallback;
};
const native = arg('--native', path.join(root, 'build', 'tests', 'quor2d_json'));
const corpus = arg('--corpus', path.join(root, 'tests', 'data', 'corpus'));
const runs = Number(arg('--runs', '3'));

await init();
const files = fs.readdirSync(corpus).filter((f) => f.endsWith('.poly')).sort();
const shapes = files.map((f) => ({ name: f, rings: parsePoly(fs.readFileSync(path.join(corpus, f), 'utf8')) }));
const quiet = { onWarning() {} };

function best(pass) {
  pass();
  let min = Infinity;
  let out;
  for (let r = 0; r < runs; ++r) {
    const t0 = performance.now();
    out = pass();
    min = Math.min(min, performance.now() - t0);
  }
  return { ms: min, out };
}

// 1. WebAssembly against native.
const wasm = best(() => shapes.map((s) => decompose(s.rings, quiet).length));
let nativeMs = Infinity;
let nativePieces = null;
for (let r = 0; r <= runs; ++r) {
  const lines = execFileSync(native, ['--time', ...files.map((f) => path.join(corpus, f))], { maxBuffer: 1 << 30, encoding: 'utf8' })
    .trim().split('\n').map((l) => JSON.parse(l));
  if (r > 0) nativeMs = Math.min(nativeMs, lines.reduce((t, l) => t + l.ms, 0));
  nativePieces = lines.map((l) => l.pieces.length);
}
const same = nativePieces.every((n, i) => n === wasm.out[i]);
const sum = (a) => a.reduce((x, y) => x + y, 0);
const wasmBytes = fs.statSync(path.join(here, '..', 'dist', 'quor2d-core.wasm')).size;
console.log(`corpus: ${shapes.length} shapes, best of ${runs} passes`);
console.log(`  native library  ${sum(nativePieces)} pieces  ${nativeMs.toFixed(0)} ms`);
console.log(`  WebAssembly     ${sum(wasm.out)} pieces  ${wasm.ms.toFixed(0)} ms  (x${(wasm.ms / nativeMs).toFixed(2)})` +
  `  pieces per shape ${same ? 'equal' : 'DIFFERENT'}`);
console.log(`  quor2d-core.wasm ${wasmBytes} bytes`);

// 2. Against poly-decomp.
let peer = null;
try {
  const require = createRequire(path.join(here, '..', 'package.json'));
  peer = require('poly-decomp');
} catch {
  console.log('poly-decomp is not installed (npm install --no-save poly-decomp in js/): peer comparison skipped');
  process.exit(0);
}
const simple = shapes.filter((s) => s.rings.length === 1 && /^(glyph|world50m)-/.test(s.name));
const prepared = simple.map((s) => {
  const ring = s.rings[0].map((p) => [p[0], p[1]]);
  peer.makeCCW(ring);
  peer.removeCollinearPoints(ring, 0);
  peer.removeDuplicatePoints(ring, 1e-12);
  return ring;
});
const ours = best(() => simple.map((s) => decompose(s.rings, quiet).length));
const theirs = best(() => prepared.map((ring) => {
  const parts = peer.quickDecomp(ring.map((p) => [p[0], p[1]]));
  return parts ? parts.length : 0;
}));
console.log(`glyphs and country outlines without holes: ${simple.length} shapes (${sum(simple.map((s) => s.rings[0].length))} vertices)`);
console.log(`  quor2d (WebAssembly, tau 0.05)  ${sum(ours.out)} pieces  ${ours.ms.toFixed(0)} ms`);
console.log(`  poly-decomp quickDecomp         ${sum(theirs.out)} pieces  ${theirs.ms.toFixed(0)} ms` +
  `  (${theirs.out.filter((n) => n === 0).length} shapes failed)`);
