"""quor2d: cut a planar polygon with holes into nearly convex pieces.

    >>> from shapely.geometry import Polygon
    >>> import quor2d
    >>> frame = Polygon([(0, 0), (6, 0), (6, 6), (0, 6)],
    ...                 [[(2, 2), (2, 4), (4, 4), (4, 2)]])
    >>> pieces = quor2d.decompose(frame)
    >>> len(pieces), sum(p.area for p in pieces)
    (4, 32.0)

decompose takes a shapely Polygon or MultiPolygon, anything with
``__geo_interface__``, or a list or GeoSeries of them; decompose_frame
decomposes a whole GeoDataFrame. Every vertex of a piece is one of the
input's own vertices, bit for bit.

The work is done by the C++ library (quor2d::decompose) without holding
the GIL, so a thread pool decomposes many polygons on all cores at once::

    with concurrent.futures.ThreadPoolExecutor() as pool:
        results = list(pool.map(quor2d.decompose, polygons))

Every call owns all of its state; calls in several threads give exactly the
results they give one after the other.

A call can be given a time budget (decompose(..., timeout=2.0) raises
quor2d.Cancelled, a TimeoutError, once it runs out), and Ctrl-C stops a call
made on the main thread with KeyboardInterrupt. Bad input raises
quor2d.InvalidInput (a ValueError with the command line's message and the
fields code, rings, where and part). A fault of quor2d itself raises
quor2d.InternalError (a RuntimeError); the interpreter and later calls go on
as before.
"""
from dataclasses import dataclass, field
from typing import List, Tuple
import sys
import time
import warnings

import numpy as np
from shapely.geometry import LineString, MultiLineString, Polygon, shape
from shapely.geometry.base import BaseGeometry

from . import _quor2d

# The library's version (QUOR2D_VERSION in quor2d/quor2d.h).
__version__ = _quor2d.version

__all__ = ["decompose", "decompose_frame", "Decomposition", "Quor2dWarning", "InvalidInput", "InternalError",
           "Cancelled"]

# quor2d.InvalidInput (a ValueError): input that forms no polygon with holes,
# or an option out of range. str(err) is the command line's message; err.code
# names the kind of problem ('RingsCross', 'HoleOutside', ...: the codes of
# quor2d::InvalidInput), err.rings lists the rings it names (0 the outer
# ring, k the k-th hole, ascending), err.where is the point it names as
# (x, y) in the input's coordinates, or None, and err.part the polygon of a
# MultiPolygon it is about (0 for a Polygon).
InvalidInput = _quor2d.InvalidInput

# quor2d.InternalError (a RuntimeError): an internal invariant broke, a fault
# of quor2d and not of the input; the message is the command line's, for
# example 'Assertion failed: "other_v" in src/polygon, line 57'.
InternalError = _quor2d.InternalError
# quor2d.Cancelled (a TimeoutError): the call's timeout ran out.
Cancelled = _quor2d.Cancelled


class Quor2dWarning(UserWarning):
    """A warning of the decomposition (the input was repaired or a cut skipped)."""


@dataclass
class Decomposition:
    """What decompose() returns. It iterates, indexes and counts as its
    pieces (for p in result, result[0], len(result), list(result)).

    pieces        the pieces, shapely Polygons in the input's coordinates,
                  outer ring counter-clockwise and holes clockwise.
    concavities   how far each piece is from convex, in the input's units
                  (same order as pieces): the largest distance of a vertex
                  of its outer ring from its convex hull's boundary (0 for
                  a convex piece); a hole it keeps counts at least the mean
                  side of the hole's bounding box.
    cuts          every cut applied, in the order it was made, as a
                  two-point shapely LineString in the input's coordinates.
    cut_vertices  the two input vertices each cut joins, as
                  ((ring, index), (ring, index)): ring 0 is the outer ring,
                  ring k the k-th hole, index the vertex's position in that
                  ring as given; (-1, -1) for a vertex the decomposition
                  added where rings touch.
    skeletons     one shapely MultiLineString per piece (same order as
                  pieces): a small graph along the middle of the piece.
                  Empty geometries unless decompose(..., skeleton=True).
    warnings      the warnings of the run, one line each (also issued as
                  Quor2dWarning).
    parts         for a MultiPolygon: the index of the part each piece
                  comes from (same order as pieces); all 0 for a Polygon.
    cut_parts     the same for each cut (its cut_vertices name rings of
                  that part).
    filled_holes  the holes the decomposition filled (too small for tau),
                  as (part, ring number) pairs, ring k being the k-th hole;
                  with keep_holes=True they are cut out of the pieces again.
    """

    pieces: List[Polygon] = field(default_factory=list)
    concavities: List[float] = field(default_factory=list)
    cuts: List[LineString] = field(default_factory=list)
    cut_vertices: List[Tuple[Tuple[int, int], Tuple[int, int]]] = field(default_factory=list)
    skeletons: List[MultiLineString] = field(default_factory=list)
    warnings: List[str] = field(default_factory=list)
    parts: List[int] = field(default_factory=list)
    cut_parts: List[int] = field(default_factory=list)
    filled_holes: List[Tuple[int, int]] = field(default_factory=list)

    def __iter__(self):
        return iter(self.pieces)

    def __len__(self):
        return len(self.pieces)

    def __getitem__(self, index):
        return self.pieces[index]


def _ring_array(ring, what):
    """An (n, 2) float array of the points of `ring` (any sequence of (x, y))."""
    if isinstance(ring, np.ndarray) and np.iscomplexobj(ring):
        # numpy would drop the imaginary parts with no more than a warning
        # (a list of complex numbers fails to convert by itself).
        raise ValueError("%s must be a sequence of (x, y) points, not complex numbers" % what)
    try:
        a = np.asarray(ring, dtype=np.float64)
    except (TypeError, ValueError) as e:
        raise ValueError("%s must be a sequence of (x, y) points (%s)" % (what, e)) from None
    if a.size == 0:
        return np.empty((0, 2))
    if a.ndim != 2 or a.shape[1] != 2:
        raise ValueError("%s must be a sequence of (x, y) points, not an array of shape %s"
                         % (what, a.shape))
    return np.ascontiguousarray(a)


def _oriented_ring(ring, ccw):
    """The points of a shapely ring without the closing repeat, turned to run
    counter-clockwise (ccw) or clockwise, and whether it was turned.

    A turned ring keeps its first vertex: v0, v(n-1), ..., v1, the order in
    which quor2d itself turns a ring given the wrong way round."""
    a = np.asarray(ring.coords, dtype=np.float64)
    if a.size == 0:
        return np.empty((0, 2)), False
    a = a[:-1, :2]
    if len(a) >= 3 and ring.is_ccw != ccw:
        return np.ascontiguousarray(np.concatenate([a[:1], a[:0:-1]])), True
    return np.ascontiguousarray(a), False


def _geometry(obj):
    """obj as one shapely geometry when it is geometry (shapely, a GeoJSON-like
    mapping or anything with __geo_interface__), else None."""
    if isinstance(obj, BaseGeometry):
        return obj
    if isinstance(obj, dict) and "type" in obj:
        mapping = obj
    else:
        mapping = getattr(obj, "__geo_interface__", None)
        if not isinstance(mapping, dict) or "type" not in mapping:
            return None
    if mapping["type"] == "Feature":
        mapping = mapping.get("geometry")
        if mapping is None:
            raise TypeError("decompose takes a Polygon or MultiPolygon, not a Feature without geometry")
    if mapping["type"] == "FeatureCollection":
        raise TypeError("decompose takes one Polygon or MultiPolygon, not a FeatureCollection "
                        "(give a list of geometries, a GeoSeries, or use decompose_frame)")
    try:
        return shape(mapping)
    except Exception as e:
        raise TypeError("decompose: cannot read %s geometry: %s" % (mapping.get("type"), e)) from None


def _many(obj):
    """The geometries of a GeoSeries or a list or tuple of geometries, or None
    when obj is not one (a ring given as a sequence of points)."""
    geopandas = sys.modules.get("geopandas")
    if geopandas is not None:
        if isinstance(obj, geopandas.GeoDataFrame):
            raise TypeError("decompose takes geometry, not a GeoDataFrame; use quor2d.decompose_frame")
        if isinstance(obj, geopandas.GeoSeries):
            return list(obj)
    if isinstance(obj, (list, tuple)) and obj:
        geoms = [_geometry(g) if g is not None else None for g in obj]
        if all(g is not None for g in geoms):
            return geoms
        if any(g is not None for g in geoms):
            raise TypeError("decompose takes a list of geometries or a ring of (x, y) points, "
                            "not a mixture of both")
    return None


def _polygon_rings(polygon):
    """(outer, holes, turned) of a shapely Polygon: the rings as arrays turned
    the way quor2d expects (shapely rings have no orientation of their own),
    and for each ring whether it was turned (whose vertex indices are then
    mapped back)."""
    outer, t = _oriented_ring(polygon.exterior, True)
    rings, turned = [], [t]
    for interior in polygon.interiors:
        h, t = _oriented_ring(interior, False)
        rings.append(h)
        turned.append(t)
    return outer, rings, turned


def _timeout_seconds(timeout):
    """timeout as a float > 0 (infinity: no limit), or None."""
    if timeout is None:
        return None
    try:
        seconds = float(timeout)
    except (TypeError, ValueError):
        raise ValueError("timeout must be a number of seconds > 0, or None (got %r)" % (timeout,)) from None
    if not seconds > 0:
        raise ValueError("timeout must be a number of seconds > 0, or None (got %r)" % (timeout,))
    return seconds


class _Deadline:
    """The time left of a timeout shared by the parts of one call."""

    def __init__(self, seconds):
        self.seconds = seconds
        self.end = None if seconds is None else time.monotonic() + seconds

    def left(self):
        """Seconds left (None: no limit); Cancelled once none are."""
        if self.end is None:
            return None
        left = self.end - time.monotonic()
        if left <= 0:
            raise Cancelled("the time budget of %g s ran out" % self.seconds)
        return left


def _decompose_polygon(outer, hole_rings, tau, iterate, skeleton, keep_holes, timeout=None):
    raw = _quor2d.decompose(outer, hole_rings, float(tau), bool(iterate), bool(skeleton), bool(keep_holes), timeout)
    pieces = [Polygon(p["outer"], p["holes"]) for p in raw["pieces"]]
    concavities = [float(p["concavity"]) for p in raw["pieces"]]
    return raw, pieces, concavities, [int(k) for k in raw["filled_holes"]]


def _inputs(polygon, holes):
    """[(outer, holes, turned)], one per polygon part of the input."""
    geom = _geometry(polygon)
    if geom is not None:
        if holes is not None:
            raise ValueError("holes= is for rings given as sequences; "
                             "a shapely Polygon brings its own holes")
        if geom.geom_type == "Polygon":
            parts = [geom]
        elif geom.geom_type == "MultiPolygon":
            parts = list(geom.geoms)
        else:
            raise TypeError("decompose takes a Polygon or MultiPolygon, not a %s" % geom.geom_type)
        return [_polygon_rings(p) for p in parts]
    if polygon is None or isinstance(polygon, (str, bytes, dict, int, float, complex)) or \
            not hasattr(polygon, "__len__") and not hasattr(polygon, "__array__") and not hasattr(polygon, "__iter__"):
        raise TypeError("decompose takes a Polygon, a MultiPolygon, anything with __geo_interface__, a list or "
                        "GeoSeries of them, or an outer ring of (x, y) points; not %s" % type(polygon).__name__)
    outer = _ring_array(polygon, "the outer ring")
    rings = [_ring_array(h, "hole %d" % (k + 1)) for k, h in enumerate([] if holes is None else holes)]
    return [(outer, rings, [False] * (1 + len(rings)))]


def decompose(polygon, tau=0.05, iterate=True, cuts=None, skeleton=False, *, holes=None, keep_holes=False,
              timeout=None):
    """Cut a polygon with holes into nearly convex pieces: a Decomposition,
    which iterates, indexes and counts as its pieces.

    polygon   a shapely Polygon or MultiPolygon (the pieces of every part),
              anything with __geo_interface__ (or such a mapping), or its
              outer ring as a sequence or numpy array of (x, y) points; the
              holes then go in `holes`, a sequence of such rings. A list or
              GeoSeries of geometries gives a list with one result each.
              Rings given as sequences are used as they are (a ring turning
              the wrong way, or repeating its first point at the end, is
              repaired with a warning); the rings of a shapely Polygon are
              turned as needed without a warning.
    tau       the tolerable concavity, relative to the radius of the outer
              ring (as the command line's -tau): a notch shallower than
              tau times that radius stays. Finite and >= 0.
    iterate   True: cut the pieces again until every piece is within tau;
              False: cut once (as the command line's -ite).
    cuts      ignored: the cuts are always listed (kept for callers of
              earlier versions, which returned a plain list of pieces
              unless cuts or skeleton was set).
    skeleton  build the skeleton of every piece (.skeletons).
    keep_holes  False: holes too small for tau are filled, as on the command
              line (the pieces cover them); True: they are cut out of the
              pieces again, so that the pieces tile the input with all of
              its holes (a piece a hole crosses loses the part inside it and
              may fall into several pieces; concavities are measured on the
              pieces as returned).
    timeout   seconds the call may take (wall clock; all parts and list
              items together), or None: once they run out the call stops and
              raises quor2d.Cancelled.

    Every vertex of a piece is one of the input's vertices, bit for bit
    (with keep_holes, but for the points where a kept hole's edge crosses a
    cut). Returns a Decomposition: iterating it, indexing it and len() give
    the pieces, shapely Polygons in the input's coordinates; it also has
    .pieces, .concavities, .cuts (LineStrings, in the order applied),
    .cut_vertices, .skeletons (a MultiLineString per piece, built during the
    decomposition, one record per piece; empty unless skeleton=True),
    .warnings, .parts, .cut_parts and .filled_holes.

    Warnings of the run (repairs of the input, a skipped cut) are issued
    as Quor2dWarning through the warnings module, and also listed in
    Decomposition.warnings.

    Raises TypeError for an input that is no polygon (a Point, a string, a
    GeoDataFrame: see decompose_frame); quor2d.InvalidInput (a ValueError)
    for input that forms no polygon with holes, or a tau out of range, with
    the command line's message (for example "ring 2 crosses ring 1 near
    (10, 4)") and the fields code, rings, where and part; ValueError for
    rings that are no arrays of points or a timeout that is not above 0;
    RuntimeError if the pieces fail the final tiling check;
    quor2d.Cancelled (a TimeoutError) when the timeout runs out;
    quor2d.InternalError (a RuntimeError) when an internal invariant of
    quor2d breaks (the interpreter and later calls are not affected).

    The decomposition runs without the GIL: threads decomposing different
    polygons run at once. A call on the main thread checks for signals about
    every 50 ms: Ctrl-C stops it with KeyboardInterrupt.
    """
    deadline = timeout if isinstance(timeout, _Deadline) else _Deadline(_timeout_seconds(timeout))
    many = _many(polygon)
    if many is not None:
        if holes is not None:
            raise ValueError("holes= is for one ring given as a sequence, not for a list of geometries")
        return [decompose(g, tau, iterate, cuts, skeleton, keep_holes=keep_holes, timeout=deadline) for g in many]
    result = Decomposition()
    for part, (outer, hole_rings, turned) in enumerate(_inputs(polygon, holes)):
        try:
            raw, pieces, concavities, filled = _decompose_polygon(outer, hole_rings, tau, iterate, skeleton,
                                                                  keep_holes, deadline.left())
        except Cancelled:
            # Named by the caller's timeout, not by the part's share of it.
            raise Cancelled("the time budget of %g s ran out" % deadline.seconds) from None
        except InvalidInput as e:
            e.part = part
            raise
        for text in raw["warnings"]:
            warnings.warn(text, Quor2dWarning, stacklevel=2)
        result.pieces += pieces
        result.concavities += concavities
        result.parts += [part] * len(pieces)
        result.warnings += list(raw["warnings"])
        result.filled_holes += [(part, k) for k in filled]
        sizes = [len(outer)] + [len(h) for h in hole_rings]

        def given(ring, index):
            # Position in the ring as the caller gave it (see _oriented_ring).
            if ring >= 0 and turned[ring] and index > 0:
                index = sizes[ring] - index
            return (int(ring), int(index))

        skeletons = []
        for p in raw["pieces"]:
            nodes = p["skeleton_nodes"]
            skeletons.append(MultiLineString([(tuple(nodes[i]), tuple(nodes[j]))
                                              for i, j in p["skeleton_edges"]]))
        result.skeletons += skeletons
        result.cuts += [LineString(ends) for ends in raw["cut_ends"]]
        result.cut_vertices += [(given(*a), given(*b)) for a, b in raw["cut_vertices"].tolist()]
        result.cut_parts += [part] * len(raw["cut_ends"])
    return result


def decompose_frame(frame, tau=0.05, make_valid=False, keep_holes=True, iterate=True):
    """Decompose every polygon of a GeoDataFrame (or GeoSeries): a GeoDataFrame
    of the pieces, in row order, with the source row's attributes and the
    columns quor2d-batch adds (q2d_feat: position of the source row,
    q2d_part: polygon within a MultiPolygon, q2d_piece: piece within that
    polygon, q2d_concav: the piece's concavity), in the same CRS.

    make_valid  repair invalid geometry with GEOS make_valid first (without
                it an invalid row is skipped).
    keep_holes  True (default): the pieces keep every hole of the input, as
                quor2d-batch writes them; False: holes too small for tau are
                filled (see decompose).

    A row that cannot be decomposed (no geometry, not polygonal, invalid,
    refused) is left out with a Quor2dWarning naming it and the reason;
    .attrs["q2d_skipped"] lists them as (row position, reason). Raises
    ValueError for an attribute that clashes with an added column.
    """
    import geopandas
    from . import batch

    if isinstance(frame, geopandas.GeoSeries):
        frame = geopandas.GeoDataFrame(geometry=frame)
    if not isinstance(frame, geopandas.GeoDataFrame):
        raise TypeError("decompose_frame takes a GeoDataFrame or GeoSeries, not %s" % type(frame).__name__)
    if not batch.tau_ok(float(tau)):
        raise ValueError("tau must be a finite number >= 0")
    settings = batch.Settings(tau, iterate, make_valid, keep_holes)
    columns = [c for c in frame.columns if c != frame.geometry.name]
    taken = {c.lower(): c for c in map(str, columns)}
    for name, _kind in batch.FIELDS:
        if name in taken:
            raise ValueError("the frame already has a column %r; decompose_frame adds one named %r"
                             % (taken[name], name))
    rows, geoms, skipped = [], [], []
    for position, (geom, values) in enumerate(zip(frame.geometry, frame[columns].itertuples(index=False))):
        index, pieces, reason, notes = batch.process_one(position, geom, settings)
        if reason is not None:
            skipped.append((position, reason))
            warnings.warn("row %d skipped: %s" % (position, reason), Quor2dWarning, stacklevel=2)
            continue
        for text in notes:
            warnings.warn("row %d: %s" % (position, text), Quor2dWarning, stacklevel=2)
        for part, i, concav, piece in pieces:
            rows.append(list(values) + [position, part, i, concav])
            geoms.append(piece)
    import pandas

    data = pandas.DataFrame(rows, columns=columns + [name for name, _k in batch.FIELDS])
    for c in columns:
        if len(data):
            data[c] = data[c].astype(frame[c].dtype, errors="ignore")
    out = geopandas.GeoDataFrame(data, geometry=geopandas.GeoSeries(geoms, crs=frame.crs), crs=frame.crs)
    out.attrs["q2d_skipped"] = skipped
    return out
