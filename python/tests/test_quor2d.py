"""Tests of the Python module quor2d (run by CTest as `python3 -m pytest`)."""
import concurrent.futures
import glob
import math
import os
import subprocess
import sys
import tempfile
import textwrap
import threading
import time
import warnings

import numpy as np
import pytest
from shapely import wkt
from shapely.geometry import LineString, MultiLineString, MultiPolygon, Point, Polygon

import quor2d
from quor2d import _quor2d
from conftest import CORPUS_DIR, SOURCE_DIR, assert_tiles, corpus_rings, radius, read_poly

SQUARE = [(0, 0), (10, 0), (10, 10), (0, 10)]
TRIANGLE_HOLE = [(4, 4), (5, 6), (6, 4)]          # clockwise, as holes run
L_SHAPE = [(0, 0), (6, 0), (6, 2), (2, 2), (2, 6), (0, 6)]


def shapes_with_holes_kept():
    """Shapes whose holes are all large enough to stay (so the pieces tile
    the input as given)."""
    out = [("square with a triangular hole", Polygon(SQUARE, [TRIANGLE_HOLE])),
           ("L shape", Polygon(L_SHAPE))]
    for name in ["synthetic-square-with-hole.poly", "glyph-DejaVuSans-65.poly",
                 "synthetic-holes-grid-2.poly", "synthetic-comb-8.poly"]:
        outer, holes = corpus_rings(name)
        out.append((name, Polygon(outer, holes)))
    return out


@pytest.mark.parametrize("name,shape", shapes_with_holes_kept(), ids=lambda v: v if isinstance(v, str) else "")
def test_pieces_tile_a_shapely_polygon(name, shape):
    pieces = quor2d.decompose(shape)
    assert isinstance(pieces, quor2d.Decomposition)
    assert_tiles(pieces, shape)


def test_pieces_are_in_the_input_coordinates():
    # Far from the origin and large: the pieces must come back unscaled.
    shape = Polygon([(1e6 + 1000 * x, -2e6 + 1000 * y) for x, y in L_SHAPE])
    pieces = quor2d.decompose(shape)
    assert len(pieces) >= 2
    assert_tiles(pieces, shape)


def test_sequence_numpy_and_shapely_inputs_agree():
    shape = Polygon(SQUARE, [TRIANGLE_HOLE])
    from_shapely = [p.wkb for p in quor2d.decompose(shape)]
    from_lists = [p.wkb for p in quor2d.decompose(SQUARE, holes=[TRIANGLE_HOLE])]
    from_numpy = [p.wkb for p in quor2d.decompose(np.array(SQUARE, dtype=float),
                                                   holes=[np.array(TRIANGLE_HOLE)])]
    from_ints = [p.wkb for p in quor2d.decompose(np.array(SQUARE, dtype=np.int32),
                                                  holes=(np.array(TRIANGLE_HOLE, dtype=np.int64),))]
    # Holes as one (holes, vertices, 2) array.
    from_block = [p.wkb for p in quor2d.decompose(np.array(SQUARE), holes=np.array([TRIANGLE_HOLE]))]
    assert from_lists == from_shapely
    assert from_block == from_shapely
    assert from_numpy == from_shapely
    assert from_ints == from_shapely


def test_a_hole_stays_uncovered():
    pieces = quor2d.decompose(SQUARE, holes=[TRIANGLE_HOLE])
    inside_hole = Point(5, 4.5)
    assert not any(p.contains(inside_hole) for p in pieces)
    assert sum(p.area for p in pieces) == pytest.approx(100 - 2)


def test_a_shapely_polygon_turning_the_other_way_gives_the_same_pieces_without_warning():
    # shapely rings have no orientation of their own; the module turns them.
    cw_outer = [SQUARE[0]] + SQUARE[:0:-1]
    ccw_hole = [TRIANGLE_HOLE[0]] + TRIANGLE_HOLE[:0:-1]
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        turned = quor2d.decompose(Polygon(cw_outer, [ccw_hole]), cuts=True)
    assert [str(w.message) for w in caught] == []
    assert turned.warnings == []
    plain = quor2d.decompose(Polygon(SQUARE, [TRIANGLE_HOLE]), cuts=True)
    assert [p.wkb for p in turned.pieces] == [p.wkb for p in plain.pieces]
    # Cut ends refer to the vertices as the caller gave them.
    rings = [cw_outer, ccw_hole]
    for cut, ends in zip(turned.cuts, turned.cut_vertices):
        for (ring, index), xy in zip(ends, cut.coords):
            if ring >= 0:
                assert rings[ring][index] == pytest.approx(xy)


def test_repairs_are_warned_and_listed():
    closed = SQUARE + [SQUARE[0]]              # repeats its first vertex
    with pytest.warns(quor2d.Quor2dWarning) as caught:
        result = quor2d.decompose(closed, holes=[TRIANGLE_HOLE], cuts=True)
    assert result.warnings, "the repair of the ring is not listed"
    assert [str(w.message) for w in caught] == result.warnings
    assert_tiles(result.pieces, Polygon(SQUARE, [TRIANGLE_HOLE]))


def test_cuts_and_skeletons():
    shape = Polygon(SQUARE, [TRIANGLE_HOLE])
    result = quor2d.decompose(shape, cuts=True, skeleton=True)
    assert isinstance(result, quor2d.Decomposition)
    assert [p.wkb for p in result.pieces] == [p.wkb for p in quor2d.decompose(shape)]
    assert len(result.concavities) == len(result.pieces)
    assert all(c >= 0 for c in result.concavities)
    # One or more cuts, each a segment inside the shape between two of its vertices.
    assert result.cuts and len(result.cut_vertices) == len(result.cuts)
    rings = [SQUARE, TRIANGLE_HOLE]
    for cut, ends in zip(result.cuts, result.cut_vertices):
        assert isinstance(cut, LineString) and len(cut.coords) == 2
        assert shape.buffer(1e-9).covers(cut)
        for (ring, index), xy in zip(ends, cut.coords):
            if ring >= 0:
                assert rings[ring][index] == pytest.approx(xy)
    # A skeleton per piece, inside its piece.
    assert len(result.skeletons) == len(result.pieces)
    for piece, skeleton in zip(result.pieces, result.skeletons):
        assert isinstance(skeleton, MultiLineString)
        assert not skeleton.is_empty
        assert piece.buffer(1e-9).covers(skeleton)
    # Without skeleton=True the skeletons are empty.
    assert all(s.is_empty for s in quor2d.decompose(shape, cuts=True).skeletons)


def test_cut_once_gives_no_more_pieces_than_iterating():
    outer, holes = corpus_rings("glyph-DejaVuSans-66.poly")
    once = quor2d.decompose(outer, holes=holes, iterate=False)
    full = quor2d.decompose(outer, holes=holes)
    assert 1 <= len(once) <= len(full)
    shape = Polygon(outer, holes)
    assert_tiles(once, shape)
    assert_tiles(full, shape)


@pytest.mark.parametrize("name", ["glyph-DejaVuSans-66.poly", "synthetic-holes-grid-2.poly", "synthetic-spiral-3.poly"])
@pytest.mark.parametrize("iterate", [True, False])
def test_same_pieces_as_the_command_line(name, iterate, quor2d_binary, tmp_path):
    """The module's pieces are the command line's, scaled back to the input."""
    src = os.path.join(CORPUS_DIR, name)
    path = tmp_path / name
    path.write_bytes(open(src, "rb").read())
    args = [quor2d_binary, name, "-polys"] + ([] if iterate else ["-ite"])
    run = subprocess.run(args, cwd=tmp_path, capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stderr[-2000:]
    from conftest import read_poly
    cli = []
    for f in sorted(glob.glob(str(tmp_path / (name + "_*.poly")))):
        rings = read_poly(f)
        cli.append(Polygon([r for o, r in rings if o][0], [r for o, r in rings if not o]))
    rings = read_poly(src)
    scale = radius(rings[0][1])
    outer, holes = corpus_rings(name)
    mine = quor2d.decompose(outer, holes=holes, iterate=iterate)
    assert len(mine) == len(cli)
    for k, (a, b) in enumerate(zip(mine, cli)):
        b = Polygon([(x * scale, y * scale) for x, y in b.exterior.coords],
                    [[(x * scale, y * scale) for x, y in h.coords] for h in b.interiors])
        assert len(a.exterior.coords) == len(b.exterior.coords), "piece %d" % k
        assert a.symmetric_difference(b).area <= 1e-6 * scale * a.length, "piece %d differs" % k


def cli_error(rings, tmp_path, quor2d_binary):
    """What the command line says of the polygon (outer ring first): the
    text after '(FILE): ' of its '! Error:' line."""
    lines = [str(len(rings))]
    for k, ring in enumerate(rings):
        lines.append("%d %s" % (len(ring), "out" if k == 0 else "in"))
        lines += ["%r %r" % (float(x), float(y)) for x, y in ring]
        lines.append(" ".join(str(i + 1) for i in range(len(ring))))
    path = tmp_path / "bad.poly"
    path.write_text("\n".join(lines) + "\n")
    run = subprocess.run([quor2d_binary, "bad.poly"], cwd=tmp_path, capture_output=True, text=True, timeout=60)
    assert run.returncode == 1
    error = [l for l in run.stderr.splitlines() if l.startswith("! Error: ")][0]
    return error.split("(bad.poly): ", 1)[1]


BAD_POLYGONS = [
    ("hole crossing the outer ring", [SQUARE, [(8, 4), (8, 6), (12, 6), (12, 4)]]),
    ("hole outside", [SQUARE, [(20, 20), (20, 21), (21, 21)]]),
    ("self-crossing outer ring", [[(0, 0), (2, 2), (2, 0), (0, 2)]]),
    ("hole inside a hole", [SQUARE, [(1, 1), (1, 9), (9, 9), (9, 1)], [(3, 3), (3, 4), (4, 4)]]),
    ("two distinct points", [[(0, 0), (1, 0), (0, 0)]]),
]


@pytest.mark.parametrize("name,rings", BAD_POLYGONS, ids=[c[0] for c in BAD_POLYGONS])
def test_bad_input_raises_value_error_with_the_command_line_message(name, rings, tmp_path, quor2d_binary):
    expected = cli_error(rings, tmp_path, quor2d_binary)
    with pytest.raises(ValueError) as caught:
        quor2d.decompose(rings[0], holes=rings[1:])
    assert expected in str(caught.value)
    # The same through shapely where shapely can hold the rings.
    if len(rings[0]) >= 3 and len(set(rings[0])) >= 3:
        with pytest.raises(ValueError, match="."):
            quor2d.decompose(Polygon(rings[0], rings[1:]))


def test_decompose_always_returns_a_decomposition_that_acts_as_its_pieces():
    shape = Polygon(SQUARE, [TRIANGLE_HOLE])
    result = quor2d.decompose(shape)
    assert isinstance(result, quor2d.Decomposition)
    assert len(result) == len(result.pieces) >= 2
    assert [p.wkb for p in result] == [p.wkb for p in result.pieces] == [p.wkb for p in list(result)]
    assert result[0].wkb == result.pieces[0].wkb and result[-1].wkb == result.pieces[-1].wkb
    assert [p.wkb for p in result[1:]] == [p.wkb for p in result.pieces[1:]]
    assert bool(result)
    # Every field is there without a flag, the same as with the flags of
    # earlier versions; the skeletons are empty unless asked for.
    flagged = quor2d.decompose(shape, cuts=True)
    assert result.cuts and [c.wkb for c in result.cuts] == [c.wkb for c in flagged.cuts]
    assert result.cut_vertices == flagged.cut_vertices and result.cut_parts == flagged.cut_parts
    assert result.concavities == flagged.concavities
    assert len(result.skeletons) == len(result) and all(s.is_empty for s in result.skeletons)
    # A list of geometries gives one Decomposition per geometry.
    many = quor2d.decompose([shape, Polygon(L_SHAPE)])
    assert isinstance(many, list) and all(isinstance(d, quor2d.Decomposition) for d in many)


def hostile_rings(name):
    """(outer, holes) of a bad-input fixture: its first ring is the outer ring."""
    rings = [r for _, r in read_poly(os.path.join(SOURCE_DIR, "tests", "data", "hostile", name))]
    return rings[0], rings[1:]


# The refusals of the bad-input fixtures and of shapes for the kinds no
# fixture shows: (input, code, rings, where, message).
REFUSALS = [
    ("collinear-ring.poly", "NoArea", [0], None,
     "invalid polygon (input): ring 1 has no area (its vertices lie on one line)"),
    ("hole-crossing.poly", "RingsCross", [0, 1], (10, 4), "invalid polygon (input): ring 2 crosses ring 1 near (10, 4)"),
    ("hole-in-hole.poly", "HoleInHole", [1, 2], (4, 4),
     "invalid polygon (input): ring 3 (a hole) lies inside ring 2, another hole"),
    ("hole-outside.poly", "HoleOutside", [0, 1], (12, 2),
     "invalid polygon (input): ring 2 (a hole) lies outside the outer ring (ring 1)"),
    ("hole-touch-twice.poly", "TouchLoop", [0, 1], (10, 5),
     "invalid polygon (input): ring 2 touches ring 1 at (10, 5), closing a loop of touching rings that cuts the "
     "polygon apart"),
    ("holes-overlap.poly", "RingsCross", [1, 2], (4, 6), "invalid polygon (input): ring 3 crosses ring 2 near (4, 6)"),
    ("huge-coords.poly", "ScaleOutOfRange", [0], None,
     "first ring cannot be scaled to unit size: its radius 7.07107e+299 is out of the range of single precision "
     "(input)"),
    ("near-self-touch.poly", "NearSelfTouch", [0], (5, 1e-12),
     "invalid polygon (input): ring 1 nearly touches itself near (5, 1e-12)"),
    ("repeated-vertex.poly", "RepeatedPoint", [0], (1, 1),
     "invalid polygon (input): ring 1 passes the point (1, 1) twice"),
    ("self-intersecting-hole.poly", "SelfCrossing", [1], (4, 4),
     "invalid polygon (input): ring 2 crosses itself near (4, 4)"),
    ("self-intersecting.poly", "SelfCrossing", [0], (2, 2), "invalid polygon (input): ring 1 crosses itself near (2, 2)"),
    ((SQUARE, [[(1, 1), (2, 2), (3, 3)], [(8, 2), (8, 4), (12, 4), (12, 2)]]), "RingsCross", [0, 2], (10, 2),
     "invalid polygon (input): ring 3 crosses ring 1 near (10, 2)"),
    ((SQUARE, [[]]), "EmptyRing", [1], None, "bad polygon (input): ring 2: vertex count 0 is not positive"),
    (([(0, 0), (4, float("nan")), (4, 4)], []), "NotFinite", [0], None,
     "bad polygon (input): ring 1: y of vertex 2 is not finite"),
    (([(0, 0), (4, 0), (0, 0)], []), "TooFewVertices", [0], None,
     "bad polygon (input): ring 1: fewer than 3 distinct vertices"),
]


@pytest.mark.parametrize("given,code,rings,where,message", REFUSALS,
                         ids=[c[0] if isinstance(c[0], str) else c[1] for c in REFUSALS])
def test_refusals_carry_their_code_rings_and_point(given, code, rings, where, message):
    outer, holes = hostile_rings(given) if isinstance(given, str) else given
    with pytest.raises(quor2d.InvalidInput) as caught:
        quor2d.decompose(outer, holes=holes)
    err = caught.value
    assert isinstance(err, ValueError)
    assert str(err) == message
    assert (err.code, err.rings, err.where, err.part) == (code, rings, where, 0)


def test_refusals_name_the_part_of_a_multipolygon_and_bad_options():
    bad = Polygon(SQUARE, [[(8, 2), (8, 4), (12, 4), (12, 2)]])
    with pytest.raises(quor2d.InvalidInput) as caught:
        quor2d.decompose(MultiPolygon([Polygon(L_SHAPE), bad]))
    assert (caught.value.code, caught.value.rings, caught.value.part) == ("RingsCross", [0, 1], 1)
    with pytest.raises(quor2d.InvalidInput) as caught:
        quor2d.decompose(SQUARE, tau=-1)
    assert (caught.value.code, caught.value.rings, caught.value.where) == ("BadTau", [], None)
    assert str(caught.value) == '-tau must be a finite number >= 0 (got "-1")'


@pytest.mark.parametrize("args,kwargs,match", [
    (([(0, 0, 1), (1, 0, 1), (1, 1, 1)],), {}, "outer ring"),
    ((SQUARE,), {"holes": [[(1, 1), (2,)]]}, "hole 1"),
    ((SQUARE,), {"holes": [["a", "b", "c"]]}, "hole 1"),
    ((Polygon(SQUARE),), {"holes": [TRIANGLE_HOLE]}, "holes"),
    ((SQUARE,), {"tau": -0.1}, "tau"),
    ((SQUARE,), {"tau": float("nan")}, "tau"),
    ((SQUARE,), {"tau": float("inf")}, "tau"),
    (([(0, 0), (1, 0), (float("nan"), 1)],), {}, ""),
    (([(0, 0), (1, 0), (float("inf"), 1)],), {}, ""),
    (([],), {}, ""),
    ((np.array(SQUARE, dtype=complex),), {}, "complex"),
    ((SQUARE,), {"holes": [np.array(TRIANGLE_HOLE) * (1 + 1j)]}, "hole 1"),
])
def test_bad_arguments_raise_value_error(args, kwargs, match):
    with pytest.raises(ValueError, match=match):
        quor2d.decompose(*args, **kwargs)


@pytest.mark.parametrize("arg,match", [
    (Point(0, 0), "not a Point"),
    (LineString([(0, 0), (1, 1)]), "not a LineString"),
    (42, "not int"),
    ("POLYGON((0 0, 1 0, 1 1, 0 0))", "not str"),
    (None, "not NoneType"),
    ({"type": "FeatureCollection", "features": []}, "FeatureCollection"),
    ([Polygon(SQUARE), (0, 0)], "mixture"),
])
def test_what_is_no_polygon_raises_type_error(arg, match):
    with pytest.raises(TypeError, match=match):
        quor2d.decompose(arg)


class GeoInterface:
    """Geometry of another library: only __geo_interface__."""

    def __init__(self, geom):
        self.__geo_interface__ = geom.__geo_interface__


def test_multipolygon_geo_interface_and_lists():
    a, b = Polygon(L_SHAPE), Polygon([(x + 20, y) for x, y in L_SHAPE])
    one = quor2d.decompose(a)
    both = quor2d.decompose(MultiPolygon([a, b]), cuts=True)
    assert len(both.pieces) == 2 * len(one)
    assert both.parts == [0] * len(one) + [1] * len(one)
    assert_tiles(both.pieces[:len(one)], a)
    assert_tiles(both.pieces[len(one):], b)
    assert [p.wkb for p in quor2d.decompose(GeoInterface(a))] == [p.wkb for p in one]
    assert [p.wkb for p in quor2d.decompose(a.__geo_interface__)] == [p.wkb for p in one]
    feature = {"type": "Feature", "properties": {}, "geometry": a.__geo_interface__}
    assert [p.wkb for p in quor2d.decompose(feature)] == [p.wkb for p in one]
    many = quor2d.decompose([a, GeoInterface(b)])
    assert [len(r) for r in many] == [len(one), len(one)]
    geopandas = pytest.importorskip("geopandas")
    series = quor2d.decompose(geopandas.GeoSeries([a, MultiPolygon([a, b])]))
    assert [len(r) for r in series] == [len(one), 2 * len(one)]
    with pytest.raises(TypeError, match="decompose_frame"):
        quor2d.decompose(geopandas.GeoDataFrame(geometry=[a]))


def test_piece_vertices_are_the_input_vertices_bit_for_bit():
    # Odd coordinates far from the origin: scaled to unit size and back,
    # many would be an ulp off; every piece vertex is an input vertex.
    outer = [(123456.789 + 0.37 * x, -987654.321 + 0.37 * y) for x, y in L_SHAPE]
    hole = [(123456.789 + 0.37 * x, -987654.321 + 0.37 * y) for x, y in [(0.5, 0.5), (0.5, 1.5), (1.5, 1.5)]]
    shape = Polygon(outer, [hole])
    given = set(outer) | set(hole)
    result = quor2d.decompose(shape, cuts=True)
    for piece in result.pieces:
        assert shape.covers(piece)
        for ring in [piece.exterior] + list(piece.interiors):
            assert set(ring.coords) <= given
    for cut in result.cuts:
        assert set(cut.coords) <= given


def test_holes_filled_for_tau_are_kept_on_request():
    # A hole far below tau is filled; keep_holes cuts it out of the piece
    # that holds it, and a hole across a cut out of both pieces.
    small = [(4.9, 4.9), (4.9, 5.1), (5.1, 5.1), (5.1, 4.9)]
    inside = Polygon(SQUARE, [small])
    filled = quor2d.decompose(inside, cuts=True)
    assert filled.filled_holes == [(0, 1)]
    assert sum(p.area for p in filled.pieces) == pytest.approx(100)
    kept = quor2d.decompose(inside, cuts=True, keep_holes=True)
    assert_tiles(kept.pieces, inside)
    assert sum(len(p.interiors) for p in kept.pieces) == 1
    holder = [p for p in kept.pieces if p.interiors][0]
    assert kept.concavities[kept.pieces.index(holder)] == pytest.approx(0.2)
    # An L whose small hole lies across its cut from (0, 0) to the inner
    # corner: both pieces lose the part inside the hole.
    across = Polygon(L_SHAPE, [[(0.99, 0.99), (0.99, 1.01), (1.01, 1.01), (1.01, 0.99)]])
    filled = quor2d.decompose(across)
    pieces = quor2d.decompose(across, keep_holes=True)
    assert len(pieces) == len(filled) == 2
    assert_tiles(pieces, across)
    assert all(p.area < f.area for p, f in zip(pieces, filled))


def thread_pool_shapes():
    """About 20 corpus shapes of modest size, with and without holes."""
    names = sorted(os.listdir(CORPUS_DIR))
    sized = sorted((os.path.getsize(os.path.join(CORPUS_DIR, n)), n) for n in names if n.endswith(".poly"))
    small = [n for s, n in sized if s < 20000]
    step = max(1, len(small) // 20)
    return small[::step][:20]


def as_comparable(result):
    return ([p.wkb for p in result.pieces], result.concavities, [c.wkb for c in result.cuts],
            result.cut_vertices, [s.wkb for s in result.skeletons], result.warnings)


@pytest.mark.filterwarnings("ignore::quor2d.Quor2dWarning")
def test_thread_pool_gives_the_sequential_results():
    shapes = [corpus_rings(n) for n in thread_pool_shapes()]
    assert len(shapes) >= 15

    def run(shape):
        return as_comparable(quor2d.decompose(shape[0], holes=shape[1], cuts=True, skeleton=True))

    sequential = [run(s) for s in shapes]
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        parallel = list(pool.map(run, shapes * 2))
    for k, got in enumerate(parallel):
        assert got == sequential[k % len(shapes)], "shape %s differs in a thread" % thread_pool_shapes()[k % len(shapes)]


def star(spikes):
    """A star whose spikes reach from radius 0.6 to 1; every spike becomes
    a piece of its own."""
    a = np.arange(2 * spikes) * np.pi / spikes
    r = np.where(np.arange(2 * spikes) % 2 == 0, 1.0, 0.6)
    return np.column_stack([r * np.cos(a), r * np.sin(a)])


def test_decompose_releases_the_gil():
    """While one thread decomposes, another runs Python code: the longest
    pause of a pure-Python loop in the main thread stays far below the time
    of the call. (A call holding the GIL pauses the loop for all of it.)"""
    spikes = 300
    for attempt in range(4):
        outer = star(spikes)
        span = {}

        def work():
            t0 = time.perf_counter()
            _quor2d.decompose(outer, [], 0.05, True, False)
            span["call"] = (t0, time.perf_counter())

        worker = threading.Thread(target=work)
        longest = 0.0
        last = time.perf_counter()
        worker.start()
        while worker.is_alive():
            now = time.perf_counter()
            longest = max(longest, now - last)
            last = now
        worker.join()
        t0, t1 = span["call"]
        call = t1 - t0
        if call < 0.2:
            spikes = spikes * 3 // 2      # too quick to tell: a bigger star
            continue
        if longest < call / 3:
            return
    pytest.fail("the main thread stopped for %.3f s during a %.3f s decomposition" % (longest, call))


def test_readme_shows_the_examples():
    readme = open(os.path.join(SOURCE_DIR, "README.md")).read()
    for name in ["decompose_example.py", "decompose_example.cpp", "CMakeLists.txt"]:
        code = open(os.path.join(SOURCE_DIR, "examples", name)).read()
        if name == "CMakeLists.txt":
            code = code[code.index("find_package"):]
        assert textwrap.indent(code, "    ") in readme, "README does not show examples/%s as it is" % name


def test_python_example_runs():
    script = os.path.join(SOURCE_DIR, "examples", "decompose_example.py")
    run = subprocess.run([sys.executable, script], capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    lines = run.stdout.splitlines()
    count = int(lines[0].split()[0])
    assert lines[0] == "%d pieces" % count
    pieces = [wkt.loads(l) for l in lines[1:1 + count]]
    assert_tiles(pieces, Polygon(SQUARE, [TRIANGLE_HOLE]))
    rest = lines[1 + count:]
    assert rest and all(l.startswith("cut LINESTRING") or l.startswith("skeleton MULTILINESTRING") for l in rest)
    assert sum(l.startswith("skeleton") for l in rest) == count


def test_docstrings_run():
    import doctest
    failures, tried = doctest.testmod(quor2d)
    assert tried > 0 and failures == 0


def long_star(n=32000, seed=20270103):
    """A star of n vertices at evenly spaced angles with radii between 0.5
    and 1 from a fixed seed: many seconds without a time limit, most of them
    choosing among the cut sets of its thousands of notches."""
    rnd = np.random.default_rng(seed)
    a = np.arange(n) * (2 * np.pi / n)
    r = 0.5 + 0.5 * rnd.random(n)
    return np.column_stack([r * np.cos(a), r * np.sin(a)])


def test_timeout_stops_a_long_call_soon_after_it_runs_out():
    outer = long_star()
    t0 = time.monotonic()
    with pytest.raises(quor2d.Cancelled, match="time budget of 0.5 s ran out") as caught:
        quor2d.decompose(outer, timeout=0.5)
    took = time.monotonic() - t0
    assert isinstance(caught.value, TimeoutError)
    assert 0.5 <= took < 5.0, took
    # The next call is not limited by it.
    assert len(quor2d.decompose(Polygon(SQUARE, [TRIANGLE_HOLE]), timeout=60)) > 1


@pytest.mark.parametrize("timeout", [0, -1, float("nan"), "soon"])
def test_a_timeout_not_above_zero_is_refused(timeout):
    with pytest.raises(ValueError, match="timeout must be a number of seconds > 0"):
        quor2d.decompose(SQUARE, timeout=timeout)


def test_an_internal_error_in_some_threads_leaves_the_other_calls_as_they_are():
    """The compiled module's test hook fails an internal assertion deep in
    some calls (at a check point of the run): those raise
    quor2d.InternalError with the assertion's text, side by side with
    normal calls on a thread pool, which give their sequential results."""
    shapes = [(np.array(SQUARE, dtype=float), [np.array(TRIANGLE_HOLE, dtype=float)]),
              (star(40), []), (np.array(L_SHAPE, dtype=float), [])]

    def run(job):
        (outer, holes), fail_at = job
        try:
            raw = _quor2d.decompose(outer, holes, 0.05, True, False, _fail_at_check=fail_at)
        except quor2d.InternalError as e:
            return "InternalError", str(e)
        return "pieces", [p["outer"].tolist() for p in raw["pieces"]]

    sequential = [run((s, 0)) for s in shapes]
    jobs = [(s, fail_at) for fail_at in (0, 1, 3, 0) for s in shapes]
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        results = list(pool.map(run, jobs * 2))
    for (shape, fail_at), got in zip(jobs * 2, results):
        if fail_at == 0:
            assert got == sequential[[id(s) for s in shapes].index(id(shape))]
        else:
            assert got[0] == "InternalError", got
            assert got[1].startswith('Assertion failed: "!forcedByTest" in src/run_limit, line '), got[1]
    assert issubclass(quor2d.InternalError, RuntimeError)


def test_ctrl_c_interrupts_a_long_call():
    """SIGINT 1.5 s into a call that takes many seconds: KeyboardInterrupt
    comes out of the call soon after (the call checks for signals about
    every 50 ms)."""
    import inspect
    import signal

    script = "import sys\nimport numpy as np\nimport quor2d\n" + inspect.getsource(long_star) + textwrap.dedent("""
        outer = long_star()
        print("calling", flush=True)
        try:
            quor2d.decompose(outer)
        except KeyboardInterrupt:
            print("interrupted", flush=True)
            sys.exit(3)
        print("finished", flush=True)
    """)
    proc = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True)
    try:
        assert proc.stdout.readline().strip() == "calling"
        time.sleep(1.5)
        sent = time.monotonic()
        proc.send_signal(signal.SIGINT)
        out, err = proc.communicate(timeout=60)
        late = time.monotonic() - sent
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    assert proc.returncode == 3, (out, err)
    assert out.strip() == "interrupted"
    assert late < 5.0, "KeyboardInterrupt came %.2f s after the signal" % late


def test_version_is_the_header_version_everywhere():
    # quor2d.__version__ comes from the compiled header; the Python and
    # JavaScript package files state the same version.
    import json
    import re
    top = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
    header = open(os.path.join(top, "include", "quor2d", "quor2d.h")).read()
    parts = [re.search(r"#define QUOR2D_VERSION_%s (\d+)" % k, header).group(1) for k in ("MAJOR", "MINOR", "PATCH")]
    stated = re.search(r'#define QUOR2D_VERSION "([^"]+)"', header).group(1)
    assert stated == ".".join(parts)
    assert quor2d.__version__ == stated
    pyproject = open(os.path.join(top, "pyproject.toml")).read()
    assert re.search(r'^version = "([^"]+)"', pyproject, re.M).group(1) == stated
    package = json.load(open(os.path.join(top, "js", "package.json")))
    assert package["version"] == stated
