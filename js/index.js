// quor2d for JavaScript: cut a planar polygon with holes into nearly convex
// pieces, with the C++ library compiled to WebAssembly.
//
//     import { init, decompose } from 'quor2d';
//     await init();
//     const pieces = decompose([[0, 0], [4, 0], [4, 3], [2, 1], [0, 3]]);
//
// A polygon is an array of rings (the outer ring first, then its holes),
// a single ring, or a GeoJSON Polygon or MultiPolygon (a geometry or a
// Feature). A ring is an array of [x, y] points. Pieces come back in the
// same form as the input: arrays of rings, or GeoJSON Polygons.
import createQuor2dCore from './dist/quor2d-core.mjs';

export { parsePoly } from './poly.js';

let core = null;
let loading = null;

const inNode = typeof process === 'object' && process !== null && process.versions != null &&
  typeof process.versions.node === 'string';

/** The error thrown for input that forms no polygon with holes, or an option
 * out of range; its message is the command line's error text. code names the
 * kind of problem ('RingsCross', 'HoleOutside', ...: the codes of the C++
 * library's InvalidInput), rings the rings it names (0 the outer ring, k the
 * k-th hole, ascending), where the point it names as [x, y] in the input's
 * coordinates, or null, and part the polygon of a MultiPolygon it is about
 * (0 otherwise). */
export class InvalidInputError extends Error {
  constructor(message, { code = null, rings = [], where = null, part = 0 } = {}) {
    super(message);
    this.name = 'InvalidInputError';
    this.code = code;
    this.rings = rings;
    this.where = where;
    this.part = part;
  }
}

// A function (imports) => Promise<{instance, module}> for the .wasm at
// `source` (a URL, a path string, bytes or a compiled module).
async function instantiator(source) {
  if (source instanceof WebAssembly.Module) {
    return async (imports) => ({ instance: await WebAssembly.instantiate(source, imports), module: source });
  }
  if (source instanceof ArrayBuffer || ArrayBuffer.isView(source)) {
    return (imports) => WebAssembly.instantiate(source, imports);
  }
  const url = source === undefined ? new URL('./dist/quor2d-core.wasm', import.meta.url)
    : new URL(String(source), inNode ? `file://${process.cwd()}/` : globalThis.location?.href);
  if (url.protocol === 'file:' && inNode) {
    const fs = await import(/* webpackIgnore: true */ /* @vite-ignore */ 'node:fs/promises');
    const bytes = await fs.readFile(url);
    return (imports) => WebAssembly.instantiate(bytes, imports);
  }
  return async (imports) => {
    const response = await fetch(url, { credentials: 'same-origin' });
    if (!response.ok) throw new Error(`quor2d: cannot load ${url.href} (HTTP ${response.status})`);
    const type = response.headers.get('Content-Type') || '';
    if (typeof WebAssembly.instantiateStreaming === 'function' && type.startsWith('application/wasm')) {
      return WebAssembly.instantiateStreaming(response, imports);
    }
    return WebAssembly.instantiate(await response.arrayBuffer(), imports);
  };
}

async function load(source) {
  const instantiate = await instantiator(source);
  return new Promise((resolve, reject) => {
    createQuor2dCore({
      print() {},
      printErr() {},
      instantiateWasm(imports, receive) {
        instantiate(imports).then((r) => receive(r.instance, r.module), reject);
        return {};
      },
    }).then(resolve, reject);
  });
}

/**
 * Loads the WebAssembly module; call (and await) once before decompose().
 * options.wasm: where the .wasm is (a URL or path, its bytes or a compiled
 * WebAssembly.Module); by default quor2d-core.wasm in dist/ beside this file.
 */
export function init(options = {}) {
  if (core) return Promise.resolve();
  if (!loading) {
    loading = load(options.wasm).then((m) => { core = m; }, (e) => { loading = null; throw e; });
  }
  return loading;
}

/** True once init() has finished. */
export function isReady() {
  return core !== null;
}

// --- input -----------------------------------------------------------------

function describe(v) {
  if (v === null) return 'null';
  if (Array.isArray(v)) return 'an array';
  if (typeof v === 'object') return v.type !== undefined ? `a GeoJSON ${String(v.type)}` : 'an object';
  return `a ${typeof v}`;
}

const isPoint = (p) => Array.isArray(p) && p.length >= 2 && typeof p[0] === 'number' && typeof p[1] === 'number';

// Flat coordinates of one ring given as [[x, y], ...]; `closed` drops a last
// point equal to the first (GeoJSON rings repeat it).
function ringCoords(ring, label, closed) {
  if (!Array.isArray(ring)) throw new TypeError(`quor2d: ${label} must be an array of [x, y] points, not ${describe(ring)}`);
  let n = ring.length;
  if (closed && n > 1 && isPoint(ring[0]) && isPoint(ring[n - 1]) &&
      ring[0][0] === ring[n - 1][0] && ring[0][1] === ring[n - 1][1]) {
    n -= 1;
  }
  const xy = new Float64Array(2 * n);
  for (let i = 0; i < n; ++i) {
    const p = ring[i];
    if (!isPoint(p)) throw new TypeError(`quor2d: ${label}: vertex ${i + 1} is not an [x, y] pair of numbers`);
    xy[2 * i] = p[0];
    xy[2 * i + 1] = p[1];
  }
  return xy;
}

// Twice the signed area of flat ring coordinates (> 0: counter-clockwise).
function signedArea(xy) {
  let a = 0;
  const n = xy.length / 2;
  for (let i = 0, j = n - 1; i < n; j = i++) a += xy[2 * j] * xy[2 * i + 1] - xy[2 * i] * xy[2 * j + 1];
  return a;
}

// The ring turned the other way, keeping its first vertex (v0, vn-1, ..., v1),
// the order in which quor2d itself turns a ring given the wrong way round.
function reversed(xy) {
  const n = xy.length / 2;
  const out = new Float64Array(xy.length);
  for (let i = 0; i < n; ++i) {
    const j = i === 0 ? 0 : n - i;
    out[2 * i] = xy[2 * j];
    out[2 * i + 1] = xy[2 * j + 1];
  }
  return out;
}

// One polygon as {rings: [Float64Array], turned: [bool]}. GeoJSON rings are
// closed and carry no orientation of their own that a caller could get
// wrong in practice, so they are turned as quor2d expects (outer ring
// counter-clockwise, holes clockwise) without a warning, as the Python
// module does with shapely rings; rings given as arrays are used as they are.
function polygonRings(rings, geojson, label) {
  if (!Array.isArray(rings)) throw new TypeError(`quor2d: ${label} must be an array of rings, not ${describe(rings)}`);
  if (rings.length === 0) throw new TypeError(`quor2d: ${label} has no rings`);
  const out = { rings: [], turned: [] };
  rings.forEach((ring, k) => {
    let xy = ringCoords(ring, k === 0 ? `${label}: the outer ring` : `${label}: hole ${k}`, geojson);
    let turned = false;
    if (geojson && xy.length >= 6 && (signedArea(xy) > 0) !== (k === 0)) {
      xy = reversed(xy);
      turned = true;
    }
    out.rings.push(xy);
    out.turned.push(turned);
  });
  return out;
}

// {parts: [polygon], geojson: bool, multi: bool} for any accepted input.
function readInput(input) {
  if (Array.isArray(input)) {
    if (input.length > 0 && isPoint(input[0])) return { parts: [polygonRings([input], false, 'the polygon')], geojson: false, multi: false };
    return { parts: [polygonRings(input, false, 'the polygon')], geojson: false, multi: false };
  }
  if (input !== null && typeof input === 'object') {
    const g = input.type === 'Feature' ? input.geometry : input;
    if (g !== null && typeof g === 'object') {
      if (g.type === 'Polygon') return { parts: [polygonRings(g.coordinates, true, 'the Polygon')], geojson: true, multi: false };
      if (g.type === 'MultiPolygon') {
        if (!Array.isArray(g.coordinates)) throw new TypeError('quor2d: the MultiPolygon has no coordinates array');
        return {
          parts: g.coordinates.map((p, i) => polygonRings(p, true, `polygon ${i + 1} of the MultiPolygon`)),
          geojson: true,
          multi: true,
        };
      }
    }
  }
  throw new TypeError('quor2d: decompose takes an array of rings [[x, y], ...] or a GeoJSON Polygon or ' +
    `MultiPolygon, not ${describe(input)}`);
}

// --- output ----------------------------------------------------------------

function points(flat, close) {
  const n = flat.length / 2;
  const out = new Array(n + (close && n > 0 ? 1 : 0));
  for (let i = 0; i < n; ++i) out[i] = [flat[2 * i], flat[2 * i + 1]];
  if (close && n > 0) out[n] = [flat[0], flat[1]];
  return out;
}

function checkOptions(options) {
  if (options === null || typeof options !== 'object') throw new TypeError('quor2d: options must be an object');
  const { tau = 0.05, iterate = true, cuts = false, skeleton = false, keepHoles = false, output } = options;
  if (typeof tau !== 'number') throw new TypeError(`quor2d: tau must be a number, not ${describe(tau)}`);
  if (output !== undefined && output !== 'rings' && output !== 'geojson') {
    throw new TypeError(`quor2d: output must be "rings" or "geojson", not ${JSON.stringify(output)}`);
  }
  return {
    tau, iterate: Boolean(iterate), cuts: Boolean(cuts), skeleton: Boolean(skeleton), keepHoles: Boolean(keepHoles), output,
  };
}

/**
 * Cuts a polygon with holes into nearly convex pieces.
 *
 * polygon: an array of rings ([outer, hole, ...], each [[x, y], ...]), one
 *   ring, or a GeoJSON Polygon / MultiPolygon (geometry or Feature).
 * options.tau: the tolerable concavity relative to the outer ring's radius
 *   (the command line's -tau), default 0.05; finite and >= 0.
 * options.iterate: true (default) cuts until every piece is within tau;
 *   false cuts once (the command line's -ite).
 * options.cuts, options.skeleton: return a full result (below) with the
 *   cuts, and with a skeleton per piece.
 * options.keepHoles: false (default) fills holes too small for tau, as the
 *   command line does (the pieces cover them; filledHoles names them); true
 *   cuts them out of the pieces again, so that the pieces tile the input
 *   with all of its holes.
 * options.output: "rings" or "geojson"; by default the form of the input.
 * options.onWarning(text): receives the run's warnings (repairs of the
 *   input, a skipped cut); by default they go to console.warn.
 *
 * Returns the pieces, or with cuts or skeleton
 *   {pieces, concavities, cuts, cutVertices, skeletons, warnings, parts,
 *   cutParts, filledHoles}: parts and cutParts give the polygon of a
 *   MultiPolygon each piece and cut comes from (all 0 otherwise),
 *   filledHoles the filled holes as [part, ring] pairs (ring k the k-th hole).
 * Throws InvalidInputError with the command line's message for input that
 * forms no polygon with holes or a tau out of range, TypeError for values
 * that are not polygons at all, Error if the pieces fail the final check.
 */
export function decompose(polygon, options = {}) {
  if (!core) throw new Error('quor2d: the WebAssembly module is not loaded; await init() first');
  const opts = checkOptions(options);
  const input = readInput(polygon);
  const geojson = opts.output === undefined ? input.geojson : opts.output === 'geojson';
  const full = opts.cuts || opts.skeleton;
  const onWarning = typeof options.onWarning === 'function' ? options.onWarning
    : (text) => console.warn(`quor2d: ${text}`);

  const result = {
    pieces: [], concavities: [], cuts: [], cutVertices: [], skeletons: [], warnings: [], parts: [], cutParts: [], filledHoles: [],
  };
  input.parts.forEach((part, partIndex) => {
    const sizes = new Float64Array(part.rings.length);
    let total = 0;
    part.rings.forEach((r, k) => { sizes[k] = r.length / 2; total += r.length; });
    const coords = new Float64Array(total);
    let at = 0;
    for (const r of part.rings) { coords.set(r, at); at += r.length; }

    const raw = core.decompose(coords, sizes, opts.tau, opts.iterate, opts.skeleton, opts.keepHoles);
    if (raw.error !== undefined) {
      const text = input.multi ? `polygon ${partIndex + 1} of the MultiPolygon: ${raw.error}` : raw.error;
      if (raw.kind === 'InvalidInput') {
        throw new InvalidInputError(text, { code: raw.code, rings: raw.rings, where: raw.where, part: partIndex });
      }
      if (raw.kind === 'RangeError') throw new RangeError(`quor2d: ${text}`);
      if (raw.kind === 'TypeError') throw new TypeError(`quor2d: ${text}`);
      throw new Error(text);
    }
    for (const text of raw.warnings) {
      result.warnings.push(text);
      onWarning(text);
    }
    for (const p of raw.pieces) {
      const rings = [points(p.outer, geojson), ...p.holes.map((h) => points(h, geojson))];
      result.pieces.push(geojson ? { type: 'Polygon', coordinates: rings } : rings);
      result.concavities.push(p.concavity);
      const nodes = p.skeletonNodes;
      const segments = [];
      for (let e = 0; e < p.skeletonEdges.length; e += 2) {
        const i = p.skeletonEdges[e], j = p.skeletonEdges[e + 1];
        segments.push([[nodes[2 * i], nodes[2 * i + 1]], [nodes[2 * j], nodes[2 * j + 1]]]);
      }
      result.skeletons.push(geojson ? { type: 'MultiLineString', coordinates: segments } : segments);
      result.parts.push(partIndex);
    }
    // Vertex positions as the caller gave them (a turned ring's are mapped back).
    const given = (ring, index) => {
      if (ring >= 0 && part.turned[ring] && index > 0) return [ring, sizes[ring] - index];
      return [ring, index];
    };
    const ends = raw.cutEnds, refs = raw.cutVertices;
    for (let c = 0; c < ends.length; c += 4) {
      const seg = [[ends[c], ends[c + 1]], [ends[c + 2], ends[c + 3]]];
      result.cuts.push(geojson ? { type: 'LineString', coordinates: seg } : seg);
      result.cutVertices.push([given(refs[c], refs[c + 1]), given(refs[c + 2], refs[c + 3])]);
      result.cutParts.push(partIndex);
    }
    for (const k of raw.filledHoles) result.filledHoles.push([partIndex, k]);
  });
  return full ? result : result.pieces;
}

// --- worker ----------------------------------------------------------------

/**
 * Runs decompose() in a worker (a module Web Worker in browsers, a
 * worker_threads Worker in Node), so that a page stays responsive on big
 * shapes. Every call returns a promise of what decompose() returns, plus
 * the time the decomposition took in the worker ({result, ms}); failures
 * reject with an error of the same class and message.
 */
export class Quor2dWorker {
  constructor(url = new URL('./worker.js', import.meta.url)) {
    this._url = url;
    this._next = 1;
    this._pending = new Map();
    this._worker = null;
    this._starting = null;
  }

  async _start() {
    if (this._worker) return this._worker;
    if (!this._starting) {
      this._starting = (async () => {
        let w;
        const onMessage = (data) => this._receive(data);
        const onError = (err) => {
          for (const { reject } of this._pending.values()) reject(err instanceof Error ? err : new Error(`quor2d worker: ${err.message || err}`));
          this._pending.clear();
        };
        if (typeof Worker === 'function' && !inNode) {
          w = new Worker(this._url, { type: 'module' });
          w.addEventListener('message', (e) => onMessage(e.data));
          w.addEventListener('error', (e) => { e.preventDefault?.(); onError(new Error(`quor2d worker: ${e.message || 'failed to start'}`)); });
        } else {
          const { Worker: NodeWorker } = await import(/* webpackIgnore: true */ /* @vite-ignore */ 'node:worker_threads');
          w = new NodeWorker(this._url);
          w.on('message', onMessage);
          w.on('error', onError);
          w.unref();
        }
        this._worker = w;
        return w;
      })();
    }
    return this._starting;
  }

  _receive(data) {
    const job = this._pending.get(data.id);
    if (!job) return;
    this._pending.delete(data.id);
    if (this._pending.size === 0 && inNode) this._worker?.unref?.();
    if (data.error !== undefined) {
      const Kind = { InvalidInputError, TypeError, RangeError }[data.name] || Error;
      job.reject(Kind === InvalidInputError ? new InvalidInputError(data.error, data.details) : new Kind(data.error));
    } else {
      job.resolve({ result: data.result, warnings: data.warnings || [], ms: data.ms });
    }
  }

  /** decompose(polygon, options) in the worker; the run's warnings go to
   * options.onWarning (by default console.warn) here, as decompose() does. */
  async decompose(polygon, options = {}) {
    const w = await this._start();
    const { onWarning, ...sendable } = options || {};
    const id = this._next++;
    return new Promise((resolve, reject) => {
      this._pending.set(id, { resolve, reject });
      if (inNode) w.ref?.();
      w.postMessage({ id, polygon, options: sendable });
    }).then((answer) => {
      const report = typeof onWarning === 'function' ? onWarning : (text) => console.warn(`quor2d: ${text}`);
      for (const text of answer.warnings) report(text);
      return { result: answer.result, ms: answer.ms };
    });
  }

  /** Stops the worker; calls still waiting are rejected. */
  terminate() {
    for (const { reject } of this._pending.values()) reject(new Error('quor2d worker: terminated'));
    this._pending.clear();
    this._worker?.terminate();
    this._worker = null;
    this._starting = null;
  }
}
