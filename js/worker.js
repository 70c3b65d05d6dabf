// The worker behind Quor2dWorker (index.js): a module Web Worker in
// browsers, a worker_threads worker in Node. Each message
// {id, polygon, options} is answered with {id, result, warnings, ms} or
// {id, error, name, details} (details: the fields of an InvalidInputError);
// the warnings of the run are sent back, not printed.
import { init, decompose, InvalidInputError } from './index.js';

const inNode = typeof process === 'object' && process !== null && process.versions != null &&
  typeof process.versions.node === 'string';

let port;
if (inNode) {
  const { parentPort } = await import(/* webpackIgnore: true */ /* @vite-ignore */ 'node:worker_threads');
  port = parentPort;
} else {
  port = self;
}

async function handle(data) {
  const { id, polygon, options = {} } = data || {};
  try {
    await init();
    const warnings = [];
    const t0 = performance.now();
    const result = decompose(polygon, { ...options, onWarning: (text) => warnings.push(text) });
    port.postMessage({ id, result, warnings, ms: performance.now() - t0 });
  } catch (err) {
    const details = err instanceof InvalidInputError
      ? { code: err.code, rings: err.rings, where: err.where, part: err.part } : undefined;
    port.postMessage({ id, error: String(err && err.message ? err.message : err), name: err && err.name, details });
  }
}

if (inNode) port.on('message', handle);
else port.addEventListener('message', (e) => handle(e.data));
