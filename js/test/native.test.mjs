// The WebAssembly build against the native library: on every shape, in
// four settings, the same pieces (every coordinate the same double), the
// same concavities, cuts, cut vertices, skeletons, warnings and filled holes.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { decompose, init, parsePoly } from '../index.js';
import { nativeResults, shapeFiles } from './support.mjs';

await init();

// The package's full result in the native tool's JSON layout.
function asNative(r) {
  return {
    pieces: r.pieces.map((rings, i) => {
      const nodes = [];
      const edges = [];
      const index = new Map();
      const node = (p) => {
        const key = `${p[0]},${p[1]}`;
        if (!index.has(key)) { index.set(key, nodes.length); nodes.push(p); }
        return index.get(key);
      };
      for (const [a, b] of r.skeletons[i]) edges.push([node(a), node(b)]);
      return { outer: rings[0], holes: rings.slice(1), concavity: r.concavities[i], nodes, edges };
    }),
    cuts: r.cuts.map((seg, i) => ({ a: r.cutVertices[i][0], b: r.cutVertices[i][1], from: seg[0], to: seg[1] })),
    warnings: r.warnings,
    filledHoles: r.filledHoles.map(([, k]) => k),
  };
}

// The native result in the same layout (skeleton nodes as the edges use them).
function nativeLayout(n) {
  return {
    pieces: n.pieces.map((p) => {
      const nodes = [];
      const edges = [];
      const index = new Map();
      const node = (q) => {
        const key = `${q[0]},${q[1]}`;
        if (!index.has(key)) { index.set(key, nodes.length); nodes.push(q); }
        return index.get(key);
      };
      for (const [i, j] of p.skeletonEdges) edges.push([node(p.skeletonNodes[i]), node(p.skeletonNodes[j])]);
      return { outer: p.outer, holes: p.holes, concavity: p.concavity, nodes, edges };
    }),
    cuts: n.cuts,
    warnings: n.warnings,
    filledHoles: n.filledHoles,
  };
}

const files = shapeFiles();
const settings = [
  { name: 'default', args: [], options: {} },
  { name: 'cut once (-ite)', args: ['--once'], options: { iterate: false } },
  { name: 'tau 0.1 with skeletons', args: ['--tau', '0.1', '--skeleton'], options: { tau: 0.1, skeleton: true } },
  { name: 'holes kept, tau 0.2', args: ['--tau', '0.2', '--keep-holes'], options: { tau: 0.2, keepHoles: true } },
];

for (const s of settings) {
  test(`same results as the native library on ${files.length} shapes: ${s.name}`, () => {
    const native = nativeResults(files, s.args);
    assert.equal(native.length, files.length);
    const differ = [];
    let pieces = 0;
    for (let k = 0; k < files.length; ++k) {
      const n = native[k];
      assert.ok(n.error === undefined, `${files[k]}: the native library refused it: ${n.error}`);
      const r = decompose(parsePoly(fs.readFileSync(files[k], 'utf8')), { ...s.options, cuts: true, onWarning() {} });
      pieces += r.pieces.length;
      try {
        assert.deepStrictEqual(asNative(r), nativeLayout(n));
      } catch (e) {
        differ.push(`${path.basename(files[k])} (${r.pieces.length} pieces, native ${n.pieces.length})`);
      }
    }
    assert.deepEqual(differ, [], `results differ from the native library's on: ${differ.join(', ')}`);
    assert.ok(pieces > 0);
  });
}
