"""Shared helpers of the Python module's tests.

Environment (set by CTest): PYTHONPATH with the package quor2d,
QUOR2D_SOURCE_DIR (the source tree), QUOR2D_CORPUS_DIR (the .poly corpus),
QUOR2D_BINARY (the command line program).
"""
import math
import os

import pytest
from shapely.geometry import Polygon

SOURCE_DIR = os.environ.get("QUOR2D_SOURCE_DIR",
                            os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
CORPUS_DIR = os.environ.get("QUOR2D_CORPUS_DIR", os.path.join(SOURCE_DIR, "tests", "data", "corpus"))
QUOR2D_BINARY = os.environ.get("QUOR2D_BINARY", "")


def read_poly(path):
    """The rings of a .poly file, in file order, as (is_outer, [(x, y), ...])."""
    lines = open(path).read().splitlines()
    while lines and lines[0].lstrip().startswith("#"):
        lines.pop(0)
    tok = " ".join(lines).split()
    p = 0
    count = int(tok[p])
    p += 1
    rings = []
    for _ in range(count):
        n, kind = int(tok[p]), tok[p + 1]
        p += 2
        pts = [(float(tok[p + 2 * i]), float(tok[p + 2 * i + 1])) for i in range(n)]
        p += 2 * n
        order = [int(t) for t in tok[p:p + n]]
        p += n
        rings.append(("out" in kind, [pts[k - 1] for k in order]))
    return rings


def corpus_rings(name):
    """(outer, holes) of a corpus shape, rings as lists of (x, y)."""
    rings = read_poly(os.path.join(CORPUS_DIR, name))
    outer = [r for is_outer, r in rings if is_outer][0]
    holes = [r for is_outer, r in rings if not is_outer]
    return outer, holes


def radius(ring):
    """Largest distance of a vertex from the mean of the ring's vertices."""
    cx = sum(x for x, _ in ring) / len(ring)
    cy = sum(y for _, y in ring) / len(ring)
    return max(math.hypot(x - cx, y - cy) for x, y in ring)


def assert_tiles(pieces, shape, rel=1e-9):
    """The pieces are valid, do not overlap and cover exactly `shape`."""
    assert pieces, "no pieces"
    for k, p in enumerate(pieces):
        assert isinstance(p, Polygon), "piece %d is a %s" % (k, type(p).__name__)
        assert p.is_valid and p.area > 0, "piece %d is invalid or empty: %s" % (k, p.wkt[:200])
        assert p.exterior.is_ccw, "piece %d: outer ring not counter-clockwise" % k
    total = sum(p.area for p in pieces)
    assert total == pytest.approx(shape.area, rel=rel), "areas of the pieces add up to %r, not %r" % (total, shape.area)
    union = pieces[0]
    for p in pieces[1:]:
        union = union.union(p)
    assert union.symmetric_difference(shape).area <= rel * shape.area, "the pieces do not cover the input"


@pytest.fixture(scope="session")
def quor2d_binary():
    if not QUOR2D_BINARY or not os.path.exists(QUOR2D_BINARY):
        pytest.skip("QUOR2D_BINARY not set")
    return QUOR2D_BINARY
