// Type declarations of the quor2d package (index.js).

/** A point [x, y] (a GeoJSON position may carry more numbers; they are ignored). */
export type Point = [number, number] | number[];
/** A closed ring: the last point connects to the first (not repeated). */
export type Ring = Point[];
/** The outer ring first, then its holes. */
export type Rings = Ring[];

export interface GeoJSONPolygon {
  type: 'Polygon';
  coordinates: Point[][];
}
export interface GeoJSONMultiPolygon {
  type: 'MultiPolygon';
  coordinates: Point[][][];
}
export interface GeoJSONLineString {
  type: 'LineString';
  coordinates: Point[];
}
export interface GeoJSONMultiLineString {
  type: 'MultiLineString';
  coordinates: Point[][];
}
export interface GeoJSONFeature<G> {
  type: 'Feature';
  geometry: G;
  properties?: Record<string, unknown> | null;
}

export type PolygonInput =
  | Ring
  | Rings
  | GeoJSONPolygon
  | GeoJSONMultiPolygon
  | GeoJSONFeature<GeoJSONPolygon | GeoJSONMultiPolygon>;

export interface DecomposeOptions {
  /** Tolerable concavity relative to the outer ring's radius (the command line's -tau); default 0.05. */
  tau?: number;
  /** true (default): cut until every piece is within tau; false: cut once (-ite). */
  iterate?: boolean;
  /** Return a full Decomposition with the cuts. */
  cuts?: boolean;
  /** Build a skeleton per piece and return a full Decomposition. */
  skeleton?: boolean;
  /** false (default): holes too small for tau are filled (filledHoles names them); true: cut out of the pieces again. */
  keepHoles?: boolean;
  /** The form of the pieces: by default that of the input. */
  output?: 'rings' | 'geojson';
  /** Receives the run's warnings; by default console.warn. */
  onWarning?: (text: string) => void;
}

/** A vertex of the input: [ring, index], ring 0 the outer ring, ring k the k-th hole; [-1, -1] for an added vertex. */
export type VertexRef = [number, number];

export interface Decomposition<P, C, S> {
  pieces: P[];
  /** Per piece: its largest depth below its own convex hull, in the input's units. */
  concavities: number[];
  /** Every cut, in the order applied. */
  cuts: C[];
  /** The input vertices each cut joins. */
  cutVertices: [VertexRef, VertexRef][];
  /** Per piece: its skeleton (empty unless skeleton: true). */
  skeletons: S[];
  warnings: string[];
  /** The polygon of a MultiPolygon each piece comes from (all 0 for a Polygon). */
  parts: number[];
  /** The polygon of a MultiPolygon each cut comes from. */
  cutParts: number[];
  /** The holes the decomposition filled (too small for tau), as [part, ring] pairs, ring k the k-th hole. */
  filledHoles: [number, number][];
}

export type RingsDecomposition = Decomposition<Rings, [Point, Point], [Point, Point][]>;
export type GeoJSONDecomposition = Decomposition<GeoJSONPolygon, GeoJSONLineString, GeoJSONMultiLineString>;

/** Thrown for input that forms no polygon with holes or a tau out of range; the message is the command line's. */
export class InvalidInputError extends Error {
  name: 'InvalidInputError';
  /** The kind of problem, e.g. 'RingsCross' (the codes of the C++ library's InvalidInput). */
  code: string | null;
  /** The rings the message names: 0 the outer ring, k the k-th hole; ascending. */
  rings: number[];
  /** The point the message names, in the input's coordinates, or null. */
  where: Point | null;
  /** The polygon of a MultiPolygon the problem is in (0 otherwise). */
  part: number;
}

/** Loads the WebAssembly module; await it once before decompose(). */
export function init(options?: { wasm?: string | URL | ArrayBuffer | ArrayBufferView | WebAssembly.Module }): Promise<void>;
export function isReady(): boolean;

export function decompose(polygon: Ring | Rings, options?: DecomposeOptions & { cuts?: false; skeleton?: false; output?: 'rings' }): Rings[];
export function decompose(polygon: GeoJSONPolygon | GeoJSONMultiPolygon | GeoJSONFeature<GeoJSONPolygon | GeoJSONMultiPolygon>,
  options?: DecomposeOptions & { cuts?: false; skeleton?: false; output?: 'geojson' }): GeoJSONPolygon[];
export function decompose(polygon: PolygonInput, options: DecomposeOptions & ({ cuts: true } | { skeleton: true }) & { output?: 'rings' | 'geojson' }):
  RingsDecomposition | GeoJSONDecomposition;
export function decompose(polygon: PolygonInput, options?: DecomposeOptions):
  Rings[] | GeoJSONPolygon[] | RingsDecomposition | GeoJSONDecomposition;

/** The rings of a .poly text, outer ring first. */
export function parsePoly(text: string): Rings;

/** decompose() in a module Web Worker (browsers) or a worker_threads Worker (Node). */
export class Quor2dWorker {
  constructor(url?: string | URL);
  decompose(polygon: PolygonInput, options?: DecomposeOptions):
    Promise<{ result: ReturnType<typeof decompose>; ms: number }>;
  terminate(): void;
}
