// The worker behind Quor2dWorker (index.js): a module Web Worker in
// browsers, a worker_threads worker in Node. Each message
// {id, polygon, options} is answered with {id, result, ms} or
// {id, error, name}. The warnings of a run are in result.warnings when the
// options ask for cuts or a skeleton, and are not printed here.
import { init, decompose } from './index.js';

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
    const t0 = performance.now();
    const result = decompose(polygon, { ...options, onWarning() {} });
    port.postMessage({ id, result, ms: performance.now() - t0 });
  } catch (err) {
    port.postMessage({ id, error: String(err && err.message ? err.message : err), name: err && err.name });
  }
}

if (inNode) port.on('message', handle);
else port.addEventListener('message', (e) => handle(e.data));
