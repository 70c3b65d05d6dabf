// The page in web/ driven in headless Chromium over the DevTools protocol:
// shapes dropped as .poly, SVG and GeoJSON files, the tau slider, the
// skeleton switch, the export, a polygon drawn with mouse clicks and a bad
// file; the pieces drawn must be the native library's count, nothing may be
// logged as an error and no request may fail. A screenshot is kept in
// $QUOR2D_ARTIFACTS (default build/test-artifacts/page.png).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { decompose, init } from '../index.js';
import { launch, serve } from './cdp.mjs';
import { corpusFile, nativeResults, polyText, root } from './support.mjs';

const artifacts = process.env.QUOR2D_ARTIFACTS || path.join(root, 'build', 'test-artifacts');
const italy = corpusFile('world50m-380-0.poly');
let server, browser;
const errors = [];

async function evaluate(expression) {
  const r = await browser.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
  if (r.exceptionDetails) throw new Error(`in the page: ${r.exceptionDetails.exception?.description || r.exceptionDetails.text}`);
  return r.result.value;
}

async function waitFor(expression, what, ms = 60000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await evaluate(expression);
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}; status: ${await evaluate("document.getElementById('status').textContent")}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// Drops a file with this name and text on the stage, as a person would.
async function drop(name, text) {
  await evaluate(`(() => {
    document.body.dataset.state = 'dropping';
    const dt = new DataTransfer();
    dt.items.add(new File([${JSON.stringify(text)}], ${JSON.stringify(name)}));
    document.getElementById('stage').dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
  })()`);
  return waitFor("['done', 'error'].includes(document.body.dataset.state) && document.body.dataset.state", `${name} to be decomposed`);
}

const drawn = () => evaluate("document.querySelectorAll('#pieces .piece').length");
const shown = () => evaluate("Number(document.getElementById('count').textContent)");

async function click(x, y) {
  for (const type of ['mousePressed', 'mouseReleased']) {
    await browser.send('Input.dispatchMouseEvent', { type, x, y, button: 'left', clickCount: 1 });
  }
}

before(async () => {
  await init();
  server = await serve(root);
  browser = await launch();
  browser.on('Runtime.consoleAPICalled', (e) => {
    if (e.type === 'error' || e.type === 'assert') errors.push(`console.${e.type}: ${e.args.map((a) => a.value ?? a.description).join(' ')}`);
  });
  browser.on('Runtime.exceptionThrown', (e) => errors.push(`exception: ${e.exceptionDetails.exception?.description || e.exceptionDetails.text}`));
  browser.on('Log.entryAdded', (e) => { if (e.entry.level === 'error') errors.push(`log: ${e.entry.text} ${e.entry.url || ''}`); });
  await browser.send('Runtime.enable');
  await browser.send('Log.enable');
  await browser.send('Page.enable');
  await browser.send('Page.navigate', { url: `${server.url}/web/index.html` });
  await waitFor("document.body.dataset.state === 'ready'", 'the page to load');
});

after(async () => {
  await browser?.close();
  await server?.close();
});

test('a dropped .poly file: the native piece count drawn, then again after moving the tau slider', async () => {
  assert.equal(await drop('italy.poly', fs.readFileSync(italy, 'utf8')), 'done');
  const [at05] = nativeResults([italy]);
  const [at15] = nativeResults([italy], ['--tau', '0.15']);
  assert.equal(await drawn(), at05.pieces.length);
  assert.equal(await shown(), at05.pieces.length);
  assert.ok(at15.pieces.length !== at05.pieces.length, 'tau 0.15 should cut Italy differently');
  await evaluate(`(() => { const s = document.getElementById('tau'); s.value = '0.15'; s.dispatchEvent(new Event('input')); })()`);
  await waitFor(`document.body.dataset.state === 'done' && document.body.dataset.pieces === '${at15.pieces.length}'`, 'the pieces at tau 0.15');
  assert.equal(await drawn(), at15.pieces.length);
  assert.equal(await evaluate("document.getElementById('tau-value').textContent"), '0.150');
  assert.ok(Number(await evaluate("document.getElementById('time').textContent")) > 0);
  assert.ok(await evaluate("document.querySelectorAll('#cuts .cut').length") > 0, 'cuts are drawn');
});

test('the skeleton switch draws the skeletons; the export is a FeatureCollection of the pieces; a screenshot', async () => {
  await evaluate(`(() => { document.body.dataset.state = 'switching'; document.getElementById('show-skeleton').click(); })()`);
  await waitFor("document.body.dataset.state === 'done'", 'the skeletons');
  assert.ok(await evaluate("document.querySelectorAll('#skeleton .skeleton').length") > 0);
  const fc = JSON.parse(await evaluate('window.quor2dPage.exportGeoJSON()'));
  assert.equal(fc.type, 'FeatureCollection');
  assert.equal(fc.features.length, await drawn());
  for (const f of fc.features) {
    assert.equal(f.geometry.type, 'Polygon');
    const ring = f.geometry.coordinates[0];
    assert.deepEqual(ring[0], ring[ring.length - 1]);
  }
  const shot = await browser.send('Page.captureScreenshot', { format: 'png' });
  const png = Buffer.from(shot.data, 'base64');
  fs.mkdirSync(artifacts, { recursive: true });
  fs.writeFileSync(path.join(artifacts, 'page.png'), png);
  assert.equal(png.subarray(1, 4).toString(), 'PNG');
  assert.ok(png.readUInt32BE(16) >= 800 && png.readUInt32BE(20) >= 600, 'a full-size screenshot');
  assert.ok(png.length > 20000, `a screenshot of ${png.length} bytes looks blank`);
});

test('a dropped SVG path (a frame with a square hole) and a GeoJSON file of two countries', async () => {
  const svg = '<svg xmlns="http://www.w3.org/2000/svg"><path d="M0 0 L100 0 L100 100 L0 100 Z m30 30 v40 h40 v-40 z"/></svg>';
  assert.equal(await drop('frame.svg', svg), 'done');
  assert.equal(await drawn(), decompose([[[0, 0], [100, 0], [100, 100], [0, 100]], [[30, 30], [30, 70], [70, 70], [70, 30]]], { tau: 0.15 }).length);
  // An SVG file of a glyph with two holes beside a ring drawn with arcs and
  // curves: two polygons.
  assert.equal(await drop('glyph-B.svg', fs.readFileSync(path.join(root, 'tests', 'data', 'glyph-B.svg'), 'utf8')), 'done');
  assert.ok(await drawn() >= 5, `${await drawn()} pieces for the letter B and a ring`);
  assert.equal(await evaluate('new Set(window.quor2dPage.state.result.parts).size'), 2, 'two polygons');
  assert.equal(await drawn(), await shown());
  const countries = fs.readFileSync(path.join(root, 'tests', 'data', 'countries.geojson'), 'utf8');
  assert.equal(await drop('countries.geojson', countries), 'done');
  const polygons = [];
  for (const f of JSON.parse(countries).features) {
    if (f.geometry.type === 'Polygon') polygons.push(f.geometry.coordinates);
    else polygons.push(...f.geometry.coordinates);
  }
  const expected = decompose({ type: 'MultiPolygon', coordinates: polygons }, { tau: 0.15, onWarning() {} }).length;
  assert.equal(await drawn(), expected);
});

test('a bad file: the native message in the status line, no pieces, and the page goes on working', async () => {
  const bowTie = [[[0, 0], [2, 2], [2, 0], [0, 2]]];
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quor2d-page-'));
  try {
    fs.writeFileSync(path.join(dir, 'bow.poly'), polyText(bowTie));
    const [native] = nativeResults([path.join(dir, 'bow.poly')]);
    assert.equal(await drop('bow.poly', polyText(bowTie)), 'error');
    assert.ok((await evaluate("document.getElementById('status').textContent")).includes(native.error));
    assert.equal(await drawn(), 0);
    assert.equal(await drop('junk.poly', '3 out 1 2'), 'error');
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('a polygon drawn with mouse clicks is decomposed', async () => {
  await evaluate("document.getElementById('tau').value = '0.05'; document.getElementById('draw').click()");
  const box = await evaluate("(() => { const r = document.getElementById('view').getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; })()");
  const [left, top, width, height] = box;
  const s = Math.min(width, height) * 0.8;
  const x0 = left + (width - s) / 2, y0 = top + (height - s) / 2;
  // An L: six corners, one of them a deep notch.
  const corners = [[0, 0], [0, 1], [1, 1], [1, 0.7], [0.3, 0.7], [0.3, 0]].map(([u, v]) => [x0 + u * s, y0 + v * s]);
  for (const [x, y] of corners) await click(x, y);
  await click(corners[0][0], corners[0][1]);
  await waitFor("document.body.dataset.state === 'done'", 'the drawing to be decomposed');
  assert.equal(await drawn(), 2);
});

test('the package on the main thread of a page, as a plain module script imports it', async () => {
  const answer = await evaluate(`import('/js/index.js').then(async (m) => {
    await m.init();
    const r = m.decompose({ type: 'Polygon', coordinates: [[[0, 0], [4, 0], [4, 3], [2, 1], [0, 3], [0, 0]]] }, { cuts: true });
    let refused = '';
    try { m.decompose([[0, 0], [1, 1], [2, 2]]); } catch (e) { refused = e.name + ': ' + e.message; }
    return { pieces: r.pieces, cuts: r.cuts.length, refused };
  })`);
  const expected = decompose({ type: 'Polygon', coordinates: [[[0, 0], [4, 0], [4, 3], [2, 1], [0, 3], [0, 0]]] }, { cuts: true });
  assert.deepEqual(answer.pieces, expected.pieces);
  assert.equal(answer.cuts, expected.cuts.length);
  assert.match(answer.refused, /^InvalidInputError: invalid polygon \(input\): ring 1 has no area/);
});

test('nothing was logged as an error and every request was served', () => {
  assert.deepEqual(errors, []);
  assert.deepEqual(server.misses, []);
});
