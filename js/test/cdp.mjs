// Headless Chromium driven over the DevTools protocol with Node's built-ins
// only: a static file server, the browser process, and a minimal WebSocket
// client (RFC 6455: masked client frames, text messages, ping and close).
import { spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.wasm': 'application/wasm', '.json': 'application/json',
  '.geojson': 'application/geo+json', '.svg': 'image/svg+xml', '.poly': 'text/plain; charset=utf-8', '.png': 'image/png',
};

/** A static server of `root` on 127.0.0.1; resolves to {url, close, misses}. */
export function serve(root) {
  const misses = [];
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const file = path.join(root, decodeURIComponent(url.pathname));
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      const index = path.join(file, 'index.html');
      if (file.startsWith(root) && fs.existsSync(index)) {
        res.writeHead(200, { 'Content-Type': TYPES['.html'] });
        res.end(fs.readFileSync(index));
        return;
      }
      misses.push(url.pathname);
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    res.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({
        url: `http://127.0.0.1:${server.address().port}`,
        misses,
        close: () => new Promise((r) => server.close(r)),
      });
    });
  });
}

/** The chromium program: $CHROMIUM, or chromium / chromium-browser / google-chrome on PATH. */
export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
      const p = path.join(dir, name);
      try {
        fs.accessSync(p, fs.constants.X_OK);
        return p;
      } catch { /* not here */ }
    }
  }
  return null;
}

/** A minimal WebSocket connection to ws://host:port/path. */
function connect(wsUrl) {
  const u = new URL(wsUrl);
  const key = crypto.randomBytes(16).toString('base64');
  return new Promise((resolve, reject) => {
    const req = http.request({
      host: u.hostname, port: u.port, path: u.pathname,
      headers: { Connection: 'Upgrade', Upgrade: 'websocket', 'Sec-WebSocket-Version': '13', 'Sec-WebSocket-Key': key },
    });
    req.on('error', reject);
    req.on('response', (res) => reject(new Error(`WebSocket upgrade refused: HTTP ${res.statusCode}`)));
    req.on('upgrade', (res, socket) => {
      const listeners = [];
      let buffer = Buffer.alloc(0);
      let parts = [];
      const send = (opcode, payload) => {
        const mask = crypto.randomBytes(4);
        const n = payload.length;
        const head = n < 126 ? Buffer.from([0x80 | opcode, 0x80 | n])
          : n < 65536 ? Buffer.from([0x80 | opcode, 0x80 | 126, n >> 8, n & 255])
            : Buffer.concat([Buffer.from([0x80 | opcode, 0x80 | 127]), (() => { const b = Buffer.alloc(8); b.writeBigUInt64BE(BigInt(n)); return b; })()]);
        const body = Buffer.alloc(n);
        for (let i = 0; i < n; ++i) body[i] = payload[i] ^ mask[i & 3];
        socket.write(Buffer.concat([head, mask, body]));
      };
      socket.on('data', (chunk) => {
        buffer = Buffer.concat([buffer, chunk]);
        for (;;) {
          if (buffer.length < 2) return;
          const fin = (buffer[0] & 0x80) !== 0;
          const opcode = buffer[0] & 0x0f;
          let n = buffer[1] & 0x7f;
          let at = 2;
          if (n === 126) { if (buffer.length < 4) return; n = buffer.readUInt16BE(2); at = 4; }
          else if (n === 127) { if (buffer.length < 10) return; n = Number(buffer.readBigUInt64BE(2)); at = 10; }
          if (buffer.length < at + n) return;
          const payload = buffer.subarray(at, at + n);
          buffer = buffer.subarray(at + n);
          if (opcode === 9) { send(10, payload); continue; }
          if (opcode === 8) { socket.end(); continue; }
          if (opcode === 1 || opcode === 2 || opcode === 0) {
            parts.push(Buffer.from(payload));
            if (fin) {
              const text = Buffer.concat(parts).toString('utf8');
              parts = [];
              for (const l of listeners) l(text);
            }
          }
        }
      });
      resolve({
        send: (text) => send(1, Buffer.from(text, 'utf8')),
        onMessage: (l) => listeners.push(l),
        close: () => { try { send(8, Buffer.alloc(0)); } catch { /* gone */ } socket.destroy(); },
      });
    });
    req.end();
  });
}

/**
 * Starts headless Chromium on a fresh profile and attaches to its page.
 * Resolves to {send(method, params), on(event, f), close()}.
 */
export async function launch({ width = 1100, height = 800 } = {}) {
  const chromium = findChromium();
  if (!chromium) throw new Error('chromium is not installed (make deps installs it), or set CHROMIUM');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quor2d-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--hide-scrollbars', '--mute-audio',
    `--user-data-dir=${profile}`, '--remote-debugging-port=0', `--window-size=${width},${height}`, 'about:blank'];
  // Chromium refuses to run as root without it; the project's users are not root.
  if (process.getuid?.() === 0) args.unshift('--no-sandbox');
  const proc = spawn(chromium, args, { stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  const endpoint = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`chromium did not start:\n${log.slice(-2000)}`)), 60000);
    proc.stderr.on('data', (d) => {
      log += d;
      const m = /DevTools listening on (ws:\/\/\S+)/.exec(log);
      if (m) { clearTimeout(timer); resolve(m[1]); }
    });
    proc.on('exit', (code) => { clearTimeout(timer); reject(new Error(`chromium exited (${code}):\n${log.slice(-2000)}`)); });
  });
  const port = new URL(endpoint).port;
  const targets = await new Promise((resolve, reject) => {
    http.get(`http://127.0.0.1:${port}/json/list`, (res) => {
      let body = '';
      res.on('data', (d) => { body += d; });
      res.on('end', () => resolve(JSON.parse(body)));
    }).on('error', reject);
  });
  const page = targets.find((t) => t.type === 'page');
  if (!page) throw new Error('chromium opened no page');
  const ws = await connect(page.webSocketDebuggerUrl);
  let next = 1;
  const waiting = new Map();
  const handlers = new Map();
  ws.onMessage((text) => {
    const msg = JSON.parse(text);
    if (msg.id !== undefined && waiting.has(msg.id)) {
      const { resolve, reject } = waiting.get(msg.id);
      waiting.delete(msg.id);
      if (msg.error) reject(new Error(`${msg.error.message} (${msg.error.code})`));
      else resolve(msg.result);
    } else if (msg.method) {
      for (const h of handlers.get(msg.method) || []) h(msg.params);
    }
  });
  return {
    send(method, params = {}) {
      const id = next++;
      ws.send(JSON.stringify({ id, method, params }));
      return new Promise((resolve, reject) => waiting.set(id, { resolve, reject }));
    },
    on(event, f) {
      if (!handlers.has(event)) handlers.set(event, []);
      handlers.get(event).push(f);
    },
    async close() {
      ws.close();
      proc.kill('SIGTERM');
      await new Promise((r) => { if (proc.exitCode !== null) r(); else proc.on('exit', r); });
      // Chromium's helper processes may still be writing to the profile.
      try {
        fs.rmSync(profile, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
      } catch { /* a temporary folder left behind */ }
    },
  };
}
