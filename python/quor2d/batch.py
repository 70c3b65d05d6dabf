"""Decompose every polygon of a GIS file: quor2d-batch and decompose_dask().

    quor2d-batch countries.gpkg -o pieces.gpkg --jobs 4 --make-valid

Reads any vector format that GDAL/OGR reads (through fiona), decomposes
every Polygon and every part of every MultiPolygon, and writes the pieces as
features to any format OGR writes, in the input's coordinates and CRS. Each
piece keeps its source feature's attributes and gets four more:

    q2d_feat    index of the source feature in the input (0, 1, ...)
    q2d_part    index of the polygon within the feature (0 for a Polygon)
    q2d_piece   index of the piece within that polygon
    q2d_concav  the piece's largest concavity, in the input's units

(names of at most 10 characters, so that Shapefiles keep them). A feature
that cannot be decomposed (no geometry, not polygonal, invalid without
--make-valid, refused by quor2d) is reported and skipped; the others are
written all the same. Exit status: 0 when every feature was decomposed, 1
when any was skipped, 2 on bad usage or unreadable input.

The same work runs on a Dask cluster with --dask ADDRESS, or from Python
with decompose_dask(); the output is the same feature for feature.
"""
import argparse
import math
import os
import sys
import time
import warnings
from concurrent.futures import ThreadPoolExecutor

FIELDS = (("q2d_feat", "int"), ("q2d_part", "int"), ("q2d_piece", "int"), ("q2d_concav", "float"))

# Output drivers by file extension; --format names any other OGR driver.
DRIVERS = {
    ".geojson": "GeoJSON", ".json": "GeoJSON", ".gpkg": "GPKG", ".shp": "ESRI Shapefile",
    ".fgb": "FlatGeobuf", ".gml": "GML", ".kml": "KML", ".sqlite": "SQLite", ".csv": "CSV",
}

# Options for fiona.open when writing with these drivers (see write_pieces).
DRIVER_OPTIONS = {"ESRI Shapefile": {"encoding": "utf-8"}, "CSV": {"GEOMETRY": "AS_WKT"}}

# The GeoPackage feature id column when the input has an attribute "fid".
GPKG_FID = "q2d_fid"

# Features per task on a Dask cluster.
DASK_PARTITION = 64


class UsageError(Exception):
    """Bad usage or unreadable input: exit status 2."""


def tau_ok(tau):
    """Whether quor2d takes tau: finite and >= 0 also in single precision,
    in which it is kept (a larger value would refuse every feature)."""
    import struct

    try:
        single = struct.unpack("f", struct.pack("f", tau))[0]
    except OverflowError:
        return False
    return tau >= 0 and math.isfinite(single)


class Settings:
    """What every feature is decomposed with (picklable, for Dask workers)."""

    def __init__(self, tau=0.05, iterate=True, make_valid=False):
        self.tau = float(tau)
        self.iterate = bool(iterate)
        self.make_valid = bool(make_valid)


def _polygon_parts(geom, settings):
    """The Polygons to decompose of one geometry, or raise ValueError with the
    reason the feature is skipped."""
    from shapely.validation import explain_validity

    if geom is None or geom.is_empty:
        raise ValueError("empty geometry")
    if geom.geom_type not in ("Polygon", "MultiPolygon"):
        raise ValueError("geometry is a %s, not a Polygon or MultiPolygon" % geom.geom_type)
    # Checked first: GEOS's validity test and repair cannot handle them (the
    # repair prints its own message and gives nothing).
    for polygon in getattr(geom, "geoms", [geom]):
        for ring in [polygon.exterior] + list(polygon.interiors):
            for c in ring.coords:
                if not (math.isfinite(c[0]) and math.isfinite(c[1])):
                    raise ValueError("coordinate is not a finite number: %r, %r" % (c[0], c[1]))
    if not geom.is_valid:
        if not settings.make_valid:
            raise ValueError("invalid geometry: %s (use --make-valid to repair it)" % explain_validity(geom))
        from shapely.validation import make_valid

        geom = make_valid(geom)
    parts, stack = [], [geom]
    while stack:
        g = stack.pop(0)
        if g.geom_type == "Polygon":
            if not g.is_empty and g.area > 0:
                parts.append(g)
        elif g.geom_type in ("MultiPolygon", "GeometryCollection"):
            stack[:0] = list(g.geoms)
    if not parts:
        raise ValueError("no polygon with area left after the repair")
    return parts


def decompose_feature(geom, settings):
    """Decomposes one feature's geometry: a list of (part, piece, concavity,
    Polygon) and the warnings, or raises ValueError with the reason the
    feature is skipped (an error of any part skips the whole feature)."""
    import quor2d

    out, notes = [], []
    parts = _polygon_parts(geom, settings)
    for k, part in enumerate(parts):
        try:
            result = quor2d.decompose(part, tau=settings.tau, iterate=settings.iterate, cuts=True)
        except (ValueError, RuntimeError) as e:
            where = "" if len(parts) == 1 else "part %d: " % k
            raise ValueError(where + " ".join(str(e).split())) from None
        for i, (piece, concavity) in enumerate(zip(result.pieces, result.concavities)):
            out.append((k, i, float(concavity), piece))
        notes += result.warnings
    return out, notes


def _process(item, settings):
    """(index, pieces or None, skip reason or None, warnings) of one feature."""
    index, geom = item
    try:
        pieces, notes = decompose_feature(geom, settings)
        return index, pieces, None, notes
    except ValueError as e:
        return index, None, str(e), []
    except MemoryError:
        return index, None, "out of memory", []


def _quiet():
    """The run's warnings are counted in the summary, not printed one by one
    (catch_warnings would not do: it is not safe with threads)."""
    import quor2d

    warnings.simplefilter("ignore", quor2d.Quor2dWarning)


def _process_chunk(chunk, settings):
    """_process over a list of items; what a Dask task runs."""
    _quiet()
    return [_process(item, settings) for item in chunk]


def _driver_for(path, fmt):
    if fmt:
        return fmt
    ext = os.path.splitext(path)[1].lower()
    if ext not in DRIVERS:
        raise UsageError("cannot tell the output format from %r; name it with --format (e.g. GPKG, GeoJSON)" % path)
    return DRIVERS[ext]


def check_not_input(input, output, driver, layer=None, out_layer=None):
    """Raises UsageError when writing `output` would replace the features
    being read: the same file, and (for a GeoPackage, which keeps its other
    layers) the same layer."""
    try:
        same = os.path.exists(output) and os.path.samefile(input, output)
    except OSError:
        return
    if not same:
        return
    if driver == "GPKG":
        import fiona

        try:
            in_layer = layer if layer is not None else fiona.listlayers(input)[0]
        except Exception:  # unreadable input: read_features reports it
            return
        if out_layer is None:
            out_layer = os.path.splitext(os.path.basename(output))[0]
        if in_layer != out_layer:
            return
        raise UsageError("the output %s is the input, and its layer %r would be replaced by the pieces; "
                         "name another --out-layer or output file" % (output, in_layer))
    raise UsageError("the output %s is the input, which would be replaced by the pieces; "
                     "name another output file" % output)


def read_features(path, layer=None, where=None):
    """(features, meta): features as a list of (shapely geometry or None,
    properties dict); meta holds the schema's properties and the CRS."""
    import fiona
    from shapely.geometry import shape

    if not os.path.exists(path) and "://" not in path:
        raise UsageError("%s: no such file" % path)
    try:
        kwargs = {} if layer is None else {"layer": layer}
        with fiona.open(path, **kwargs) as src:
            meta = {"properties": dict(src.schema["properties"]), "crs_wkt": src.crs_wkt}
            iterator = src.filter(where=where) if where else iter(src)
            features = []
            for feat in iterator:
                g = feat["geometry"]
                geom = shape(g) if g is not None else None
                props = dict(feat["properties"] or {})
                features.append((geom, props))
    except UsageError:
        raise
    except Exception as e:  # fiona's errors (DriverError, bad layer, bad where) share no base class
        raise UsageError("cannot read %s: %s" % (path, " ".join(str(e).split()))) from None
    return features, meta


def write_pieces(path, driver, meta, features, results, layer=None):
    """Writes the pieces in feature order. results: per feature index, the
    list from decompose_feature (or None for a skipped feature)."""
    import fiona
    from shapely.geometry import mapping

    props = dict(meta["properties"])
    # Field names that differ only in case count as one name in most formats
    # (GeoPackage refuses the second, a Shapefile renames it); GeoJSON keeps both.
    fold = (lambda k: k) if driver == "GeoJSON" else str.lower
    taken = {fold(k): k for k in props}
    for name, kind in FIELDS:
        if name in taken:
            raise UsageError("the input already has an attribute %r; quor2d-batch adds one named %r"
                             % (taken[name], name))
        props[name] = kind
    schema = {"geometry": "Polygon", "properties": props}
    if os.path.exists(path) and driver != "GPKG":
        os.remove(path)  # OGR drivers other than GeoPackage refuse to overwrite
    kwargs = {"driver": driver, "schema": schema}
    if meta.get("crs_wkt"):
        kwargs["crs_wkt"] = meta["crs_wkt"]
    if layer is not None:
        kwargs["layer"] = layer
    # Driver options without which a driver loses or refuses the data: a
    # Shapefile's text is Latin-1 by default (other letters become "?"), and
    # CSV writes no geometry at all unless asked to write it as WKT.
    kwargs.update(DRIVER_OPTIONS.get(driver, {}))
    if driver == "GPKG" and "fid" in taken:
        # A GeoPackage keeps its feature ids in a column "fid" unless told
        # otherwise; the input's own "fid" (the pieces of a feature share
        # it, and it need not be an integer) stays an attribute.
        if GPKG_FID in taken:
            raise UsageError("the input has attributes %r and %r; a GeoPackage needs a column of its own "
                             "for feature ids" % (taken["fid"], taken[GPKG_FID]))
        kwargs["FID"] = GPKG_FID
    count = 0
    try:
        with fiona.open(path, "w", **kwargs) as dst:
            for index, (geom, attrs) in enumerate(features):
                pieces = results[index]
                if not pieces:
                    continue
                for part, i, concavity, piece in pieces:
                    row = dict(attrs)
                    row.update({"q2d_feat": index, "q2d_part": part, "q2d_piece": i, "q2d_concav": concavity})
                    dst.write({"type": "Feature", "geometry": mapping(piece), "properties": row})
                    count += 1
    except BaseException:
        # A file cut short is not left behind to be taken for the result
        # (a GeoPackage may hold other layers and is left as it is).
        if driver != "GPKG":
            root = os.path.splitext(path)[0]
            extra = [root + e for e in (".shx", ".dbf", ".prj", ".cpg")] if driver == "ESRI Shapefile" else []
            for name in [path] + extra:
                if os.path.exists(name):
                    os.remove(name)
        raise
    return count


class Summary:
    def __init__(self, features):
        self.features = features
        self.polygons = 0
        self.pieces = 0
        self.warnings = 0
        self.skipped = []  # (index, reason)
        self.start = time.time()

    def add(self, index, pieces, reason, notes):
        if reason is not None:
            self.skipped.append((index, reason))
            return
        self.polygons += len({part for part, _i, _c, _p in pieces})
        self.pieces += len(pieces)
        self.warnings += len(notes)

    def text(self):
        lines = ["%d features, %d polygons, %d pieces, %d skipped, %d warnings, %.2f s"
                 % (self.features, self.polygons, self.pieces, len(self.skipped), self.warnings,
                    time.time() - self.start)]
        for index, reason in sorted(self.skipped):
            lines.append("skipped feature %d: %s" % (index, reason))
        return "\n".join(lines) + "\n"


def _progress(total, enabled):
    if not enabled:
        return None
    try:
        from tqdm import tqdm
    except ImportError:
        return None
    return tqdm(total=total, unit="feature", file=sys.stderr)


def run_local(features, settings, jobs, progress=False):
    """Decomposes every feature on a pool of `jobs` threads (the C++ work
    runs without the GIL). Returns the list of _process results in feature
    order."""
    _quiet()
    items = [(i, geom) for i, (geom, _props) in enumerate(features)]
    bar = _progress(len(items), progress)
    out = [None] * len(items)
    try:
        with ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
            for res in pool.map(lambda it: _process(it, settings), items):
                out[res[0]] = res
                if bar is not None:
                    bar.update(1)
    finally:
        if bar is not None:
            bar.close()
    return out


def run_dask(features, settings, client, progress=False, partition=DASK_PARTITION):
    """Decomposes every feature on a Dask cluster: partitions of `partition`
    features, one task each. Returns the results in feature order."""
    from distributed import as_completed

    items = [(i, geom) for i, (geom, _props) in enumerate(features)]
    chunks = [items[k:k + partition] for k in range(0, len(items), partition)]
    futures = client.map(_process_chunk, chunks, settings=settings, pure=False)
    out = [None] * len(items)
    bar = _progress(len(items), progress)
    try:
        for fut in as_completed(futures):
            chunk = fut.result()
            for res in chunk:
                out[res[0]] = res
            if bar is not None:
                bar.update(len(chunk))
    finally:
        if bar is not None:
            bar.close()
    return out


def _finish(output, driver, meta, features, results, out_layer, quiet_stream):
    summary = Summary(len(features))
    per_feature = [None] * len(features)
    for index, pieces, reason, notes in results:
        summary.add(index, pieces, reason, notes)
        per_feature[index] = pieces
    try:
        write_pieces(output, driver, meta, features, per_feature, out_layer)
    except UsageError:
        raise
    except Exception as e:  # fiona and OGR errors share no base class
        raise UsageError("cannot write %s: %s" % (output, " ".join(str(e).split()))) from None
    quiet_stream.write(summary.text())
    return summary


def decompose_dask(input, output, client=None, address=None, tau=0.05, iterate=True, make_valid=False,
                   layer=None, where=None, fmt=None, out_layer=None, partition=DASK_PARTITION):
    """Decomposes every polygon of `input` on a Dask cluster and writes the
    pieces to `output` (same output as quor2d-batch run locally). Give a
    distributed.Client, or the scheduler's address. Returns the Summary
    (.features, .polygons, .pieces, .skipped as (feature index, reason))."""
    from distributed import Client

    if not tau_ok(float(tau)):
        raise UsageError("tau must be a finite number >= 0")
    settings = Settings(tau, iterate, make_valid)
    driver = _driver_for(output, fmt)
    check_not_input(input, output, driver, layer, out_layer)
    features, meta = read_features(input, layer, where)
    own = client is None
    if own:
        if address is None:
            raise UsageError("decompose_dask needs a client or a scheduler address")
        client = Client(address)
    try:
        results = run_dask(features, settings, client, partition=partition)
    finally:
        if own:
            client.close()
    return _finish(output, driver, meta, features, results, out_layer, sys.stderr)


def build_parser():
    p = argparse.ArgumentParser(
        prog="quor2d-batch",
        description="Decompose every polygon of a vector GIS file (any format GDAL/OGR reads) into nearly "
                    "convex pieces and write the pieces, with their source attributes, to a new file.",
        epilog="exit status: 0 every feature decomposed, 1 some skipped (the rest is written), 2 bad usage")
    p.add_argument("input", metavar="INPUT", help="input file (GeoJSON, GeoPackage, Shapefile, ...)")
    p.add_argument("-o", "--output", required=True, metavar="OUTPUT",
                   help="output file; its format follows the extension (.gpkg, .geojson, .shp, .fgb, ...)")
    p.add_argument("--format", metavar="DRIVER", help="OGR driver of the output (overrides the extension)")
    p.add_argument("--tau", type=float, default=0.05, help="tolerable concavity, relative to each polygon's "
                   "radius (default 0.05)")
    p.add_argument("--cut-once", action="store_true", help="cut every polygon once instead of iterating")
    p.add_argument("--jobs", type=int, default=os.cpu_count() or 1, metavar="N",
                   help="threads decomposing at once (default: every core)")
    p.add_argument("--make-valid", action="store_true",
                   help="repair invalid geometry with GEOS make_valid before decomposing "
                        "(without it an invalid feature is reported and skipped)")
    p.add_argument("--layer", help="input layer (default: the first)")
    p.add_argument("--out-layer", help="output layer name (formats with layers)")
    p.add_argument("--where", help="OGR SQL filter on the input's attributes, e.g. \"pop_est > 1e6\"")
    p.add_argument("--dask", metavar="ADDRESS", help="run on the Dask cluster whose scheduler is at ADDRESS "
                   "(e.g. tcp://10.0.0.5:8786)")
    return p


def main(argv=None):
    parser = build_parser()
    try:
        args = parser.parse_args(argv)
    except SystemExit as e:
        return 2 if e.code else 0
    if args.jobs < 1:
        sys.stderr.write("error: --jobs must be at least 1\n")
        return 2
    if not tau_ok(args.tau):
        sys.stderr.write("error: --tau must be a finite number >= 0\n")
        return 2
    settings = Settings(args.tau, not args.cut_once, args.make_valid)
    try:
        driver = _driver_for(args.output, args.format)
        check_not_input(args.input, args.output, driver, args.layer, args.out_layer)
        features, meta = read_features(args.input, args.layer, args.where)
        progress = sys.stderr.isatty()
        if args.dask:
            from distributed import Client

            with Client(args.dask) as client:
                results = run_dask(features, settings, client, progress)
        else:
            results = run_local(features, settings, args.jobs, progress)
        summary = _finish(args.output, driver, meta, features, results, args.out_layer, sys.stderr)
    except UsageError as e:
        sys.stderr.write("error: %s\n" % e)
        return 2
    except OSError as e:
        sys.stderr.write("error: %s\n" % e)
        return 2
    return 1 if summary.skipped else 0


if __name__ == "__main__":
    sys.exit(main())
