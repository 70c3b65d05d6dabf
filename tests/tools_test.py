#!/usr/bin/python3
"""Tests of the shape converters in tools/.

Usage: tools_test.py --quor2d BIN --source DIR --corpus DIR [unittest options]

Converts real shapes (two countries from a GeoJSON file, a font glyph and a
few curves from an SVG file, WKT text), checks that the .poly files hold
exactly the input's rings with the right orientation and read back through
quor2d, that pieces come back to GeoJSON in the input's coordinates, and
that malformed input ends with one "error:" line and a non-zero status.
"""
import argparse
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from shapely.geometry import Polygon, shape
from shapely.ops import unary_union

QUOR2D = None
SOURCE = None
CORPUS = None


def tool(name):
    return os.path.join(SOURCE, "tools", name + ".py")


def run(cmd, cwd, stdin=None):
    return subprocess.run(cmd, cwd=cwd, input=stdin, capture_output=True, text=True, timeout=300)


def run_tool(name, args, cwd, stdin=None):
    return run([sys.executable, tool(name)] + list(args), cwd, stdin)


def read_poly(path):
    """Rings of a .poly file as (type word, [(x, y), ...]); a deliberately small reader."""
    with open(path) as f:
        lines = f.read().split("\n")
    while lines and (not lines[0].strip() or lines[0].lstrip().startswith("#")):
        lines.pop(0)
    tok = " ".join(lines).split()
    p = 1
    rings = []
    for _ in range(int(tok[0])):
        n, kind = int(tok[p]), tok[p + 1]
        p += 2
        pts = [(float(tok[p + 2 * i]), float(tok[p + 2 * i + 1])) for i in range(n)]
        p += 2 * n
        idx = [int(t) for t in tok[p:p + n]]
        p += n
        rings.append((kind, [pts[i - 1] for i in idx]))
    if p != len(tok):
        raise ValueError("%s: %d tokens left over" % (path, len(tok) - p))
    return rings


def area2(ring):
    return sum(ring[i][0] * ring[(i + 1) % len(ring)][1] - ring[(i + 1) % len(ring)][0] * ring[i][1]
               for i in range(len(ring)))


def same_cycle(a, b, tol=0.0):
    """True when ring a is ring b, started elsewhere and/or walked the other way."""
    if len(a) != len(b):
        return False

    def close(p, q):
        return abs(p[0] - q[0]) <= tol and abs(p[1] - q[1]) <= tol

    for seq in (b, b[::-1]):
        starts = [k for k, q in enumerate(seq) if close(a[0], q)]
        for s in starts:
            if all(close(a[i], seq[(s + i) % len(seq)]) for i in range(len(a))):
                return True
    return False


def open_ring(ring):
    """GeoJSON ring without its closing point, as tuples."""
    pts = [tuple(p[:2]) for p in ring]
    return pts[:-1] if pts[0] == pts[-1] else pts


class ToolsCase(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="quor2d-tools-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, text):
        with open(self.path(name), "w") as f:
            f.write(text)
        return self.path(name)

    def assertOk(self, res):
        self.assertEqual(res.returncode, 0, "stdout:\n%s\nstderr:\n%s" % (res.stdout, res.stderr))

    def assertPolyFile(self, path, rings):
        """path holds exactly the given rings (first outer, then holes), correctly oriented."""
        got = read_poly(path)
        with open(path) as f:
            self.assertTrue(f.readline().startswith("# converted from "), path)
        self.assertEqual([k for k, _ in got], ["out"] + ["in"] * (len(rings) - 1), path)
        for k, ((kind, g), want) in enumerate(zip(got, rings)):
            self.assertTrue(same_cycle(g, want, 1e-9), "%s ring %d differs from the input" % (path, k))
            if kind == "out":
                self.assertGreater(area2(g), 0, "%s: outer ring must be counter-clockwise" % path)
            else:
                self.assertLess(area2(g), 0, "%s: hole %d must be clockwise" % (path, k))

    def assertQuor2dReads(self, poly):
        """quor2d decomposes the file: status 0 and at least one piece."""
        res = run([QUOR2D, os.path.basename(poly), "-polys"], os.path.dirname(poly))
        self.assertOk(res)
        self.assertNotIn("! Error", res.stderr)
        self.assertTrue(os.path.exists(poly + "_00000.poly"), "quor2d wrote no piece for %s" % poly)


class GeoJSONTest(ToolsCase):
    def setUp(self):
        super().setUp()
        self.fixture = os.path.join(SOURCE, "tests", "data", "countries.geojson")
        with open(self.fixture) as f:
            self.doc = json.load(f)

    def source_rings(self, feature, polygon):
        geom = self.doc["features"][feature]["geometry"]
        coords = geom["coordinates"] if geom["type"] == "Polygon" else geom["coordinates"][polygon]
        return [open_ring(r) for r in coords]

    def test_country_polygons_keep_every_ring_and_point(self):
        # South Africa (a Polygon with Lesotho as hole, rings as the format
        # recommends) and Italy (a MultiPolygon: the mainland with two holes
        # and Sardinia, every ring the wrong way round).
        res = run_tool("geojson2poly", [self.fixture, "--prefix", self.path("c")], self.dir)
        self.assertOk(res)
        self.assertEqual(sorted(os.listdir(self.dir)), ["c-0-0.poly", "c-1-0.poly", "c-1-1.poly"])
        self.assertEqual(len(res.stdout.strip().split("\n")), 3, res.stdout)
        self.assertPolyFile(self.path("c-0-0.poly"), self.source_rings(0, 0))
        self.assertPolyFile(self.path("c-1-0.poly"), self.source_rings(1, 0))
        self.assertPolyFile(self.path("c-1-1.poly"), self.source_rings(1, 1))

    def test_names_from_a_property(self):
        res = run_tool("geojson2poly", [self.fixture, "--prefix", self.path("c"), "--name-property", "name"],
                       self.dir)
        self.assertOk(res)
        self.assertEqual(sorted(os.listdir(self.dir)),
                         ["c-Italy-0.poly", "c-Italy-1.poly", "c-South_Africa-0.poly"])

    def test_default_prefix_is_the_input_without_extension(self):
        src = shutil.copy(self.fixture, self.path("world.geojson"))
        self.assertOk(run_tool("geojson2poly", [src], self.dir))
        self.assertTrue(os.path.exists(self.path("world-1-1.poly")))

    def test_decomposed_pieces_cover_the_country_in_its_own_coordinates(self):
        # Full round trip: GeoJSON -> .poly -> quor2d pieces -> GeoJSON. quor2d
        # scales to unit radius; the pieces must come back in degrees and
        # cover the country (Italy's two tiny holes may be filled).
        self.assertOk(run_tool("geojson2poly", [self.fixture, "--prefix", self.path("c")], self.dir))
        for name, (f, k) in (("c-0-0.poly", (0, 0)), ("c-1-0.poly", (1, 0))):
            with self.subTest(name=name):
                poly = self.path(name)
                self.assertQuor2dReads(poly)
                out = self.path(name + ".geojson")
                self.assertOk(run_tool("poly2geojson", ["--pieces", poly, "-o", out], self.dir))
                with open(out) as fh:
                    pieces = [shape(ft["geometry"]) for ft in json.load(fh)["features"]]
                self.assertGreater(len(pieces), 1)
                rings = self.source_rings(f, k)
                country = Polygon(rings[0], rings[1:])
                union = unary_union(pieces)
                self.assertLess(union.symmetric_difference(country).area, 1e-3 * country.area)
                self.assertAlmostEqual(sum(p.area for p in pieces), union.area, delta=1e-6 * country.area)

    def test_standard_input_and_single_output_file(self):
        feature = json.dumps({"type": "Feature", "properties": {},
                              "geometry": {"type": "Polygon",
                                           "coordinates": [[[0, 0], [0, 4], [4, 4], [4, 0], [0, 0]],
                                                           [[1, 1], [2, 1], [2, 2], [1, 1]]]}})
        res = run_tool("geojson2poly", ["-", "-o", self.path("sq.poly")], self.dir, stdin=feature)
        self.assertOk(res)
        self.assertPolyFile(self.path("sq.poly"), [[(0, 0), (4, 0), (4, 4), (0, 4)], [(1, 1), (2, 1), (2, 2)]])

    def test_skip_other_geometries_on_request(self):
        doc = json.dumps({"type": "FeatureCollection", "features": [
            {"type": "Feature", "properties": {}, "geometry": {"type": "Point", "coordinates": [0, 0]}},
            {"type": "Feature", "properties": {}, "geometry": {"type": "Polygon",
                                                               "coordinates": [[[0, 0], [1, 0], [0, 1]]]}}]})
        src = self.write("mixed.geojson", doc)
        res = run_tool("geojson2poly", [src, "--skip-other"], self.dir)
        self.assertOk(res)
        self.assertIn("warning: skipped feature 0", res.stderr)
        self.assertTrue(os.path.exists(self.path("mixed-1-0.poly")))
        self.assertFalse(os.path.exists(self.path("mixed-0-0.poly")))


    def test_invalid_polygons_repaired_or_skipped_on_request(self):
        # A square, a bow tie (crosses itself), a square with a sliver hole
        # whose points collapse, a ring on one line (no area to repair).
        def feature(rings):
            return {"type": "Feature", "properties": {}, "geometry": {"type": "Polygon", "coordinates": rings}}
        square = [[0, 0], [4, 0], [4, 4], [0, 4], [0, 0]]
        doc = json.dumps({"type": "FeatureCollection", "features": [
            feature([square]),
            feature([[[0, 0], [4, 4], [4, 0], [0, 4], [0, 0]]]),
            feature([[[0, 0], [10, 0], [10, 10], [0, 10], [0, 0]], [[2, 2], [6, 2], [6, 2.0000000000001], [2, 2]]]),
            feature([[[0, 0], [1, 1], [2, 2], [0, 0]]])]})
        src = self.write("bad.geojson", doc)

        def outputs():
            return sorted(n for n in os.listdir(self.dir) if n.endswith(".poly"))

        def clear():
            for n in outputs():
                os.remove(self.path(n))

        res = run_tool("geojson2poly", [src], self.dir)
        self.assertEqual(res.returncode, 1)
        self.assertIn("feature 1 is invalid", res.stderr)
        self.assertEqual(outputs(), [])

        res = run_tool("geojson2poly", [src, "--skip-invalid"], self.dir)
        self.assertOk(res)
        self.assertEqual(outputs(), ["bad-0-0.poly"])
        self.assertIn("warning: skipped 3 invalid polygons", res.stderr)
        clear()

        # The repair stops at the ring without area unless skipping too.
        res = run_tool("geojson2poly", [src, "--make-valid"], self.dir)
        self.assertEqual(res.returncode, 1)
        self.assertIn("error: feature 3: the repaired polygon has no area", res.stderr)
        self.assertEqual(outputs(), [])

        res = run_tool("geojson2poly", [src, "--make-valid", "--skip-invalid"], self.dir)
        self.assertOk(res)
        self.assertEqual(outputs(), ["bad-0-0.poly", "bad-1-0.poly", "bad-1-1.poly", "bad-2-0.poly"])
        self.assertIn("warning: repaired feature 1 with make_valid into 2 polygons", res.stderr)
        self.assertIn("warning: skipped 1 invalid polygon\n", res.stderr)
        # The bow tie's two triangles cover it; the sliver hole is gone.
        self.assertPolyFile(self.path("bad-2-0.poly"), [[(0, 0), (10, 0), (10, 10), (0, 10)]])
        halves = [Polygon(read_poly(self.path("bad-1-%d.poly" % k))[0][1]) for k in (0, 1)]
        self.assertAlmostEqual(sum(h.area for h in halves), 8.0)
        for name in outputs():
            self.assertQuor2dReads(self.path(name))


    def test_multipolygon_parts_may_touch_but_not_overlap(self):
        def multi(*squares):
            return {"type": "MultiPolygon",
                    "coordinates": [[[[x, y], [x + 4, y], [x + 4, y + 4], [x, y + 4], [x, y]]] for x, y in squares]}
        doc = json.dumps({"type": "FeatureCollection", "features": [
            {"type": "Feature", "properties": {}, "geometry": multi((0, 0), (4, 0), (8, 4))},
            {"type": "Feature", "properties": {}, "geometry": multi((20, 0), (22, 2))}]})
        src = self.write("multi.geojson", doc)
        res = run_tool("geojson2poly", [src], self.dir)
        self.assertEqual(res.returncode, 1)
        self.assertIn("error: feature 1: polygons 0 and 1 overlap near", res.stderr)

        res = run_tool("geojson2poly", [src, "--skip-invalid"], self.dir)
        self.assertOk(res)
        self.assertEqual(sorted(n for n in os.listdir(self.dir) if n.endswith(".poly")),
                         ["multi-0-0.poly", "multi-0-1.poly", "multi-0-2.poly"])
        self.assertIn("warning: skipped invalid polygon: feature 1: polygons 0 and 1 overlap", res.stderr)

        # --make-valid writes GEOS make_valid's area of the whole MultiPolygon,
        # in parts that no longer overlap.
        from shapely.validation import make_valid
        res = run_tool("geojson2poly", [src, "--make-valid", "--prefix", "mv"], self.dir)
        self.assertOk(res)
        self.assertIn("warning: repaired feature 1 with make_valid", res.stderr)
        parts = [Polygon(read_poly(self.path(n))[0][1], [r for _k, r in read_poly(self.path(n))[1:]])
                 for n in sorted(os.listdir(self.dir)) if n.startswith("mv-1-")]
        union = unary_union(parts)
        self.assertAlmostEqual(sum(p.area for p in parts), union.area)
        fixed = make_valid(shape(json.loads(doc)["features"][1]["geometry"]))
        self.assertLess(union.symmetric_difference(fixed).area, 1e-9)

    def test_small_ring_far_from_the_origin_keeps_its_area_and_turn(self):
        # A building-sized ring in degrees, detail in the ninth decimal.
        ring = [[12.000000001, 45.000000001], [12.000000005, 45.000000001], [12.000000005, 45.000000004],
                [12.000000003, 45.000000002], [12.000000001, 45.000000004]]
        for name, pts in (("ccw", ring), ("cw", ring[::-1])):
            with self.subTest(ring=name):
                src = self.write(name + ".geojson", json.dumps(
                    {"type": "Polygon", "coordinates": [pts + [pts[0]]]}))
                res = run_tool("geojson2poly", [src, "-o", self.path(name + ".poly")], self.dir)
                self.assertOk(res)
                # (area2 here would lose this ring's area to rounding as well)
                [(kind, got)] = read_poly(self.path(name + ".poly"))
                self.assertEqual(kind, "out")
                self.assertTrue(same_cycle(got, [tuple(p) for p in ring]))
                self.assertTrue(Polygon(got).exterior.is_ccw)
        self.assertQuor2dReads(self.path("ccw.poly"))


class WKTTest(ToolsCase):
    def test_multipolygon_with_hole(self):
        wkt = ("MULTIPOLYGON(((0 0,10 0,10 10,0 10,0 0),(2 2,2 8,8 8,8 2,2 2)),"
               "((20 0,30 0,25 8.5,20 0)))")
        src = self.write("shape.wkt", "SRID=4326;" + wkt + "\n")
        res = run_tool("wkt2poly", [src], self.dir)
        self.assertOk(res)
        self.assertPolyFile(self.path("shape-0-0.poly"),
                            [[(0, 0), (10, 0), (10, 10), (0, 10)], [(2, 2), (2, 8), (8, 8), (8, 2)]])
        self.assertPolyFile(self.path("shape-0-1.poly"), [[(20, 0), (30, 0), (25, 8.5)]])
        self.assertQuor2dReads(self.path("shape-0-0.poly"))

    def test_inline_text_drops_repeats_and_height(self):
        res = run_tool("wkt2poly", ["-e", "POLYGON Z((0 0 5,0 3 5,0 3 5,3 0 5,0 0 5))", "-o", self.path("t.poly")],
                       self.dir)
        self.assertOk(res)
        self.assertPolyFile(self.path("t.poly"), [[(0, 0), (3, 0), (0, 3)]])


def cubic(p, t):
    s = 1 - t
    return tuple(s ** 3 * p[0][i] + 3 * s * s * t * p[1][i] + 3 * s * t * t * p[2][i] + t ** 3 * p[3][i]
                 for i in range(2))


def quad(p, t):
    s = 1 - t
    return tuple(s * s * p[0][i] + 2 * s * t * p[1][i] + t * t * p[2][i] for i in range(2))


def seg_dist(p, a, b):
    dx, dy = b[0] - a[0], b[1] - a[1]
    L = dx * dx + dy * dy
    t = 0.0 if L == 0 else max(0.0, min(1.0, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / L))
    return math.hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dy)


class SVGTest(ToolsCase):
    fixture = None

    def setUp(self):
        super().setUp()
        self.fixture = os.path.join(SOURCE, "tests", "data", "glyph-B.svg")

    def test_glyph_rings_round_trip_upright(self):
        # The B of the fixture is a corpus glyph drawn with baseline y=800 in
        # SVG's downward y; negating y gives the glyph moved down by 800.
        res = run_tool("svg2poly", [self.fixture, "--prefix", self.path("g")], self.dir)
        self.assertOk(res)
        corpus = read_poly(os.path.join(CORPUS, "glyph-DejaVuSans-66.poly"))
        want = [[(x, y - 800.0) for x, y in r] for _, r in corpus]
        self.assertPolyFile(self.path("g-0-0.poly"), want)
        self.assertQuor2dReads(self.path("g-0-0.poly"))

    def test_keep_y(self):
        res = run_tool("svg2poly", ["-d", "M0 0 H4 V3 Z", "--keep-y", "-o", self.path("k.poly")], self.dir)
        self.assertOk(res)
        self.assertPolyFile(self.path("k.poly"), [[(0, 0), (4, 0), (4, 3)]])

    def test_curves_stay_within_the_tolerance(self):
        tol = 0.5
        res = run_tool("svg2poly", [self.fixture, "--prefix", self.path("g"), "--keep-y", "--tolerance", str(tol)],
                       self.dir)
        self.assertOk(res)
        rings = read_poly(self.path("g-1-0.poly"))
        self.assertEqual([k for k, _ in rings], ["out", "in"])
        # Outer ring: a circle of radius 200 around (1100, 400) from two arcs.
        outer = rings[0][1]
        self.assertLess(len(outer), 100)
        for k, p in enumerate(outer):
            self.assertAlmostEqual(math.hypot(p[0] - 1100, p[1] - 400), 200, delta=1e-6)
            q = outer[(k + 1) % len(outer)]
            mid = ((p[0] + q[0]) / 2, (p[1] + q[1]) / 2)
            self.assertLessEqual(200 - math.hypot(mid[0] - 1100, mid[1] - 400), tol)
        # Hole: a quadratic and a cubic segment; every vertex on the curve and
        # every curve point within tol of the polyline.
        hole = rings[1][1]
        Q = [(1000, 400), (1100, 250), (1200, 400)]
        C = [(1200, 400), (1150, 500), (1050, 500), (1000, 400)]
        curve = [quad(Q, i / 2000) for i in range(2001)] + [cubic(C, i / 2000) for i in range(2001)]
        dense = list(zip(curve, curve[1:]))
        for p in hole:
            self.assertLess(min(seg_dist(p, a, b) for a, b in dense), 1e-3)
        edges = list(zip(hole, hole[1:] + hole[:1]))
        worst = max(min(seg_dist(c, a, b) for a, b in edges) for c in curve[::10])
        self.assertLessEqual(worst, tol * 1.001)
        self.assertGreater(worst, tol / 20, "far more points than the tolerance needs")

    def test_path_data_commands(self):
        # Relative and smooth commands: S mirrors the previous control point,
        # so the second curve is (10,0) (10,-10) (20,-10) (20,0).
        res = run_tool("svg2poly", ["-d", "M0 0 C0 10 10 10 10 0 S20 -10 20 0 v-20 h-20 z", "--keep-y",
                                    "--tolerance", "0.01", "-o", self.path("s.poly")], self.dir)
        self.assertOk(res)
        ring = read_poly(self.path("s.poly"))[0][1]
        second = [cubic([(10, 0), (10, -10), (20, -10), (20, 0)], i / 500) for i in range(501)]
        on_second = [p for p in ring if 10 < p[0] < 20 and p[1] < 0 and p[1] > -10]
        self.assertGreater(len(on_second), 3)
        for p in on_second:
            self.assertLess(min(seg_dist(p, a, b) for a, b in zip(second, second[1:])), 1e-3)
        for corner in [(20, -20), (0, -20)]:
            self.assertIn(corner, ring)

    def test_nesting_makes_holes_and_separate_polygons(self):
        d = "M0 0H10V10H0Z M2 2H8V8H2Z M4 4H6V6H4Z M20 0H25V5H20Z"
        res = run_tool("svg2poly", ["-d", d, "--keep-y", "--prefix", self.path("n")], self.dir)
        self.assertOk(res)
        self.assertEqual([len(read_poly(self.path("n-0-%d.poly" % k))) for k in range(3)], [2, 1, 1])


class Poly2GeoJSONTest(ToolsCase):
    def test_files_become_features(self):
        a = self.write("a.poly", "# two outer rings\n2\n3 out\n0 0\n1 0\n0 1\n1 2 3\n3 out\n5 5\n6 5\n5 6\n1 2 3\n")
        b = self.write("b.poly", "2\n4 out\n0 0\n0 4\n4 4\n4 0\n1 2 3 4\n3 in\n1 1\n2 1\n1 2\n1 2 3\n")
        res = run_tool("poly2geojson", [a, b], self.dir)
        self.assertOk(res)
        doc = json.loads(res.stdout)
        self.assertEqual(doc["type"], "FeatureCollection")
        fa, fb = doc["features"]
        self.assertEqual(fa["geometry"]["type"], "MultiPolygon")
        self.assertEqual(fb["geometry"]["type"], "Polygon")
        self.assertEqual(fb["properties"]["file"], "b.poly")
        outer, hole = fb["geometry"]["coordinates"]
        self.assertEqual(outer[0], outer[-1])
        self.assertTrue(same_cycle(open_ring(outer), [(0, 0), (4, 0), (4, 4), (0, 4)]))
        self.assertGreater(area2(open_ring(outer)), 0)
        self.assertLess(area2(open_ring(hole)), 0)

    def test_piece_files_of_an_earlier_run_are_refused(self):
        # A comb cut into four pieces, then the file replaced by a one-notch
        # shape cut into three: the fourth piece file is left from the first run.
        comb = self.write("shape.poly", "1\n10 out\n0 0\n10 0\n10 10\n8 10\n7 3\n6 10\n4 10\n3 3\n2 10\n0 10\n"
                                        "1 2 3 4 5 6 7 8 9 10\n")
        self.assertOk(run([QUOR2D, "shape.poly", "-polys"], self.dir))
        first = sorted(n for n in os.listdir(self.dir) if n.startswith("shape.poly_"))
        self.write("shape.poly", "1\n5 out\n0 0\n10 0\n10 10\n5 3\n0 10\n1 2 3 4 5\n")
        self.assertOk(run([QUOR2D, "shape.poly", "-polys"], self.dir))
        second = sorted(n for n in os.listdir(self.dir) if n.startswith("shape.poly_"))
        self.assertEqual(first, second)  # the stale file is still there
        res = run_tool("poly2geojson", ["--pieces", comb, "-o", self.path("pieces.geojson")], self.dir)
        self.assertEqual(res.returncode, 1)
        self.assertRegex(res.stderr, r"^error: shape.poly_0000\d.poly and shape.poly_0000\d.poly overlap")
        self.assertFalse(os.path.exists(self.path("pieces.geojson")))

    def test_pieces_are_scaled_back(self):
        # Input square of radius 2 (corners 2 from the mean); its two pieces
        # as quor2d writes them, in unit-radius coordinates.
        s = 2 / math.sqrt(2)
        self.write("in.poly", "1\n4 out\n%r %r\n%r %r\n%r %r\n%r %r\n1 2 3 4\n" % (-s, -s, s, -s, s, s, -s, s))
        self.write("in.poly_00000.poly", "1\n3 out\n-0.5 -0.5\n0.5 -0.5\n0.5 0.5\n1 2 3\n")
        self.write("in.poly_00001.poly", "1\n3 out\n-0.5 -0.5\n0.5 0.5\n-0.5 0.5\n1 2 3\n")
        self.write("in.poly_extra.poly", "not a piece")
        for extra, factor in (([], 2.0), (["--scaled"], 1.0), (["--negated"], -2.0)):
            with self.subTest(options=extra):
                res = run_tool("poly2geojson", ["--pieces", self.path("in.poly")] + extra, self.dir)
                self.assertOk(res)
                feats = json.loads(res.stdout)["features"]
                self.assertEqual([f["properties"]["piece"] for f in feats], [0, 1])
                ring = open_ring(feats[0]["geometry"]["coordinates"][0])
                want = [(-0.5 * factor, -0.5 * factor), (0.5 * factor, -0.5 * factor), (0.5 * factor, 0.5 * factor)]
                self.assertTrue(same_cycle(ring, want, 1e-12), ring)

    def test_pieces_of_a_small_ring_far_from_the_origin_come_back_in_place(self):
        # A hexagon 1e-4 wide in degrees: quor2d scales it by 1e4 about the
        # origin, so the scale must be undone with quor2d's own radius, to the bit
        # (what is left is the rounding of the piece files, about 1e-7 of the area).
        ring = [(12.522041133, 45.1), (12.52205, 45.100086603), (12.52198641, 45.100023539),
                (12.5219, 45.1), (12.52197402, 45.099955001), (12.52205, 45.099913397)]
        self.write("hex.poly", "1\n6 out\n%s\n1 2 3 4 5 6\n" % "\n".join("%r %r" % p for p in ring))
        self.assertOk(run([QUOR2D, "hex.poly", "-polys"], self.dir))
        res = run_tool("poly2geojson", ["--pieces", self.path("hex.poly")], self.dir)
        self.assertOk(res)
        pieces = [shape(f["geometry"]) for f in json.loads(res.stdout)["features"]]
        self.assertGreater(len(pieces), 1)
        given = Polygon(ring)
        self.assertLess(unary_union(pieces).symmetric_difference(given).area, 1e-6 * given.area)

    def test_piece_vertices_are_the_input_vertices_bit_for_bit(self):
        # Every piece vertex is an input vertex: it comes back as the input
        # file gives it, not rounded and scaled back (an ulp or more off).
        hexagon = [(12.522041133, 45.1), (12.52205, 45.100086603), (12.52198641, 45.100023539),
                   (12.5219, 45.1), (12.52197402, 45.099955001), (12.52205, 45.099913397)]
        notched = [(123456.789 + 0.3 * x, -98765.4321 + 0.3 * y)
                   for x, y in [(0, 0), (4, 0), (4, 4), (2.5, 4), (2, 1), (1.5, 4), (0, 4)]]
        hole = [(123456.789 + 0.3 * x, -98765.4321 + 0.3 * y) for x, y in [(0.5, 0.5), (0.5, 1.5), (1.5, 1.5)]]
        cases = [("hexagon", [("out", hexagon)], []), ("notched", [("out", notched), ("in", hole)], []),
                 ("negated", [("out", notched), ("in", hole)], ["-P"])]
        for name, rings, flags in cases:
            with self.subTest(name):
                text = "%d\n" % len(rings) + "".join(
                    "%d %s\n%s\n%s\n" % (len(r), kind, "\n".join("%r %r" % p for p in r),
                                           " ".join(str(i + 1) for i in range(len(r))))
                    for kind, r in rings)
                self.write(name + ".poly", text)
                self.assertOk(run([QUOR2D, name + ".poly", "-polys"] + flags, self.dir))
                extra = ["--negated"] if flags else []
                res = run_tool("poly2geojson", ["--pieces", self.path(name + ".poly")] + extra, self.dir)
                self.assertOk(res)
                given = {p for _kind, r in rings for p in r}
                pieces = [shape(f["geometry"]) for f in json.loads(res.stdout)["features"]]
                self.assertGreater(len(pieces), 1)
                for piece in pieces:
                    for ring in [piece.exterior] + list(piece.interiors):
                        for c in ring.coords:
                            self.assertIn(c, given)


    def test_pieces_are_scaled_back_by_the_factor_the_run_used(self):
        # A small square far from the origin: quor2d multiplies by the float
        # reciprocal of its float radius, so scaling back by any other factor
        # (the double radius, say) shifts the piece by far more than the
        # rounding of the 7 decimals of a piece file allows.
        corners = [(1000.25, 2000.5), (1000.75, 2000.5), (1000.75, 2001.0), (1000.25, 2001.0)]
        self.write("far.poly", "1\n4 out\n%s\n1 2 3 4\n" % "\n".join("%r %r" % p for p in corners))
        self.assertOk(run([QUOR2D, "far.poly", "-polys"], self.dir))
        res = run_tool("poly2geojson", ["--pieces", self.path("far.poly")], self.dir)
        self.assertOk(res)
        feats = json.loads(res.stdout)["features"]
        self.assertEqual(len(feats), 1)
        ring = open_ring(feats[0]["geometry"]["coordinates"][0])
        radius = 0.25 * math.sqrt(2)  # a written decimal is off by 0.5e-7 of it at most
        self.assertTrue(same_cycle(ring, corners, 0.6e-7 * radius), ring)

# (tool, arguments, file name and content or None, text the error must contain)
MALFORMED = [
    ("geojson2poly", ["in.geojson"], '{"type": "Polygon", "coordinates": [[[0,0],[1,0]', "not valid JSON"),
    ("geojson2poly", ["in.geojson"], "[1, 2, 3]", "not a GeoJSON object"),
    ("geojson2poly", ["in.geojson"], '{"type": "Point", "coordinates": [0, 0]}', "not a Polygon"),
    ("geojson2poly", ["in.geojson"], '{"type": "LineString", "coordinates": [[0, 0], [1, 1]]}', "not a Polygon"),
    ("geojson2poly", ["in.geojson"], '{"type": "FeatureCollection", "features": []}', "empty"),
    ("geojson2poly", ["in.geojson"], '{"type": "Polygon", "coordinates": []}', "empty geometry"),
    ("geojson2poly", ["in.geojson"], '{"type": "MultiPolygon", "coordinates": []}', "empty geometry"),
    ("geojson2poly", ["in.geojson"], '{"type": "Feature", "properties": {}, "geometry": null}', "null"),
    ("geojson2poly", ["in.geojson"], '{"type": "Polygon", "coordinates": [[[0,0],[2,2],[2,0],[0,2],[0,0]]]}',
     "crosses itself"),
    ("geojson2poly", ["in.geojson"], '{"type": "Polygon", "coordinates": [[[0,0],[1,0],[0,0]]]}',
     "at least 3"),
    ("geojson2poly", ["in.geojson"], '{"type": "Polygon", "coordinates": [[[0,0],["1",0],[0,1],[0,0]]]}',
     "numbers"),
    ("geojson2poly", ["in.geojson"],
     '{"type": "Polygon", "coordinates": [[[0,0],[4,0],[4,4],[0,4]], [[5,5],[6,5],[6,6]]]}', "outside"),
    ("geojson2poly", ["in.geojson"], "  \n", "empty"),
    ("geojson2poly", ["in.geojson"],
     '{"type": "Polygon", "coordinates": [[[0,0],[1%s,0],[0,1]]]}' % ("0" * 400), "not finite"),
    ("geojson2poly", ["in.geojson"],
     '{"type": "MultiPolygon", "coordinates": [[[[0,0],[4,0],[4,4],[0,4]]], [[[3,3],[6,3],[6,6],[3,6]]]]}',
     "polygons 0 and 1 overlap near"),
    ("geojson2poly", ["missing.geojson"], None, "No such file"),
    ("geojson2poly", ["in.geojson", "-o", "one.poly"],
     '{"type": "MultiPolygon", "coordinates": [[[[0,0],[1,0],[0,1]]], [[[5,5],[6,5],[5,6]]]]}', "holds 2 polygons"),
    ("geojson2poly", ["in.geojson", "--bogus"], "{}", "unrecognized arguments"),
    ("wkt2poly", ["in.wkt"], "POLYGON((0 0, 1 0, 1 1, 0 0)", "not valid WKT"),
    ("wkt2poly", ["in.wkt"], "hello world", "not valid WKT"),
    ("wkt2poly", ["in.wkt"], "LINESTRING(0 0, 1 1)", "not a POLYGON"),
    ("wkt2poly", ["in.wkt"], "POLYGON EMPTY", "empty geometry"),
    ("wkt2poly", ["in.wkt"], "MULTIPOLYGON(((0 0,4 0,4 4,0 0)),((0 0,4 0,4 4,0 0)))", "overlap"),
    ("wkt2poly", ["in.wkt"], "POLYGON((0 0,4 0,4 4,0 0))\nPOLYGON((5 0,9 0,9 4,5 0))",
     "unexpected text after the geometry"),
    ("wkt2poly", ["in.wkt"], "POLYGON((0 0, 2 2, 2 0, 0 2, 0 0))", "crosses itself"),
    ("wkt2poly", ["in.wkt"], "GEOMETRYCOLLECTION(POLYGON((0 0,1 0,1 1,0 0)),POINT(1 1))", "POINT"),
    ("svg2poly", ["-d", "M0 0 L10 0 L10 10"], None, "not closed"),
    ("svg2poly", ["-d", "M0 0 L10 x L10 10 Z"], None, "syntax error"),
    ("svg2poly", ["-d", "0 0 L10 0 L10 10 Z"], None, "must start with M"),
    ("svg2poly", ["-d", "M0 0 L10 0 K 3 Z"], None, "not a path command"),
    ("svg2poly", ["-d", "M0 0 L10"], None, "needs 2 numbers"),
    ("svg2poly", ["-d", "M0 0 A 5 5 0 2 1 10 0 Z"], None, "arc flags"),
    ("svg2poly", ["-d", "M0 0 L10 10 L10 0 L0 10 Z"], None, "crosses itself"),
    ("svg2poly", ["-d", "M0 0 H10 V10 H0 Z M5 -1 V11 H6 Z"], None, "cross or touch"),
    ("svg2poly", ["-d", "M0 0 H10 V10 Z", "--tolerance", "-1"], None, "tolerance"),
    ("svg2poly", ["in.svg"], '<svg xmlns="http://www.w3.org/2000/svg"><path d="M0 0 L1 0 L1 1 Z"></svg>',
     "not a well-formed SVG"),
    ("svg2poly", ["in.svg"], '<svg xmlns="http://www.w3.org/2000/svg"><text>A</text></svg>', "no path"),
    ("svg2poly", ["in.svg"], '<svg xmlns="http://www.w3.org/2000/svg"><path d="M0 0 L1 0 Q 1"/></svg>',
     "syntax error"),
    ("svg2poly", ["in.svg"], '<svg xmlns="http://www.w3.org/2000/svg"><g transform="scale(2) rotate(x)">'
     '<path d="M0 0 L1 0 L1 1 Z"/></g></svg>', "'x' is not a number"),
    ("svg2poly", ["in.svg"], '<svg xmlns="http://www.w3.org/2000/svg"><path transform="scale(2) skew(3)" '
     'd="M0 0 L1 0 L1 1 Z"/></svg>', "expected matrix, translate"),
    ("poly2geojson", ["bad.poly"], "1\n4 out\n0 0\n1 0\n1 1\n", "file ends"),
    ("poly2geojson", ["bad.poly"], "1\n3 out\n0 0\n1 0\n1 1\n1 2 4\n", "outside 1..3"),
    ("poly2geojson", ["bad.poly"], "1\n3 out\n0 0\n1 zero\n1 1\n1 2 3\n", "expected a y coordinate"),
    ("poly2geojson", ["bad.poly"], "1\n3 in\n0 0\n1 0\n1 1\n1 2 3\n", "no outer ring"),
    ("poly2geojson", ["--pieces", "bad.poly"], "1\n3 out\n0 0\n1 0\n1 1\n1 2 3\n", "no piece files"),
    ("poly2geojson", [], None, "no input"),
]


class MalformedInputTest(ToolsCase):
    def test_malformed_input_is_one_error_line(self):
        for name, args, content, expect in MALFORMED:
            with self.subTest(tool=name, args=args, content=content):
                work = tempfile.mkdtemp(dir=self.dir)
                if content is not None:
                    fname = next((a for a in args if "." in a and not a.startswith("-") and " " not in a),
                                 "in.txt")
                    with open(os.path.join(work, fname), "w") as f:
                        f.write(content)
                before = set(os.listdir(work))
                res = run_tool(name, args, work)
                self.assertNotEqual(res.returncode, 0)
                lines = res.stderr.strip().split("\n")
                self.assertEqual(len(lines), 1, res.stderr)
                self.assertTrue(lines[0].startswith("error: "), res.stderr)
                self.assertIn(expect, lines[0])
                self.assertNotIn("Traceback", res.stderr)
                self.assertEqual(set(os.listdir(work)), before, "files written despite the error")


class HelpTest(ToolsCase):
    def test_every_tool_explains_itself(self):
        for name, words in (("geojson2poly", ["MultiPolygon", "PREFIX-F-P.poly"]),
                            ("wkt2poly", ["MULTIPOLYGON", "PREFIX-F-P.poly"]),
                            ("svg2poly", ["--tolerance", "closed", "PREFIX-F-P.poly"]),
                            ("poly2geojson", ["--pieces", "FeatureCollection"])):
            with self.subTest(tool=name):
                res = run_tool(name, ["--help"], self.dir)
                self.assertOk(res)
                self.assertIn("usage: quor2d-" + name, res.stdout)
                for w in words:
                    self.assertIn(w, res.stdout)


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    ap.add_argument("--quor2d", required=True)
    ap.add_argument("--source", required=True)
    ap.add_argument("--corpus", required=True)
    opts, rest = ap.parse_known_args()
    CORPUS = os.path.abspath(opts.corpus)
    QUOR2D = os.path.abspath(opts.quor2d)
    SOURCE = os.path.abspath(opts.source)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
