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
--make-valid, refused by quor2d, a fault of quor2d itself, or more time
than --feature-timeout allows) is reported and skipped; the others are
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

# Worker processes by default: the cores this process may use, at most 4.
try:
    DEFAULT_JOBS = max(1, min(4, len(os.sched_getaffinity(0))))
except AttributeError:
    DEFAULT_JOBS = max(1, min(4, os.cpu_count() or 1))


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


def timeout_ok(seconds):
    """Whether seconds is a feature time limit quor2d-batch takes: > 0
    (infinity: no limit), or None."""
    return seconds is None or seconds > 0


class Settings:
    """What every feature is decomposed with (picklable, for Dask workers).
    feature_timeout: seconds a feature may take (all its parts together),
    or None."""

    def __init__(self, tau=0.05, iterate=True, make_valid=False, keep_holes=True, feature_timeout=None):
        self.tau = float(tau)
        self.iterate = bool(iterate)
        self.make_valid = bool(make_valid)
        self.keep_holes = bool(keep_holes)
        self.feature_timeout = None if feature_timeout is None else float(feature_timeout)


# A part that GEOS's repair leaves beside the others with at most this share
# of the feature's area is a sliver: dropped with a warning when quor2d
# refuses it, instead of skipping the whole feature.
SLIVER_SHARE = 1e-9


def _polygon_parts(geom, settings):
    """(Polygons to decompose of one geometry, whether it was repaired, notes),
    or raise ValueError with the reason the feature is skipped."""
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
    notes = []
    repaired = False
    if not geom.is_valid:
        if not settings.make_valid:
            raise ValueError("invalid geometry: %s (use --make-valid to repair it)" % explain_validity(geom))
        from shapely.validation import make_valid

        geom = make_valid(geom)
        repaired = True
    parts, stack, others = [], [geom], 0
    while stack:
        g = stack.pop(0)
        if g.geom_type == "Polygon":
            if not g.is_empty and g.area > 0:
                parts.append(g)
        elif g.geom_type in ("MultiPolygon", "GeometryCollection"):
            stack[:0] = list(g.geoms)
        elif not g.is_empty:
            others += 1
    if others and repaired:
        notes.append("the repair left %d lines or points beside the polygons; they are dropped" % others)
    if not parts:
        raise ValueError("no polygon with area left after the repair")
    return parts, repaired, notes


def decompose_feature(geom, settings):
    """Decomposes one feature's geometry: a list of (part, piece, concavity,
    Polygon) and the warnings, or raises ValueError with the reason the
    feature is skipped (an error of any part skips the whole feature, but a
    sliver part that the repair made and quor2d refuses is dropped with a
    warning)."""
    import quor2d

    out, notes = [], []
    limit = getattr(settings, "feature_timeout", None)
    start = time.monotonic()
    parts, repaired, notes = _polygon_parts(geom, settings)
    total = sum(p.area for p in parts)
    for k, part in enumerate(parts):
        where = "" if len(parts) == 1 else "part %d: " % k
        timeout = None
        if limit is not None and math.isfinite(limit):
            # The feature's parts share its time.
            timeout = limit - (time.monotonic() - start)
            if timeout <= 0:
                raise ValueError("%stook longer than the feature time limit of %g s" % (where, limit))
        try:
            result = quor2d.decompose(part, tau=settings.tau, iterate=settings.iterate,
                                      keep_holes=settings.keep_holes, timeout=timeout)
        except quor2d.Cancelled:
            raise ValueError("%stook longer than the feature time limit of %g s" % (where, limit)) from None
        except quor2d.InternalError as e:
            raise ValueError("%sinternal error of quor2d: %s" % (where, " ".join(str(e).split()))) from None
        except (ValueError, RuntimeError) as e:
            if repaired and len(parts) > 1 and part.area <= SLIVER_SHARE * total:
                notes.append("%sa sliver of area %.3g left by the repair is dropped (%s)"
                             % (where, part.area, " ".join(str(e).split())))
                continue
            raise ValueError(where + " ".join(str(e).split())) from None
        counts = {}
        for piece, concavity in zip(result.pieces, result.concavities):
            i = counts.get(k, 0)
            counts[k] = i + 1
            out.append((k, i, float(concavity), piece))
        notes += result.warnings
    return out, notes


def process_one(index, geom, settings):
    """(index, pieces or None, skip reason or None, warnings) of one feature."""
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
    """process_one over a list of (index, WKB or None); what a worker process
    or a Dask task runs. Geometry goes in as WKB and the pieces come back as
    GeoJSON-like mappings, ready to be written: both exact and cheap to move
    between processes, and the work per piece is done in the worker."""
    from shapely import wkb
    from shapely.geometry import mapping

    _quiet()
    out = []
    for index, data in chunk:
        geom = wkb.loads(data) if data is not None else None
        index, pieces, reason, notes = process_one(index, geom, settings)
        if pieces is not None:
            pieces = [(part, i, c, mapping(piece)) for part, i, c, piece in pieces]
        out.append((index, pieces, reason, notes))
    return out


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


class Source:
    """The features of an input file, read one at a time (the file stays open
    while they are read). meta: the schema's properties and the CRS;
    warnings: what the user should know about the input as a whole."""

    def __init__(self, path, layer=None, where=None):
        import fiona

        if not os.path.exists(path) and "://" not in path:
            raise UsageError("%s: no such file" % path)
        self.path = path
        self.warnings = []
        try:
            kwargs = {} if layer is None else {"layer": layer}
            self._src = fiona.open(path, **kwargs)
            self.meta = {"properties": dict(self._src.schema["properties"]), "crs_wkt": self._src.crs_wkt}
            self._iter = self._src.filter(where=where) if where else iter(self._src)
            self.total = None if where else len(self._src)
        except Exception as e:  # fiona's errors (DriverError, bad layer, bad where) share no base class
            raise UsageError("cannot read %s: %s" % (path, " ".join(str(e).split()))) from None
        root, ext = os.path.splitext(path)
        if ext.lower() == ".shp" and not any(os.path.exists(root + e) for e in (".dbf", ".DBF")):
            self.warnings.append("%s has no .dbf beside it: its features are read without attributes" % path)
        self.geographic = _is_geographic(self.meta["crs_wkt"])
        if self.geographic:
            self.warnings.append("the CRS of %s is geographic: pieces and concavities are computed in degrees "
                                 "(reproject to a projected CRS for shapes in metres)" % path)
        self.z_dropped = 0
        self.antimeridian = []

    def read_all(self):
        """Reads every feature now (and closes the file)."""
        features = list(self._features())
        self._src.close()
        self._features = lambda: iter(features)

    def __iter__(self):
        return self._features()

    def _features(self):
        """(index, shapely geometry or None, properties dict) per feature."""
        from shapely.geometry import shape

        try:
            for index, feat in enumerate(self._iter):
                g = feat["geometry"]
                geom = shape(g) if g is not None else None
                if geom is not None and geom.has_z:
                    self.z_dropped += 1
                if self.geographic and geom is not None and _crosses_antimeridian(geom):
                    self.antimeridian.append(index)
                yield index, geom, dict(feat["properties"] or {})
        except UsageError:
            raise
        except Exception as e:
            raise UsageError("cannot read %s: %s" % (self.path, " ".join(str(e).split()))) from None

    def late_warnings(self):
        """Warnings found while reading the features."""
        out = []
        if self.z_dropped:
            out.append("%d features have Z coordinates: they are dropped, the pieces are 2D" % self.z_dropped)
        if self.antimeridian:
            shown = ", ".join(str(i) for i in self.antimeridian[:10]) + (", ..." if len(self.antimeridian) > 10 else "")
            out.append("%d features have a ring crossing the antimeridian (a jump of more than 180 degrees in "
                       "longitude), decomposed as a shape spanning the globe: feature %s"
                       % (len(self.antimeridian), shown))
        return out

    def close(self):
        self._src.close()


def _is_geographic(crs_wkt):
    """Whether a CRS (as WKT) is geographic: coordinates in degrees."""
    if not crs_wkt or "Undefined geographic SRS" in crs_wkt:  # a GeoPackage without a CRS
        return False
    head = crs_wkt.lstrip().split("[", 1)[0].strip().upper()
    return head in ("GEOGCS", "GEOGCRS", "GEODCRS", "GEOGRAPHICCRS")


def _crosses_antimeridian(geom):
    """Whether a ring has an edge whose longitudes differ by more than 180
    degrees: one that crosses the antimeridian, drawn the long way round."""
    for polygon in getattr(geom, "geoms", [geom]):
        if polygon.geom_type != "Polygon" or polygon.is_empty:
            continue
        for ring in [polygon.exterior] + list(polygon.interiors):
            xs = [c[0] for c in ring.coords]
            if any(abs(b - a) > 180 for a, b in zip(xs, xs[1:])):
                return True
    return False


def read_features(path, layer=None, where=None):
    """(features, meta): every feature as (shapely geometry or None,
    properties dict); meta holds the schema's properties and the CRS."""
    src = Source(path, layer, where)
    try:
        features = [(geom, props) for _i, geom, props in src]
    finally:
        src.close()
    return features, src.meta


class PieceWriter:
    """Writes pieces as they come, so that the output is complete or absent:
    into a file beside the output that replaces it only once every piece is
    written and read back (a GeoPackage that exists already gets the layer
    written into it, and the layer is removed again on failure)."""

    def __init__(self, path, driver, meta, layer=None):
        import fiona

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
        kwargs = {"driver": driver, "schema": {"geometry": "Polygon", "properties": props}}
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
        folder = os.path.dirname(os.path.abspath(path))
        if not os.path.isdir(folder):
            raise UsageError("cannot write %s: the folder %s does not exist" % (path, folder))
        if not os.access(folder, os.W_OK | os.X_OK):
            raise UsageError("cannot write %s: the folder %s is not writable" % (path, folder))
        self.path, self.driver, self.count = path, driver, 0
        self.in_place = driver == "GPKG" and os.path.exists(path)
        if self.in_place:
            self.target = path
            self.layer = layer if layer is not None else os.path.splitext(os.path.basename(path))[0]
            kwargs["layer"] = self.layer
        else:
            # A folder of its own beside the output, so that the files keep
            # the output's name (and the layer its name after it).
            self.partial = os.path.join(folder, ".q2d-partial-%d-%s" % (os.getpid(), os.path.basename(path)))
            os.mkdir(self.partial)
            self.target = os.path.join(self.partial, os.path.basename(path))
            self.layer = layer
        try:
            self._dst = fiona.open(self.target, "w", **kwargs)
        except Exception as e:
            self._cleanup()
            raise UsageError("cannot write %s: %s" % (path, " ".join(str(e).split()))) from None

    def write(self, rows):
        """rows: (geometry mapping, properties) of pieces, in output order."""
        self._dst.writerecords([{"type": "Feature", "geometry": g, "properties": p} for g, p in rows])
        self.count += len(rows)

    def commit(self):
        """Closes the file, checks that every piece reads back, and puts it in
        place; raises OSError when the file is short (a full disk)."""
        import fiona

        self._dst.close()
        try:
            kwargs = {} if self.layer is None else {"layer": self.layer}
            with fiona.open(self.target, **kwargs) as back:
                found = len(back)
        except Exception as e:
            raise OSError("the written file does not read back (%s); is the disk full?"
                          % " ".join(str(e).split())) from None
        if found != self.count:
            raise OSError("only %d of %d pieces were written; is the disk full?" % (found, self.count))
        if self.in_place:
            return
        folder = os.path.dirname(os.path.abspath(self.path))
        # The output replaces the files of the same name (OGR drivers other
        # than GeoPackage refuse to overwrite).
        for name in os.listdir(self.partial):
            final = os.path.join(folder, name)
            if os.path.isdir(final):
                raise OSError("cannot replace the folder %s" % final)
            os.replace(os.path.join(self.partial, name), final)
        os.rmdir(self.partial)

    def abort(self):
        try:
            self._dst.close()
        except Exception:
            pass
        self._cleanup()

    def _cleanup(self):
        if getattr(self, "in_place", False):
            import fiona

            try:
                if self.layer in fiona.listlayers(self.target):
                    fiona.remove(self.target, layer=self.layer)
            except Exception:
                pass
            return
        import shutil

        if getattr(self, "partial", None):
            shutil.rmtree(self.partial, ignore_errors=True)


def write_pieces(path, driver, meta, features, results, layer=None):
    """Writes the pieces in feature order. results: per feature index, the
    list from decompose_feature (or None for a skipped feature)."""
    from shapely.geometry import mapping

    writer = PieceWriter(path, driver, meta, layer)
    try:
        for index, (_geom, attrs) in enumerate(features):
            writer.write(_rows(index, attrs, results[index] or [], mapping))
        writer.commit()
    except BaseException:
        writer.abort()
        raise
    return writer.count


def _rows(index, attrs, pieces, mapping):
    rows = []
    for part, i, concavity, piece in pieces:
        row = dict(attrs)
        row.update({"q2d_feat": index, "q2d_part": part, "q2d_piece": i, "q2d_concav": concavity})
        rows.append((mapping(piece), row))
    return rows


class Summary:
    def __init__(self, features=0, start=None):
        self.features = features
        self.polygons = 0
        self.pieces = 0
        self.warnings = 0
        self.skipped = []  # (index, reason)
        self.start = time.time() if start is None else start

    def add(self, index, pieces, reason, notes):
        self.features += 1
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


# Features per chunk: what is read, decomposed and written at a time.
CHUNK = 64


def _chunks(source, size):
    """Lists of (index, geometry, properties) of `size` features."""
    chunk = []
    for item in source:
        chunk.append(item)
        if len(chunk) == size:
            yield chunk
            chunk = []
    if chunk:
        yield chunk


class LocalRunner:
    """Decomposes chunks in this process (jobs 1) or in `jobs` worker
    processes: each chunk's features go to a worker as WKB and come back as
    WKB, so that the work per feature (shapely in and out, the decomposition)
    runs on every core at once."""

    def __init__(self, settings, jobs):
        self.settings = settings
        self.pool = None
        if jobs > 1:
            import multiprocessing
            from concurrent.futures import ProcessPoolExecutor

            self.pool = ProcessPoolExecutor(max_workers=jobs, mp_context=multiprocessing.get_context("fork"),
                                            initializer=_worker_start)
        self.in_flight = 2 * max(1, jobs)

    def submit(self, payload):
        if self.pool is None:
            return _Done(_process_chunk(payload, self.settings))
        return self.pool.submit(_process_chunk, payload, self.settings)

    def result(self, future):
        from concurrent.futures.process import BrokenProcessPool

        try:
            return future.result()
        except BrokenProcessPool:
            raise UsageError("a worker process ended abruptly (out of memory, or killed); "
                             "no output is written") from None

    def close(self, abandon=False):
        """Ends the workers: once they are idle; when the run is abandoned
        (Ctrl-C), at once, without waiting for the calls they are running."""
        if self.pool is None:
            return
        if abandon:
            # The executor has no public way to stop a running task; its
            # worker processes are ended directly (they ignore SIGINT).
            for proc in list((getattr(self.pool, "_processes", None) or {}).values()):
                try:
                    proc.terminate()
                except Exception:
                    pass
            self.pool.shutdown(wait=False, cancel_futures=True)
        else:
            self.pool.shutdown(cancel_futures=True)


def _worker_start():
    """A worker leaves Ctrl-C to the main process, which stops the run."""
    import signal

    signal.signal(signal.SIGINT, signal.SIG_IGN)


class _Done:
    def __init__(self, value):
        self.value = value

    def result(self):
        return self.value


# Seconds a Dask run waits for a worker before it gives up.
DASK_WAIT = 60


class DaskError(UsageError):
    """The Dask cluster cannot run the work."""


class DaskRunner:
    """Decomposes chunks as tasks on a Dask cluster. Fails with DaskError when
    no worker joins or all leave for `wait` seconds, or when the workers
    cannot import quor2d."""

    def __init__(self, settings, client, wait=DASK_WAIT):
        self.settings, self.client, self.wait = settings, client, wait
        self._wait_for_workers()
        # A few tasks ahead per worker, as the local pool keeps.
        self.in_flight = 4 * max(1, len(client.scheduler_info().get("workers", {})))

    def _wait_for_workers(self):
        try:
            self.client.wait_for_workers(1, timeout=self.wait)
        except Exception:
            raise DaskError("no Dask worker joined the scheduler %s within %g s"
                            % (self.client.scheduler.address, self.wait)) from None

    def submit(self, payload):
        return self.client.submit(_process_chunk, payload, settings=self.settings, pure=False)

    def result(self, future):
        from distributed import TimeoutError as DaskTimeout

        while True:
            try:
                return future.result(timeout=self.wait)
            except (DaskTimeout, TimeoutError):
                if not self.client.scheduler_info().get("workers"):
                    raise DaskError("every Dask worker left the scheduler %s and none came back within %g s"
                                    % (self.client.scheduler.address, self.wait)) from None
            except ImportError as e:
                raise DaskError("the Dask workers cannot import quor2d (%s); make it importable on every worker "
                                "(PYTHONPATH, or quor2d installed in the same prefix)" % e) from None

    def close(self, abandon=False):
        pass


def run_stream(source, writer, runner, summary, progress=False, chunk=CHUNK):
    """Reads, decomposes and writes chunk by chunk, in feature order, with at
    most runner.in_flight chunks held at once."""
    from collections import deque

    bar = _progress(source.total, progress)
    pending = deque()

    def drain_one():
        chunk_items, future = pending.popleft()
        results = runner.result(future)
        rows = []
        for (index, _geom, props), (_index, pieces, reason, notes) in zip(chunk_items, results):
            summary.add(index, pieces, reason, notes)
            rows += _rows(index, props, pieces or [], lambda m: m)
        writer.write(rows)
        if bar is not None:
            bar.update(len(chunk_items))

    try:
        for items in _chunks(source, chunk):
            payload = [(index, geom.wkb if geom is not None else None) for index, geom, _p in items]
            # Only the properties stay here; the geometry travels as WKB.
            pending.append(([(index, None, props) for index, _g, props in items], runner.submit(payload)))
            while len(pending) >= runner.in_flight:
                drain_one()
        while pending:
            drain_one()
    finally:
        if bar is not None:
            bar.close()


def run_local(features, settings, jobs, progress=False):
    """Decomposes every feature (a list of (geometry, properties)) on `jobs`
    worker processes. Returns the process_one results in feature order."""
    runner = LocalRunner(settings, jobs)
    try:
        out = _run_list(features, runner)
    except KeyboardInterrupt:
        runner.close(abandon=True)
        raise
    except BaseException:
        runner.close()
        raise
    runner.close()
    return out


def run_dask(features, settings, client, progress=False, partition=DASK_PARTITION):
    """Decomposes every feature on a Dask cluster: partitions of `partition`
    features, one task each. Returns the results in feature order."""
    return _run_list(features, DaskRunner(settings, client), partition)


def _run_list(features, runner, size=CHUNK):
    from shapely import wkb
    from shapely.geometry import shape

    items = [(i, geom.wkb if geom is not None else None) for i, (geom, _props) in enumerate(features)]
    futures = [runner.submit(items[k:k + size]) for k in range(0, len(items), size)]
    out = []
    for fut in futures:
        for index, pieces, reason, notes in runner.result(fut):
            if pieces is not None:
                pieces = [(part, i, c, shape(piece)) for part, i, c, piece in pieces]
            out.append((index, pieces, reason, notes))
    return out


def _run(input, output, fmt, layer, where, out_layer, settings, make_runner, progress, stream, chunk=None):
    """The whole run: checks, then read, decompose and write in chunks.
    Returns the Summary; raises UsageError (status 2) for bad usage, an
    unreadable input or an output that cannot be written (then no output is
    left)."""
    start = time.time()
    driver = _driver_for(output, fmt)
    check_not_input(input, output, driver, layer, out_layer)
    source = Source(input, layer, where)
    try:
        if os.path.exists(output) and os.path.samefile(input, output):
            # Another layer of the same GeoPackage: read it whole before
            # writing, since one file cannot be read and written at once.
            source.read_all()
        for text in source.warnings:
            stream.write("warning: %s\n" % text)
        writer = PieceWriter(output, driver, source.meta, out_layer)
        summary = Summary(0, start)
        runner = None
        abandoned = False
        try:
            runner = make_runner()
            run_stream(source, writer, runner, summary, progress, chunk or CHUNK)
            writer.commit()
        except BaseException as e:
            # Ctrl-C: the workers are ended without finishing their calls.
            abandoned = isinstance(e, KeyboardInterrupt)
            writer.abort()
            if isinstance(e, UsageError):
                raise
            if isinstance(e, Exception) and not isinstance(e, (MemoryError,)):
                raise UsageError("cannot write %s: %s" % (output, " ".join(str(e).split()))) from None
            raise
        finally:
            if runner is not None:
                runner.close(abandon=abandoned)
    finally:
        source.close()
    for text in source.late_warnings():
        stream.write("warning: %s\n" % text)
    stream.write(summary.text())
    return summary


def decompose_dask(input, output, client=None, address=None, tau=0.05, iterate=True, make_valid=False,
                   layer=None, where=None, fmt=None, out_layer=None, partition=DASK_PARTITION, keep_holes=True,
                   wait=DASK_WAIT, feature_timeout=None):
    """Decomposes every polygon of `input` on a Dask cluster and writes the
    pieces to `output` (same output as quor2d-batch run locally). Give a
    distributed.Client, or the scheduler's address. The workers must be able
    to import quor2d. feature_timeout: seconds a feature may take, or None.
    Returns the Summary (.features, .polygons, .pieces, .skipped as (feature
    index, reason)); raises UsageError when the work cannot run (no worker
    within `wait` seconds, workers without quor2d)."""
    from distributed import Client

    if not tau_ok(float(tau)):
        raise UsageError("tau must be a finite number >= 0")
    if not timeout_ok(None if feature_timeout is None else float(feature_timeout)):
        raise UsageError("feature_timeout must be a number of seconds > 0, or None")
    settings = Settings(tau, iterate, make_valid, keep_holes, feature_timeout)
    own = client is None
    if own:
        if address is None:
            raise UsageError("decompose_dask needs a client or a scheduler address")
        client = Client(address, timeout=wait)
    try:
        return _run(input, output, fmt, layer, where, out_layer, settings,
                    lambda: DaskRunner(settings, client, wait=wait), False, sys.stderr, partition)
    finally:
        if own:
            client.close()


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
    p.add_argument("--jobs", type=int, default=DEFAULT_JOBS, metavar="N",
                   help="worker processes decomposing at once (default: %d, or fewer cores)" % DEFAULT_JOBS)
    p.add_argument("--fill-small-holes", action="store_true",
                   help="keep the command line's form: holes too small for tau are filled by the pieces "
                        "(by default they are cut out, so that the pieces tile every feature with its holes)")
    p.add_argument("--feature-timeout", type=float, metavar="SECONDS",
                   help="skip (and report) a feature that takes longer than SECONDS to decompose, "
                        "all its parts together (default: no limit)")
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
    if not timeout_ok(args.feature_timeout):
        sys.stderr.write("error: --feature-timeout must be a number of seconds > 0\n")
        return 2
    settings = Settings(args.tau, not args.cut_once, args.make_valid, not args.fill_small_holes,
                        args.feature_timeout)
    clients = []

    def runner():
        if args.dask:
            from distributed import Client

            try:
                client = Client(args.dask, timeout=DASK_WAIT)
            except Exception as e:
                raise DaskError("cannot reach the Dask scheduler %s: %s" % (args.dask, " ".join(str(e).split())))
            clients.append(client)
            return DaskRunner(settings, client)
        return LocalRunner(settings, min(args.jobs, 256))

    try:
        summary = _run(args.input, args.output, args.format, args.layer, args.where, args.out_layer, settings,
                       runner, sys.stderr.isatty(), sys.stderr)
    except UsageError as e:
        sys.stderr.write("error: %s\n" % e)
        return 2
    except OSError as e:
        sys.stderr.write("error: %s\n" % e)
        return 2
    except KeyboardInterrupt:
        sys.stderr.write("error: interrupted; no output is written\n")
        if argv is None:
            # Run as the program: the workers are ended and the partial output
            # is removed. Leave at once instead of waiting in the exit handlers
            # for the pool's threads, which a worker ended in the middle of
            # sending a result could keep waiting for the rest of it.
            for c in clients:
                c.close()
            sys.stdout.flush()
            sys.stderr.flush()
            os._exit(130)
        return 130
    finally:
        for c in clients:
            c.close()
    return 1 if summary.skipped else 0


if __name__ == "__main__":
    sys.exit(main())
