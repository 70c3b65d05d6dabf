// The package's contract: input forms (rings, one ring, GeoJSON Polygon,
// MultiPolygon, Feature), output forms, warnings, errors with the command
// line's text, the worker, and what `npm pack` puts in the package.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';

import { decompose, init, InvalidInputError, isReady, parsePoly, Quor2dWorker } from '../index.js';
import { bigFlower, corpusFile, here, nativeResults, polyText } from './support.mjs';

await init();

const frame = [[[0, 0], [6, 0], [6, 6], [0, 6]], [[2, 2], [2, 4], [4, 4], [4, 2]]];
const ell = [[10, 0], [14, 0], [14, 1], [11, 1], [11, 4], [10, 4]];
const quiet = { onWarning() {} };
const closed = (ring) => [...ring, ring[0]];
const area = (ring) => {
  let a = 0;
  for (let i = 0, j = ring.length - 1; i < ring.length; j = i++) a += ring[j][0] * ring[i][1] - ring[i][0] * ring[j][1];
  return a / 2;
};

test('init twice is fine and isReady says it is loaded', async () => {
  await init();
  assert.equal(isReady(), true);
});

test('a square frame: four pieces that add up to its area', () => {
  const pieces = decompose(frame);
  assert.equal(pieces.length, 4);
  const total = pieces.reduce((s, rings) => s + area(rings[0]) + rings.slice(1).reduce((h, r) => h + area(r), 0), 0);
  assert.equal(total, 32);
  for (const rings of pieces) assert.ok(area(rings[0]) > 0, 'outer rings run counter-clockwise');
});

test('one ring given alone is the outer ring', () => {
  assert.deepEqual(decompose(ell), decompose([ell]));
  assert.equal(decompose(ell).length, 2);
});

test('the full result: concavities, cuts with their input vertices, skeletons, warnings', () => {
  const r = decompose(frame, { cuts: true, skeleton: true });
  assert.equal(r.pieces.length, 4);
  assert.equal(r.concavities.length, 4);
  assert.equal(r.cuts.length, r.cutVertices.length);
  assert.ok(r.cuts.length >= 4);
  for (const [[ra, ia], [rb, ib]] of r.cutVertices) {
    for (const [ring, index] of [[ra, ia], [rb, ib]]) {
      assert.ok(ring === -1 || (ring >= 0 && ring <= 1 && index >= 0 && index < 4));
    }
  }
  for (const [i, [from, to]] of r.cuts.entries()) {
    const [[ra, ia], [rb, ib]] = r.cutVertices[i];
    if (ra >= 0) assert.deepEqual(from, frame[ra][ia]);
    if (rb >= 0) assert.deepEqual(to, frame[rb][ib]);
  }
  assert.equal(r.skeletons.length, 4);
  assert.ok(r.skeletons.some((s) => s.length > 0));
  assert.deepEqual(r.warnings, []);
  // Without skeleton: true the skeletons are empty.
  assert.ok(decompose(frame, { cuts: true }).skeletons.every((s) => s.length === 0));
});

test('a ring given the wrong way round is repaired with a warning', () => {
  const seen = [];
  const cw = [[0, 0], [0, 4], [4, 4], [4, 0]];
  const r = decompose(cw, { cuts: true, onWarning: (t) => seen.push(t) });
  assert.equal(r.pieces.length, 1);
  assert.deepEqual(r.warnings, seen);
  assert.ok(seen.some((t) => /POUT but has negative area/.test(t)), seen.join('; '));
  assert.ok(area(r.pieces[0][0]) > 0);
});

test('a GeoJSON Polygon (closed rings, any orientation) gives GeoJSON pieces, cuts and skeletons', () => {
  const outerCw = closed([...frame[0]].reverse());
  const holeCcw = closed([...frame[1]].reverse());
  const seen = [];
  const g = decompose({ type: 'Polygon', coordinates: [outerCw, holeCcw] },
    { cuts: true, skeleton: true, onWarning: (t) => seen.push(t) });
  assert.deepEqual(seen, [], 'GeoJSON rings are turned without a warning');
  assert.equal(g.pieces.length, 4);
  for (const p of g.pieces) {
    assert.equal(p.type, 'Polygon');
    for (const ring of p.coordinates) assert.deepEqual(ring[0], ring[ring.length - 1], 'rings are closed');
    assert.ok(area(p.coordinates[0]) > 0, 'outer rings run counter-clockwise (RFC 7946)');
  }
  for (const c of g.cuts) assert.equal(c.type, 'LineString');
  for (const s of g.skeletons) assert.equal(s.type, 'MultiLineString');
  // Cut vertices refer to the rings as given.
  const rings = [outerCw, holeCcw];
  for (const [i, c] of g.cuts.entries()) {
    const [[ra, ia], [rb, ib]] = g.cutVertices[i];
    if (ra >= 0) assert.deepEqual(c.coordinates[0], rings[ra][ia]);
    if (rb >= 0) assert.deepEqual(c.coordinates[1], rings[rb][ib]);
  }
  // The same pieces as the rings turned the way quor2d turns them (the
  // first vertex stays first).
  const turned = [[[0, 6], [0, 0], [6, 0], [6, 6]], [[4, 2], [2, 2], [2, 4], [4, 4]]];
  assert.deepEqual(g.pieces.map((p) => p.coordinates.map((r) => r.slice(0, -1))), decompose(turned));
  const plain = decompose(frame);
  // output: "rings" gives arrays of rings for GeoJSON input, "geojson" the other way.
  assert.deepEqual(decompose({ type: 'Polygon', coordinates: [closed(frame[0]), closed(frame[1])] }, { output: 'rings' }), plain);
  assert.equal(decompose(frame, { output: 'geojson' })[0].type, 'Polygon');
});

test('a GeoJSON MultiPolygon and a Feature: every part decomposed, pieces tagged with their part', () => {
  const multi = { type: 'MultiPolygon', coordinates: [[closed(frame[0]), closed(frame[1])], [closed(ell)]] };
  const r = decompose({ type: 'Feature', properties: { name: 'two' }, geometry: multi }, { cuts: true });
  const a = decompose(frame, { cuts: true });
  const b = decompose(ell, { cuts: true });
  assert.equal(r.pieces.length, a.pieces.length + b.pieces.length);
  assert.deepEqual(r.parts, [...a.pieces.map(() => 0), ...b.pieces.map(() => 1)]);
  assert.deepEqual(r.cutParts, [...a.cuts.map(() => 0), ...b.cuts.map(() => 1)]);
  assert.deepEqual(r.pieces.map((p) => p.coordinates.map((ring) => ring.slice(0, -1))), [...a.pieces, ...b.pieces]);
  assert.equal(decompose(multi).length, r.pieces.length);
});

test('the pieces of tau 0 are convex, and a larger tau gives fewer pieces', () => {
  const glyph = parsePoly(fs.readFileSync(corpusFile('glyph-DejaVuSans-66.poly'), 'utf8'));
  const exact = decompose(glyph, { tau: 0, cuts: true });
  const loose = decompose(glyph, { tau: 0.2 });
  assert.ok(exact.pieces.length > loose.length);
  for (const c of exact.concavities) assert.ok(c < 1e-9, `concavity ${c}`);
});

// Bad input: the message is the native library's (the command line's text).
const refused = [
  ['three points on a line', [[[0, 0], [1, 1], [2, 2]]]],
  ['a bow tie', [[[0, 0], [2, 2], [2, 0], [0, 2]]]],
  ['a hole outside the outer ring', [[[0, 0], [1, 0], [1, 1], [0, 1]], [[5, 5], [5, 6], [6, 6], [6, 5]]]],
  ['holes that cross', [[[0, 0], [10, 0], [10, 10], [0, 10]], [[2, 2], [2, 6], [6, 6], [6, 2]], [[4, 4], [4, 8], [8, 8], [8, 4]]]],
  ['two points', [[[0, 0], [1, 0]]]],
];
for (const [name, rings] of refused) {
  test(`refused with the command line's text: ${name}`, () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor2d-js-'));
    try {
      const file = path.join(dir, 'shape.poly');
      fs.writeFileSync(file, polyText(rings));
      const [native] = nativeResults([file]);
      assert.ok(native.error, `the native library accepted ${name}`);
      assert.throws(() => decompose(rings, quiet), (e) => e instanceof InvalidInputError && e.message === native.error);
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
}

const misuse = [
  ['a number', 42, TypeError, /array of rings/],
  ['null', null, TypeError, /array of rings/],
  ['a GeoJSON Point', { type: 'Point', coordinates: [0, 0] }, TypeError, /GeoJSON Point/],
  ['no rings', [], TypeError, /no rings/],
  ['a vertex that is not a pair of numbers', [[[0, 0], [1, 'a'], [0, 1]]], TypeError, /vertex 2 is not an \[x, y\] pair/],
  ['a hole that is not an array', [[[0, 0], [1, 0], [0, 1]], 7], TypeError, /hole 1 must be an array/],
  ['an empty outer ring', [[]], InvalidInputError, /vertex count 0/],
  ['a coordinate that is not finite', [[[0, 0], [NaN, 0], [0, 1]]], InvalidInputError, /x of vertex 2 is not finite/],
  ['an infinite coordinate', [[[0, 0], [1, 0], [0, Infinity]]], InvalidInputError, /y of vertex 3 is not finite/],
];
for (const [name, input, Kind, message] of misuse) {
  test(`a clear error for ${name}`, () => {
    assert.throws(() => decompose(input, quiet), (e) => e instanceof Kind && message.test(e.message));
  });
}

const badOptions = [
  ['a negative tau', { tau: -1 }, InvalidInputError, /^-tau must be a finite number >= 0 \(got "-1"\)$/],
  ['a tau that is NaN', { tau: NaN }, InvalidInputError, /-tau must be a finite number/],
  ['an infinite tau', { tau: Infinity }, InvalidInputError, /-tau must be a finite number/],
  ['a tau beyond single precision', { tau: 1e39 }, InvalidInputError, /-tau must be a finite number/],
  ['a tau given as text', { tau: '0.1' }, TypeError, /tau must be a number/],
  ['an unknown output', { output: 'svg' }, TypeError, /output must be "rings" or "geojson"/],
  ['options that are not an object', 5, TypeError, /options must be an object/],
];
for (const [name, options, Kind, message] of badOptions) {
  test(`a clear error for ${name}`, () => {
    assert.throws(() => decompose(frame, options), (e) => e instanceof Kind && message.test(e.message));
  });
}

test('an error in one part of a MultiPolygon names the part', () => {
  const multi = { type: 'MultiPolygon', coordinates: [[closed(ell)], [closed([[0, 0], [1, 1], [2, 2]])]] };
  assert.throws(() => decompose(multi, quiet),
    (e) => e instanceof InvalidInputError && /^polygon 2 of the MultiPolygon: invalid polygon/.test(e.message));
});

const kinds = [
  ['a hole crossing the outer ring', [[[0, 0], [10, 0], [10, 10], [0, 10]], [[8, 4], [8, 6], [12, 6], [12, 4]]],
    'RingsCross', [0, 1], [10, 4]],
  ['a hole outside', [[[0, 0], [10, 0], [10, 10], [0, 10]], [[12, 2], [12, 4], [14, 4], [14, 2]]],
    'HoleOutside', [0, 1], [12, 2]],
  ['a bow tie', [[[0, 0], [2, 2], [2, 0], [0, 2]]], 'SelfCrossing', [0], [1, 1]],
  ['three points on a line', [[[0, 0], [1, 1], [2, 2]]], 'NoArea', [0], null],
  ['an empty hole', [[[0, 0], [1, 0], [0, 1]], []], 'EmptyRing', [1], null],
];
for (const [name, rings, code, named, where] of kinds) {
  test(`InvalidInputError carries the kind, the rings and the point: ${name}`, () => {
    assert.throws(() => decompose(rings, quiet), (e) => {
      assert.ok(e instanceof InvalidInputError);
      assert.deepEqual([e.code, e.rings, e.where, e.part], [code, named, where, 0]);
      return true;
    });
  });
}

test('InvalidInputError: the part of a MultiPolygon, and a bad tau', () => {
  const multi = { type: 'MultiPolygon', coordinates: [[closed(ell)], [closed([[0, 0], [1, 1], [2, 2]])]] };
  assert.throws(() => decompose(multi, quiet),
    (e) => e instanceof InvalidInputError && e.code === 'NoArea' && e.part === 1 && e.rings[0] === 0);
  assert.throws(() => decompose(frame, { tau: -1 }),
    (e) => e instanceof InvalidInputError && e.code === 'BadTau' && e.rings.length === 0 && e.where === null);
});

test('decompose before init() says so (in a fresh process)', () => {
  const code = "import('./index.js').then(m => { try { m.decompose([[0,0],[1,0],[0,1]]); console.log('no error'); } " +
    "catch (e) { console.log(e.message); } })";
  const out = execFileSync(process.execPath, ['--input-type=module', '-e', code], { cwd: path.join(here, '..'), encoding: 'utf8' });
  assert.match(out, /not loaded; await init\(\) first/);
});

test('a big shape in a worker: the same result as in the main thread, and errors come back as errors', async () => {
  const flower = bigFlower(50000);
  const worker = new Quor2dWorker();
  // The main thread stays free while the worker decomposes.
  let ticks = 0;
  const timer = setInterval(() => { ticks += 1; }, 5);
  try {
    const [big, small] = await Promise.all([
      worker.decompose(flower, { cuts: true, ...quiet }),
      worker.decompose(frame, quiet),
    ]);
    clearInterval(timer);
    assert.ok(ticks >= 5, `the main thread ticked ${ticks} times while the worker ran`);
    const inMain = decompose(flower, { cuts: true, ...quiet });
    assert.ok(inMain.pieces.length >= 6, `${inMain.pieces.length} pieces`);
    assert.deepEqual(big.result, inMain);
    assert.ok(big.ms > 0);
    assert.deepEqual(small.result, decompose(frame));
    await assert.rejects(worker.decompose([[0, 0], [1, 1], [2, 2]]),
      (e) => e instanceof InvalidInputError && /no area/.test(e.message) && e.code === 'NoArea' && e.rings[0] === 0);
    await assert.rejects(worker.decompose(frame, { tau: 'x' }), (e) => e instanceof TypeError);
    // Warnings come back from the worker to onWarning, also with the pieces alone.
    const seen = [];
    const { result } = await worker.decompose([[0, 0], [0, 4], [4, 4], [4, 0]], { onWarning: (t) => seen.push(t) });
    assert.equal(result.length, 1);
    assert.ok(seen.some((t) => /POUT but has negative area/.test(t)), seen.join('; '));
  } finally {
    clearInterval(timer);
    worker.terminate();
  }
});

test('npm pack puts the module, the declarations, the worker and the .wasm in the package', (t) => {
  const npm = spawnSync('npm', ['--version'], { encoding: 'utf8' });
  if (npm.status !== 0) {
    t.skip('npm is not installed');
    return;
  }
  const out = execFileSync('npm', ['pack', '--dry-run', '--json', '--ignore-scripts'],
    { cwd: path.join(here, '..'), encoding: 'utf8', env: { ...process.env, npm_config_update_notifier: 'false' } });
  const files = JSON.parse(out)[0].files.map((f) => f.path).sort();
  assert.deepEqual(files, ['README.md', 'dist/quor2d-core.mjs', 'dist/quor2d-core.wasm', 'index.d.ts', 'index.js',
    'package.json', 'poly.js', 'worker.js']);
});

test('the TypeScript declarations accept the documented calls (tsc --strict)', (t) => {
  const tsc = spawnSync('tsc', ['--version'], { encoding: 'utf8' });
  if (tsc.status !== 0) {
    t.skip('tsc is not installed (Debian package node-typescript)');
    return;
  }
  const r = spawnSync('tsc', ['--noEmit', '--strict', '--target', 'es2020', '--module', 'es2020', '--moduleResolution', 'node',
    '--lib', 'es2020,dom', path.join(here, 'types', 'use.ts')], { encoding: 'utf8', env: { ...process.env, NODE_PATH: '/usr/share/nodejs' } });
  assert.equal(r.status, 0, r.stdout + r.stderr);
});

test('a hole too small for tau is filled and named, or cut out again with keepHoles', () => {
  const square = [[0, 0], [10, 0], [10, 10], [0, 10]];
  const speck = [[5, 5], [5, 5.1], [5.1, 5.1], [5.1, 5]];
  const filled = decompose([square, speck], { cuts: true, ...quiet });
  assert.deepEqual(filled.filledHoles, [[0, 1]]);
  assert.equal(filled.pieces.length, 1);
  assert.equal(filled.pieces[0].length, 1, 'the filled hole is not in the piece');
  const kept = decompose([square, speck], { cuts: true, keepHoles: true, ...quiet });
  assert.deepEqual(kept.filledHoles, [[0, 1]]);
  const holes = kept.pieces.reduce((n, rings) => n + rings.length - 1, 0);
  const total = kept.pieces.reduce((s, rings) => s + area(rings[0]) + rings.slice(1).reduce((h, r) => h + area(r), 0), 0);
  assert.ok(holes >= 1 || kept.pieces.length > 1, 'the hole is cut out of the pieces');
  assert.ok(Math.abs(total - (100 - 0.01)) < 1e-9, `the pieces cover ${total}`);
  // In a MultiPolygon the part is named.
  const multi = { type: 'MultiPolygon', coordinates: [[closed(ell)], [closed(square), closed([...speck].reverse())]] };
  assert.deepEqual(decompose(multi, { cuts: true, ...quiet }).filledHoles, [[1, 1]]);
});
