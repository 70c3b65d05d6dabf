// Compiled (not run) by the package tests with tsc --strict: the declarations
// in index.d.ts must accept the documented calls and give the documented types.
import { init, decompose, InvalidInputError, Quor2dWorker, parsePoly, Rings, GeoJSONPolygon, RingsDecomposition } from '../../index.js';
async function main() {
  await init();
  const pieces: Rings[] = decompose([[0, 0], [4, 0], [4, 3], [2, 1], [0, 3]]);
  const g: GeoJSONPolygon[] = decompose({ type: 'Polygon', coordinates: [[[0, 0], [4, 0], [0, 3], [0, 0]]] });
  const full = decompose(parsePoly('1 3 out 0 0 1 0 0 1 1 2 3'), { cuts: true, tau: 0.1 });
  const w = new Quor2dWorker();
  const { result, ms } = await w.decompose(pieces[0], { skeleton: true });
  try { decompose([]); } catch (e) { if (e instanceof InvalidInputError) console.log(e.message); }
  console.log(g.length, full, result, ms);
}
main();
