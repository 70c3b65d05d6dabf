// The .poly text format: after optional "#" comment lines, the number of
// rings, then per ring its vertex count N, a type word (containing "out"
// for the outer ring, anything else for a hole), N coordinate pairs and N
// vertex indices (1 to N) giving the order in which the ring visits them.

/**
 * The rings of a .poly text, outer ring first, as [[[x, y], ...], ...].
 * Throws an Error naming the first thing that is wrong.
 */
export function parsePoly(text) {
  if (typeof text !== 'string') throw new TypeError('parsePoly takes the text of a .poly file');
  let body = text;
  // Comment lines come only before the ring count.
  for (;;) {
    const m = /^\s*#[^\n]*(\n|$)/.exec(body);
    if (!m) break;
    body = body.slice(m[0].length);
  }
  const tokens = body.split(/\s+/).filter((t) => t.length > 0);
  let at = 0;
  const next = (what) => {
    if (at >= tokens.length) throw new Error(`.poly: the text ends where ${what} should be`);
    return tokens[at++];
  };
  const integer = (what) => {
    const t = next(what);
    if (!/^[+]?\d+$/.test(t)) throw new Error(`.poly: ${what} is "${t}", not a whole number`);
    return Number(t);
  };
  const count = integer('the ring count');
  let outer = null;
  const holes = [];
  for (let k = 1; k <= count; ++k) {
    const n = integer(`the vertex count of ring ${k}`);
    const type = next(`the type of ring ${k}`);
    const pts = [];
    for (let i = 1; i <= n; ++i) {
      const x = Number(next(`x of vertex ${i} of ring ${k}`));
      const y = Number(next(`y of vertex ${i} of ring ${k}`));
      if (!Number.isFinite(x) || !Number.isFinite(y)) throw new Error(`.poly: vertex ${i} of ring ${k} is not a pair of numbers`);
      pts.push([x, y]);
    }
    const ring = [];
    for (let i = 1; i <= n; ++i) {
      const idx = integer(`vertex index ${i} of ring ${k}`);
      if (idx < 1 || idx > n) throw new Error(`.poly: vertex index ${idx} of ring ${k} is not between 1 and ${n}`);
      ring.push(pts[idx - 1]);
    }
    if (outer === null && type.includes('out')) outer = ring;
    else holes.push(ring);
  }
  if (at < tokens.length) throw new Error(`.poly: unexpected "${tokens[at]}" after ring ${count}`);
  if (outer === null) throw new Error('.poly: no ring of type "out"');
  return [outer, ...holes];
}
