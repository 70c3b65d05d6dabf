// The quor2d page: a polygon drawn with the mouse, picked from the samples
// or dropped as a GeoJSON, SVG or .poly file is decomposed in a worker
// (so that the page stays responsive on big shapes) at the tau of the
// slider; the pieces are drawn in colours with the cuts and the skeleton,
// and can be exported as GeoJSON.
import { parsePoly, Quor2dWorker } from '../js/index.js';

const $ = (id) => document.getElementById(id);
const SVG_NS = 'http://www.w3.org/2000/svg';
const view = $('view');
const layers = { pieces: $('pieces'), outline: $('outline'), cuts: $('cuts'), skeleton: $('skeleton'), sketch: $('sketch') };
// The frame of a drawing started on an empty stage (model units, y up).
const DRAW_FRAME = { minX: 0, minY: 0, maxX: 1000, maxY: 1000 };

const worker = new Quor2dWorker();
const state = {
  name: '',          // what the shape came from
  input: null,       // rings [[x, y], ...][] or a GeoJSON Polygon / MultiPolygon
  frame: null,       // the part of the plane shown
  result: null,      // the last decomposition
  busy: false,
  again: false,      // settings changed while the worker was busy
  drawing: null,     // {rings: closed rings, current: open ring} while drawing
};

function setStatus(text, isError = false) {
  $('status').textContent = text;
  $('status').classList.toggle('error', isError);
}

function setState(s) {
  document.body.dataset.state = s;
}

// --- geometry helpers ------------------------------------------------------

function rings(input) {
  if (Array.isArray(input)) return input;
  if (input.type === 'Polygon') return input.coordinates;
  return input.coordinates.flat();
}

function bounds(ringList) {
  const b = { minX: Infinity, minY: Infinity, maxX: -Infinity, maxY: -Infinity };
  for (const ring of ringList) {
    for (const [x, y] of ring) {
      if (x < b.minX) b.minX = x;
      if (x > b.maxX) b.maxX = x;
      if (y < b.minY) b.minY = y;
      if (y > b.maxY) b.maxY = y;
    }
  }
  return b;
}

function signedArea(ring) {
  let a = 0;
  for (let i = 0, j = ring.length - 1; i < ring.length; j = i++) a += ring[j][0] * ring[i][1] - ring[i][0] * ring[j][1];
  return a / 2;
}

// SVG path data of rings; y is turned up (the model's y axis points up).
function pathData(ringList) {
  let d = '';
  for (const ring of ringList) {
    if (ring.length === 0) continue;
    d += 'M' + ring.map(([x, y]) => `${x} ${-y}`).join('L') + 'Z';
  }
  return d;
}

function setFrame(frame) {
  state.frame = frame;
  const w = frame.maxX - frame.minX || 1;
  const h = frame.maxY - frame.minY || 1;
  const m = 0.04 * Math.max(w, h);
  view.setAttribute('viewBox', `${frame.minX - m} ${-frame.maxY - m} ${w + 2 * m} ${h + 2 * m}`);
}

function element(name, attrs) {
  const e = document.createElementNS(SVG_NS, name);
  for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
  return e;
}

function colour(i) {
  return `hsl(${(i * 137.508) % 360}, 65%, 68%)`;
}

// --- reading files ---------------------------------------------------------

// The polygons of a GeoJSON text as one Polygon or MultiPolygon.
function fromGeoJSON(text) {
  const g = JSON.parse(text);
  const polygons = [];
  const take = (geom) => {
    if (!geom) return;
    if (geom.type === 'Polygon') polygons.push(geom.coordinates);
    else if (geom.type === 'MultiPolygon') polygons.push(...geom.coordinates);
    else if (geom.type === 'GeometryCollection') geom.geometries.forEach(take);
  };
  if (g.type === 'FeatureCollection') g.features.forEach((f) => take(f.geometry));
  else if (g.type === 'Feature') take(g.geometry);
  else take(g);
  if (polygons.length === 0) throw new Error('the GeoJSON holds no Polygon or MultiPolygon');
  return polygons.length === 1 ? { type: 'Polygon', coordinates: polygons[0] }
    : { type: 'MultiPolygon', coordinates: polygons };
}

// Points along a cubic or quadratic Bezier segment (the end point included).
function bezier(p0, controls, p3, steps = 16) {
  const out = [];
  for (let s = 1; s <= steps; ++s) {
    const t = s / steps, u = 1 - t;
    if (controls.length === 2) {
      const [c1, c2] = controls;
      out.push([u * u * u * p0[0] + 3 * u * u * t * c1[0] + 3 * u * t * t * c2[0] + t * t * t * p3[0],
        u * u * u * p0[1] + 3 * u * u * t * c1[1] + 3 * u * t * t * c2[1] + t * t * t * p3[1]]);
    } else {
      const [c] = controls;
      out.push([u * u * p0[0] + 2 * u * t * c[0] + t * t * p3[0], u * u * p0[1] + 2 * u * t * c[1] + t * t * p3[1]]);
    }
  }
  return out;
}

// Points along an SVG elliptical arc from p0 to p1 (the end point
// included), by the conversion from endpoint to centre parameterization in
// the SVG 1.1 implementation notes (F.6.5); radii too small are scaled up.
function arc(p0, rx, ry, rotDeg, large, sweep, p1, steps = 24) {
  rx = Math.abs(rx);
  ry = Math.abs(ry);
  if (rx === 0 || ry === 0 || (p0[0] === p1[0] && p0[1] === p1[1])) return [p1];
  const phi = (rotDeg * Math.PI) / 180, c = Math.cos(phi), s = Math.sin(phi);
  const dx = (p0[0] - p1[0]) / 2, dy = (p0[1] - p1[1]) / 2;
  const x1 = c * dx + s * dy, y1 = -s * dx + c * dy;
  const lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
  if (lambda > 1) { rx *= Math.sqrt(lambda); ry *= Math.sqrt(lambda); }
  const num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
  const den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
  let k = Math.sqrt(Math.max(0, num / den));
  if (large === sweep) k = -k;
  const cx1 = (k * rx * y1) / ry, cy1 = (-k * ry * x1) / rx;
  const cx = c * cx1 - s * cy1 + (p0[0] + p1[0]) / 2, cy = s * cx1 + c * cy1 + (p0[1] + p1[1]) / 2;
  const angle = (ux, uy, vx, vy) => Math.atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  const t1 = angle(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry);
  let dt = angle((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
  if (!sweep && dt > 0) dt -= 2 * Math.PI;
  if (sweep && dt < 0) dt += 2 * Math.PI;
  const out = [];
  for (let i = 1; i < steps; ++i) {
    const t = t1 + (dt * i) / steps;
    const ex = rx * Math.cos(t), ey = ry * Math.sin(t);
    out.push([c * ex - s * ey + cx, s * ex + c * ey + cy]);
  }
  out.push(p1);
  return out;
}

// The rings of an SVG path's d attribute (curves and arcs flattened).
function pathRings(d) {
  const tokens = d.match(/[MmLlHhVvCcSsQqTtAaZz]|[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?/g) || [];
  const out = [];
  let ring = null, cmd = '', i = 0;
  let cur = [0, 0], start = [0, 0], lastCtrl = null;
  const num = () => {
    if (i >= tokens.length || /[A-Za-z]/.test(tokens[i])) throw new Error(`the SVG path is cut short after "${cmd}"`);
    return Number(tokens[i++]);
  };
  const pt = (rel) => { const x = num(), y = num(); return rel ? [cur[0] + x, cur[1] + y] : [x, y]; };
  const close = () => { if (ring && ring.length >= 3) out.push(ring); ring = null; };
  while (i < tokens.length) {
    if (/[A-Za-z]/.test(tokens[i])) cmd = tokens[i++];
    else if (cmd === '') throw new Error('the SVG path does not start with a command');
    const rel = cmd === cmd.toLowerCase();
    const C = cmd.toUpperCase();
    if (C === 'Z') { close(); cur = start; lastCtrl = null; continue; }
    if (C === 'M') {
      close();
      cur = pt(rel); start = cur; ring = [cur];
      cmd = rel ? 'l' : 'L';
      lastCtrl = null;
      continue;
    }
    if (!ring) ring = [cur];
    if (C === 'L') { cur = pt(rel); ring.push(cur); lastCtrl = null; }
    else if (C === 'H') { const x = num(); cur = [rel ? cur[0] + x : x, cur[1]]; ring.push(cur); lastCtrl = null; }
    else if (C === 'V') { const y = num(); cur = [cur[0], rel ? cur[1] + y : y]; ring.push(cur); lastCtrl = null; }
    else if (C === 'C' || C === 'S') {
      const c1 = C === 'C' ? pt(rel) : (lastCtrl ? [2 * cur[0] - lastCtrl[0], 2 * cur[1] - lastCtrl[1]] : cur);
      const c2 = pt(rel), end = pt(rel);
      ring.push(...bezier(cur, [c1, c2], end));
      lastCtrl = c2; cur = end;
    } else if (C === 'Q' || C === 'T') {
      const c = C === 'Q' ? pt(rel) : (lastCtrl ? [2 * cur[0] - lastCtrl[0], 2 * cur[1] - lastCtrl[1]] : cur);
      const end = pt(rel);
      ring.push(...bezier(cur, [c], end));
      lastCtrl = c; cur = end;
    } else if (C === 'A') {
      const rx = num(), ry = num(), rot = num(), large = num(), sweep = num();
      const end = pt(rel);
      ring.push(...arc(cur, rx, ry, rot, large !== 0, sweep !== 0, end));
      cur = end; lastCtrl = null;
    }
  }
  close();
  return out;
}

// Whether point p lies inside ring (even-odd rule).
function inside(p, ring) {
  let odd = false;
  for (let i = 0, j = ring.length - 1; i < ring.length; j = i++) {
    const [xi, yi] = ring[i], [xj, yj] = ring[j];
    if ((yi > p[1]) !== (yj > p[1]) && p[0] < ((xj - xi) * (p[1] - yi)) / (yj - yi) + xi) odd = !odd;
  }
  return odd;
}

// The rings of an SVG file's paths and polygons, read with the even-odd
// rule: a ring inside an even number of others is an outer ring, a ring
// inside an odd number is a hole of the smallest outer ring around it.
// One outer ring gives rings [outer, ...holes], several a MultiPolygon. y is
// turned so that the drawing stays upright.
function fromSVG(text) {
  const doc = new DOMParser().parseFromString(text, 'image/svg+xml');
  if (doc.querySelector('parsererror')) throw new Error('the SVG file is not well-formed XML');
  let all = [];
  for (const p of doc.querySelectorAll('path')) all.push(...pathRings(p.getAttribute('d') || ''));
  for (const p of doc.querySelectorAll('polygon')) {
    const n = (p.getAttribute('points') || '').trim().split(/[\s,]+/).map(Number);
    const ring = [];
    for (let k = 0; k + 1 < n.length; k += 2) ring.push([n[k], n[k + 1]]);
    if (ring.length >= 3) all.push(ring);
  }
  all = all.map((ring) => {
    const r = ring.map(([x, y]) => [x, -y]);
    const n = r.length;
    if (n > 1 && r[0][0] === r[n - 1][0] && r[0][1] === r[n - 1][1]) r.pop();
    return r;
  }).filter((r) => r.length >= 3 && signedArea(r) !== 0);
  if (all.length === 0) throw new Error('the SVG file has no path or polygon with an area');
  const depth = all.map((r, i) => all.reduce((d, o, j) => d + (j !== i && inside(r[0], o) ? 1 : 0), 0));
  const outers = all.map((r, i) => i).filter((i) => depth[i] % 2 === 0);
  const polygons = new Map(outers.map((i) => [i, [all[i]]]));
  all.forEach((r, i) => {
    if (depth[i] % 2 === 0) return;
    let best = -1;
    for (const o of outers) {
      if (depth[o] === depth[i] - 1 && inside(r[0], all[o]) &&
          (best < 0 || Math.abs(signedArea(all[o])) < Math.abs(signedArea(all[best])))) best = o;
    }
    if (best >= 0) polygons.get(best).push(r);
  });
  // Outer rings counter-clockwise, holes clockwise: SVG rings have no
  // orientation rule of their own.
  const oriented = [...polygons.values()].map((rs) => rs.map((r, k) => ((signedArea(r) > 0) === (k === 0) ? r : [...r].reverse())));
  if (oriented.length === 1) return oriented[0];
  return { type: 'MultiPolygon', coordinates: oriented.map((rs) => rs.map((r) => [...r, r[0]])) };
}

function readShape(name, text) {
  const lower = name.toLowerCase();
  if (lower.endsWith('.poly')) return parsePoly(text);
  if (lower.endsWith('.svg')) return fromSVG(text);
  if (lower.endsWith('.geojson') || lower.endsWith('.json')) return fromGeoJSON(text);
  const t = text.trimStart();
  if (t.startsWith('{')) return fromGeoJSON(text);
  if (t.startsWith('<')) return fromSVG(text);
  return parsePoly(text);
}

// --- decomposing and drawing -----------------------------------------------

function settings() {
  return {
    tau: Number($('tau').value),
    iterate: $('iterate').checked,
    cuts: true,
    skeleton: $('show-skeleton').checked,
    output: 'rings',
  };
}

function drawInput() {
  layers.outline.replaceChildren();
  if (!state.input) return;
  const polys = Array.isArray(state.input) ? [state.input]
    : state.input.type === 'Polygon' ? [state.input.coordinates] : state.input.coordinates;
  for (const p of polys) layers.outline.append(element('path', { class: 'outline', d: pathData(p) }));
}

function drawResult() {
  const r = state.result;
  layers.pieces.replaceChildren();
  layers.cuts.replaceChildren();
  layers.skeleton.replaceChildren();
  if (!r) return;
  layers.outline.replaceChildren();
  r.pieces.forEach((piece, i) => {
    layers.pieces.append(element('path', { class: 'piece', d: pathData(piece), fill: colour(i) }));
  });
  if ($('show-cuts').checked) {
    for (const [a, b] of r.cuts) {
      layers.cuts.append(element('line', { class: 'cut', x1: a[0], y1: -a[1], x2: b[0], y2: -b[1] }));
    }
  }
  if ($('show-skeleton').checked) {
    for (const segments of r.skeletons) {
      if (segments.length === 0) continue;
      const d = segments.map(([a, b]) => `M${a[0]} ${-a[1]}L${b[0]} ${-b[1]}`).join('');
      layers.skeleton.append(element('path', { class: 'skeleton', d }));
    }
  }
}

async function run() {
  if (!state.input) return;
  if (state.busy) { state.again = true; return; }
  state.busy = true;
  state.again = false;
  setState('busy');
  setStatus(`Decomposing ${state.name}…`);
  const input = state.input;
  const opts = settings();
  try {
    const { result, ms } = await worker.decompose(input, { ...opts, onWarning() {} });
    if (input === state.input) {
      state.result = result;
      drawResult();
      $('count').textContent = String(result.pieces.length);
      $('time').textContent = ms.toFixed(1);
      document.body.dataset.pieces = String(result.pieces.length);
      $('export').disabled = false;
      const w = result.warnings.length ? ` (warnings: ${result.warnings.join('; ')})` : '';
      setStatus(`${state.name}: ${result.pieces.length} pieces at tau ${opts.tau.toFixed(3)}${w}`);
      setState('done');
    }
  } catch (err) {
    if (input === state.input) {
      state.result = null;
      drawResult();
      drawInput();
      $('count').textContent = '0';
      $('time').textContent = '–';
      document.body.dataset.pieces = '0';
      $('export').disabled = true;
      setStatus(`${state.name}: ${err.message}`, true);
      setState('error');
    }
  } finally {
    state.busy = false;
    if (state.again) run();
  }
}

function show(name, input, frame) {
  state.name = name;
  state.input = input;
  state.result = null;
  delete document.body.dataset.empty;
  setFrame(frame || bounds(rings(input)));
  drawResult();
  drawInput();
  run();
}

function load(name, text) {
  try {
    stopDrawing();
    show(name, readShape(name, text));
  } catch (err) {
    setStatus(`${name}: ${err.message}`, true);
    setState('error');
  }
}

function exportGeoJSON() {
  const r = state.result;
  if (!r) return null;
  const closed = (ring) => [...ring, ring[0]];
  return JSON.stringify({
    type: 'FeatureCollection',
    features: r.pieces.map((piece, i) => ({
      type: 'Feature',
      properties: { piece: i, concavity: r.concavities[i], ...(r.parts ? { part: r.parts[i] } : {}) },
      geometry: { type: 'Polygon', coordinates: piece.map(closed) },
    })),
  });
}

// --- drawing with the mouse --------------------------------------------------

function modelPoint(ev) {
  const p = view.createSVGPoint();
  p.x = ev.clientX;
  p.y = ev.clientY;
  const q = p.matrixTransform(view.getScreenCTM().inverse());
  return [q.x, -q.y];
}

function pixelSize() {
  const m = view.getScreenCTM();
  return m ? 1 / m.a : 1;
}

function drawSketch() {
  layers.sketch.replaceChildren();
  const d = state.drawing;
  if (!d) return;
  for (const ring of d.rings) layers.sketch.append(element('path', { class: 'sketch', d: pathData([ring]) }));
  if (d.current.length > 0) {
    layers.sketch.append(element('polyline', {
      class: 'sketch', fill: 'none', points: d.current.map(([x, y]) => `${x},${-y}`).join(' '),
    }));
    const r = 4 * pixelSize();
    for (const [x, y] of d.current) layers.sketch.append(element('circle', { class: 'sketch-dot', cx: x, cy: -y, r }));
  }
}

function startDrawing() {
  state.drawing = { rings: [], current: [] };
  state.input = null;
  state.result = null;
  state.name = 'your drawing';
  delete document.body.dataset.empty;
  setFrame(DRAW_FRAME);
  drawResult();
  drawInput();
  drawSketch();
  $('stage').classList.add('drawing');
  $('count').textContent = '0';
  $('export').disabled = true;
  setStatus('Click the corners of the outer ring; click the first corner to close it.');
  setState('drawing');
}

function stopDrawing() {
  state.drawing = null;
  layers.sketch.replaceChildren();
  $('stage').classList.remove('drawing');
}

function closeRing() {
  const d = state.drawing;
  if (d.current.length < 3) return;
  let ring = d.current;
  // Outer ring counter-clockwise, holes clockwise.
  if ((signedArea(ring) > 0) !== (d.rings.length === 0)) ring = [...ring].reverse();
  d.rings.push(ring);
  d.current = [];
  drawSketch();
  setStatus('Draw a hole inside, or press Draw to start again.');
  state.name = 'your drawing';
  state.input = d.rings.map((r) => r.slice());
  state.result = null;
  drawInput();
  run();
}

view.addEventListener('click', (ev) => {
  const d = state.drawing;
  if (!d) return;
  const p = modelPoint(ev);
  if (d.current.length >= 3) {
    const [x0, y0] = d.current[0];
    if (Math.hypot(p[0] - x0, p[1] - y0) <= 8 * pixelSize()) { closeRing(); return; }
  }
  const last = d.current[d.current.length - 1];
  if (last && last[0] === p[0] && last[1] === p[1]) return;
  d.current.push(p);
  drawSketch();
});
view.addEventListener('dblclick', (ev) => {
  if (!state.drawing) return;
  ev.preventDefault();
  closeRing();
});
document.addEventListener('keydown', (ev) => {
  if (ev.key === 'Escape' && state.drawing) {
    state.drawing.current = [];
    drawSketch();
  }
});

// --- controls ------------------------------------------------------------------

$('tau').addEventListener('input', () => {
  $('tau-value').textContent = Number($('tau').value).toFixed(3);
  run();
});
$('iterate').addEventListener('change', run);
$('show-skeleton').addEventListener('change', run);
$('show-cuts').addEventListener('change', drawResult);
$('draw').addEventListener('click', startDrawing);
$('sample').addEventListener('change', async () => {
  const url = $('sample').value;
  if (!url) return;
  try {
    const response = await fetch(url);
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    load($('sample').selectedOptions[0].textContent, await response.text());
    state.name = $('sample').selectedOptions[0].textContent;
  } catch (err) {
    setStatus(`cannot load ${url}: ${err.message}`, true);
    setState('error');
  }
});
$('file').addEventListener('change', async () => {
  const f = $('file').files[0];
  if (f) load(f.name, await f.text());
});
$('export').addEventListener('click', () => {
  const text = exportGeoJSON();
  if (!text) return;
  const a = document.createElement('a');
  a.href = URL.createObjectURL(new Blob([text], { type: 'application/geo+json' }));
  a.download = 'quor2d-pieces.geojson';
  a.click();
  setTimeout(() => URL.revokeObjectURL(a.href), 1000);
});

const stage = $('stage');
stage.addEventListener('dragover', (ev) => { ev.preventDefault(); stage.classList.add('dragging'); });
stage.addEventListener('dragleave', () => stage.classList.remove('dragging'));
stage.addEventListener('drop', async (ev) => {
  ev.preventDefault();
  stage.classList.remove('dragging');
  const f = ev.dataTransfer && ev.dataTransfer.files[0];
  if (f) load(f.name, await f.text());
});

// For scripts driving the page (its browser test, automation).
window.quor2dPage = { load, exportGeoJSON, state };

document.body.dataset.empty = '';
setFrame(DRAW_FRAME);
setStatus('Ready: draw a polygon, choose a sample or drop a file.');
setState('ready');
