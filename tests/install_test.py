#!/usr/bin/python3
"""Installs the build into a fresh prefix and runs what it put on the PATH.

Usage: install_test.py --cmake CMAKE --build BUILD_DIR

Runs `cmake --install BUILD_DIR --prefix P` into a temporary P and checks that
P/bin holds quor2d and the four converters as executables, that `quor2d`
without arguments prints its usage and exits with status 1, that every
converter answers --help, and that an installed converter's output reads
back through the installed quor2d (the converters find their shared module
under P/share/quor2d).

Then `pip install .` of a copy of the source tree into another temporary
prefix, with the system's build tools and nothing downloaded
(--no-build-isolation --no-index): the installed module decomposes a
polygon, finds its pieces' vertices among the input's, and the installed
quor2d-batch writes the pieces of a GeoJSON file.
"""
import argparse
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile

PROGRAMS = ["quor2d", "quor2d-geojson2poly", "quor2d-wkt2poly", "quor2d-svg2poly", "quor2d-poly2geojson"]


def fail(msg):
    print("FAIL: " + msg)
    sys.exit(1)


def run(cmd, cwd, env=None):
    return subprocess.run(cmd, cwd=cwd, env=env, capture_output=True, text=True, timeout=300)


SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

MODULE_CHECK = """
import quor2d, sys
from shapely.geometry import Polygon
outer = [(0.1, 0.1), (6.3, 0.1), (6.3, 2.7), (2.9, 2.7), (2.9, 6.1), (0.1, 6.1)]
pieces = quor2d.decompose(Polygon(outer))
assert len(pieces) == 2, pieces
assert all(set(p.exterior.coords) <= set(outer) for p in pieces)
print(quor2d.__file__)
"""


def pip_install():
    """pip install of a copy of the source tree into a temporary prefix."""
    work = tempfile.mkdtemp(prefix="quor2d-pip-")
    try:
        tree = os.path.join(work, "src")
        shutil.copytree(SOURCE, tree, ignore=shutil.ignore_patterns(".git", "build*", "*.egg-info", "__pycache__"))
        prefix = os.path.join(work, "prefix")
        # The same compiler cache as the build when paths below the copy
        # are taken relative to it.
        env = dict(os.environ, CCACHE_BASEDIR=tree)
        res = subprocess.run([sys.executable, "-m", "pip", "install", "--no-build-isolation", "--no-index",
                              "--no-deps", "--no-cache-dir", "--prefix", prefix, "."], cwd=tree, env=env, capture_output=True,
                             text=True, timeout=900)
        if res.returncode != 0:
            fail("pip install . failed:\n" + (res.stdout + res.stderr)[-3000:])
        site = glob.glob(os.path.join(prefix, "**", "site-packages", "quor2d"), recursive=True) + \
            glob.glob(os.path.join(prefix, "**", "dist-packages", "quor2d"), recursive=True)
        scripts = glob.glob(os.path.join(prefix, "**", "bin", "quor2d-batch"), recursive=True)
        if len(site) != 1 or len(scripts) != 1:
            fail("pip install put quor2d in %r and quor2d-batch in %r" % (site, scripts))
        env = dict(os.environ, PYTHONPATH=os.path.dirname(site[0]))
        res = run([sys.executable, "-c", MODULE_CHECK], work, env)
        if res.returncode != 0 or not res.stdout.startswith(prefix):
            fail("the pip-installed module: status %d\n%s%s" % (res.returncode, res.stdout, res.stderr[-2000:]))
        with open(os.path.join(work, "in.geojson"), "w") as f:
            json.dump({"type": "FeatureCollection", "features": [{"type": "Feature", "properties": {"n": 1},
                       "geometry": {"type": "Polygon", "coordinates": [[[0, 0], [6, 0], [6, 2], [2, 2], [2, 6],
                                                                      [0, 6], [0, 0]]]}}]}, f)
        res = run([scripts[0], "in.geojson", "-o", "out.geojson"], work, env)
        if res.returncode != 0 or "1 features, 1 polygons, 2 pieces" not in res.stderr:
            fail("the pip-installed quor2d-batch: status %d\n%s" % (res.returncode, res.stderr[-2000:]))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cmake", required=True)
    ap.add_argument("--build", required=True)
    a = ap.parse_args()
    prefix = tempfile.mkdtemp(prefix="quor2d-install-")
    try:
        res = run([a.cmake, "--install", a.build, "--prefix", prefix], prefix)
        if res.returncode != 0:
            fail("cmake --install failed:\n" + res.stdout + res.stderr)
        bindir = os.path.join(prefix, "bin")
        for name in PROGRAMS:
            path = os.path.join(bindir, name)
            if not (os.path.isfile(path) and os.access(path, os.X_OK)):
                fail("%s is not installed as an executable" % path)
        # Run the programs by name through PATH, from an unrelated folder.
        env = dict(os.environ, PATH=bindir + os.pathsep + os.environ.get("PATH", ""))
        work = os.path.join(prefix, "work")
        os.mkdir(work)

        res = run(["quor2d"], work, env)
        if res.returncode != 1 or "Usage: " not in res.stderr:
            fail("quor2d without arguments: status %d, stderr %r (expected 1 and the usage text)"
                 % (res.returncode, res.stderr[:300]))
        for name in PROGRAMS[1:]:
            res = run([name, "--help"], work, env)
            if res.returncode != 0 or ("usage: " + name) not in res.stdout:
                fail("%s --help: status %d, output %r" % (name, res.returncode, (res.stdout + res.stderr)[:300]))

        res = run(["quor2d-wkt2poly", "-e", "POLYGON((0 0,6 0,6 6,0 6,0 0),(2 2,2 4,4 4,4 2,2 2))",
                   "-o", "frame.poly"], work, env)
        if res.returncode != 0:
            fail("installed quor2d-wkt2poly failed: " + res.stderr)
        res = run(["quor2d", "frame.poly", "-polys"], work, env)
        if res.returncode != 0 or not os.path.exists(os.path.join(work, "frame.poly_00000.poly")):
            fail("installed quor2d on a converted file: status %d\n%s" % (res.returncode, res.stderr[-1000:]))
        res = run(["quor2d-poly2geojson", "--pieces", "frame.poly", "-o", "frame.geojson"], work, env)
        if res.returncode != 0:
            fail("installed quor2d-poly2geojson failed: " + res.stderr)
    finally:
        shutil.rmtree(prefix, ignore_errors=True)
    pip_install()
    print("install test: quor2d and the converters run from the install prefix; pip install . works")
    return 0


if __name__ == "__main__":
    sys.exit(main())
