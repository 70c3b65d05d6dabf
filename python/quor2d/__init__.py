"""quor2d: cut a planar polygon with holes into nearly convex pieces.

    >>> from shapely.geometry import Polygon
    >>> import quor2d
    >>> frame = Polygon([(0, 0), (6, 0), (6, 6), (0, 6)],
    ...                 [[(2, 2), (2, 4), (4, 4), (4, 2)]])
    >>> pieces = quor2d.decompose(frame)
    >>> len(pieces), sum(p.area for p in pieces)
    (4, 32.0)

The work is done by the C++ library (quor2d::decompose) without holding
the GIL, so a thread pool decomposes many polygons on all cores at once::

    with concurrent.futures.ThreadPoolExecutor() as pool:
        results = list(pool.map(quor2d.decompose, polygons))

Every call owns all of its state; calls in several threads give exactly the
results they give one after the other.
"""
from dataclasses import dataclass, field
from typing import List, Tuple
import warnings

import numpy as np
from shapely.geometry import LineString, MultiLineString, Polygon

from . import _quor2d

__all__ = ["decompose", "Decomposition", "Quor2dWarning"]


class Quor2dWarning(UserWarning):
    """A warning of the decomposition (the input was repaired or a cut skipped)."""


@dataclass
class Decomposition:
    """What decompose() returns when asked for cuts or skeletons.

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
    """

    pieces: List[Polygon] = field(default_factory=list)
    concavities: List[float] = field(default_factory=list)
    cuts: List[LineString] = field(default_factory=list)
    cut_vertices: List[Tuple[Tuple[int, int], Tuple[int, int]]] = field(default_factory=list)
    skeletons: List[MultiLineString] = field(default_factory=list)
    warnings: List[str] = field(default_factory=list)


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


def _input_rings(polygon, holes):
    """(outer, holes, turned): the rings as arrays, and for each ring whether
    it was turned (whose vertex indices are then mapped back)."""
    geom_type = getattr(polygon, "geom_type", None)
    if geom_type is not None:
        if geom_type != "Polygon":
            raise ValueError("decompose takes one Polygon, not a %s (decompose the parts "
                             "of a MultiPolygon one by one)" % geom_type)
        if holes is not None:
            raise ValueError("holes= is for rings given as sequences; "
                             "a shapely Polygon brings its own holes")
        # shapely rings have no orientation of their own: turn them the way
        # quor2d expects instead of warning about them.
        outer, t = _oriented_ring(polygon.exterior, True)
        rings, turned = [], [t]
        for interior in polygon.interiors:
            h, t = _oriented_ring(interior, False)
            rings.append(h)
            turned.append(t)
        return outer, rings, turned
    outer = _ring_array(polygon, "the outer ring")
    rings = [_ring_array(h, "hole %d" % (k + 1)) for k, h in enumerate([] if holes is None else holes)]
    return outer, rings, [False] * (1 + len(rings))


def decompose(polygon, tau=0.05, iterate=True, cuts=False, skeleton=False, *, holes=None):
    """Cut a polygon with holes into nearly convex pieces.

    polygon   a shapely Polygon, or its outer ring as a sequence or numpy
              array of (x, y) points; the holes then go in `holes`, a
              sequence of such rings. Rings given as sequences are used as
              they are (a ring turning the wrong way, or repeating its first
              point at the end, is repaired with a warning); the rings of a
              shapely Polygon are turned as needed without a warning.
    tau       the tolerable concavity, relative to the radius of the outer
              ring (as the command line's -tau): a notch shallower than
              tau times that radius stays. Finite and >= 0.
    iterate   True: cut the pieces again until every piece is within tau;
              False: cut once (as the command line's -ite).
    cuts      return a Decomposition with the cuts (see below).
    skeleton  build the skeleton of every piece and return a Decomposition.

    Returns the pieces, a list of shapely Polygons in the input's
    coordinates, or with cuts=True or skeleton=True a Decomposition with
    .pieces, .concavities, .cuts (LineStrings, in the order applied),
    .cut_vertices, .skeletons (a MultiLineString per piece, built during the
    decomposition, one record per piece) and .warnings.

    Warnings of the run (repairs of the input, a skipped cut) are issued
    as Quor2dWarning through the warnings module, and also listed in
    Decomposition.warnings.

    Raises ValueError for input that forms no polygon with holes, or a tau
    out of range, with the command line's message (for example
    "ring 2 crosses ring 1 near (10, 4)"); RuntimeError if the pieces fail
    the final tiling check.

    The decomposition runs without the GIL: threads decomposing different
    polygons run at once.
    """
    outer, hole_rings, turned = _input_rings(polygon, holes)
    raw = _quor2d.decompose(outer, hole_rings, float(tau), bool(iterate), bool(skeleton))
    for text in raw["warnings"]:
        warnings.warn(text, Quor2dWarning, stacklevel=2)

    pieces = [Polygon(p["outer"], p["holes"]) for p in raw["pieces"]]
    if not (cuts or skeleton):
        return pieces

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
    return Decomposition(
        pieces=pieces,
        concavities=[float(p["concavity"]) for p in raw["pieces"]],
        cuts=[LineString(ends) for ends in raw["cut_ends"]],
        cut_vertices=[(given(*a), given(*b)) for a, b in raw["cut_vertices"].tolist()],
        skeletons=skeletons,
        warnings=list(raw["warnings"]),
    )
