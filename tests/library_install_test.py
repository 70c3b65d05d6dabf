#!/usr/bin/python3
"""Installs the build into a fresh prefix and uses the library from there.

Usage: library_install_test.py --cmake CMAKE --build BUILD_DIR --source SOURCE_DIR
                               [--cxx CXX] [--launcher CCACHE] [--python-dir REL]

Runs `cmake --install BUILD_DIR --prefix P` into a temporary P, then:
  * checks that P holds the header, libquor2d.a and the CMake package, and
    that the package names no folder of the source or build tree;
  * configures a copy of examples/ (CMakeLists.txt and decompose_example.cpp)
    against P with find_package(quor2d), builds and runs it, and checks that
    the pieces it prints tile the square with the triangular hole;
  * with --python-dir (the package's folder relative to P), imports quor2d
    from P with PYTHONPATH, runs examples/decompose_example.py with it and
    checks its pieces the same way.
"""
import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile

from shapely import wkt
from shapely.geometry import Polygon

SHAPE = Polygon([(0, 0), (10, 0), (10, 10), (0, 10)], [[(4, 4), (5, 6), (6, 4)]])


def fail(msg):
    print("FAIL: " + msg)
    sys.exit(1)


def run(cmd, cwd, env=None, timeout=300):
    res = subprocess.run(cmd, cwd=cwd, env=env, capture_output=True, text=True, timeout=timeout)
    if res.returncode != 0:
        fail("%s: status %d\n%s%s" % (" ".join(cmd), res.returncode, res.stdout[-3000:], res.stderr[-3000:]))
    return res


def check_tiling(pieces, what, rel=1e-9):
    if not pieces:
        fail(what + ": no pieces")
    total = sum(p.area for p in pieces)
    union = pieces[0]
    for p in pieces[1:]:
        union = union.union(p)
    if not all(p.is_valid and p.area > 0 for p in pieces):
        fail(what + ": a piece is invalid or empty")
    if abs(total - SHAPE.area) > rel * SHAPE.area or union.symmetric_difference(SHAPE).area > rel * SHAPE.area:
        fail("%s: the pieces (total area %r) do not tile the input (area %r)" % (what, total, SHAPE.area))


def parse_cpp_output(text):
    """Pieces from the example's output: 'N pieces, C cuts', then per piece a
    'piece ...' line, an '  outer: x y x y ...' line and '  hole: ...' lines."""
    lines = text.splitlines()
    count = int(lines[0].split()[0])
    pieces, outer, holes = [], None, []

    def ring(line):
        v = [float(t) for t in line.split(":", 1)[1].split()]
        return list(zip(v[0::2], v[1::2]))

    for line in lines[1:]:
        if line.startswith("piece"):
            if outer is not None:
                pieces.append(Polygon(outer, holes))
            outer, holes = None, []
        elif line.startswith("  outer:"):
            outer = ring(line)
        elif line.startswith("  hole:"):
            holes.append(ring(line))
        else:
            fail("unexpected line in the example's output: %r" % line)
    if outer is not None:
        pieces.append(Polygon(outer, holes))
    if len(pieces) != count:
        fail("the example announced %d pieces and printed %d" % (count, len(pieces)))
    return pieces


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cmake", required=True)
    ap.add_argument("--build", required=True)
    ap.add_argument("--source", required=True)
    ap.add_argument("--cxx", default="")
    ap.add_argument("--launcher", default="")
    ap.add_argument("--python-dir", default="")
    a = ap.parse_args()
    build = os.path.realpath(a.build)
    source = os.path.realpath(a.source)
    root = tempfile.mkdtemp(prefix="quor2d-library-")
    try:
        prefix = os.path.join(root, "prefix")
        run([a.cmake, "--install", build, "--prefix", prefix], root)

        if not os.path.isfile(os.path.join(prefix, "include", "quor2d", "quor2d.h")):
            fail("include/quor2d/quor2d.h is not installed")
        libs = glob.glob(os.path.join(prefix, "lib*", "**", "libquor2d.a"), recursive=True)
        configs = glob.glob(os.path.join(prefix, "lib*", "**", "cmake", "quor2d", "quor2dConfig.cmake"), recursive=True)
        if len(libs) != 1 or len(configs) != 1:
            fail("expected one libquor2d.a and one quor2dConfig.cmake under %s, found %r and %r" % (prefix, libs, configs))
        package_dir = os.path.dirname(configs[0])
        for name in ["quor2dConfigVersion.cmake", "quor2dTargets.cmake"]:
            if not os.path.isfile(os.path.join(package_dir, name)):
                fail(name + " is not installed")
        for f in glob.glob(os.path.join(package_dir, "*.cmake")):
            text = open(f).read()
            for tree in (source, build):
                if tree in text:
                    fail("%s names %s: the installed package depends on the source or build tree" % (f, tree))

        # The C++ example, built against the installed package only.
        example = os.path.join(root, "example")
        os.mkdir(example)
        for name in ["CMakeLists.txt", "decompose_example.cpp"]:
            shutil.copy(os.path.join(source, "examples", name), example)
        example_build = os.path.join(example, "build")
        configure = [a.cmake, "-S", example, "-B", example_build, "-DCMAKE_BUILD_TYPE=Release",
                     "-DCMAKE_PREFIX_PATH=" + prefix]
        if a.cxx:
            configure.append("-DCMAKE_CXX_COMPILER=" + a.cxx)
        if a.launcher:
            configure.append("-DCMAKE_CXX_COMPILER_LAUNCHER=" + a.launcher)
        # Paths relative to the temporary folder let the compiler cache
        # recognise the same compilation in the next run.
        env = dict(os.environ, CCACHE_BASEDIR=root)
        run(configure, root, env)
        run([a.cmake, "--build", example_build, "-j", "2"], root, env)
        res = run([os.path.join(example_build, "decompose_example")], root)
        pieces = parse_cpp_output(res.stdout)
        first = res.stdout.splitlines()[0]
        readme = open(os.path.join(source, "README.md")).read()
        if "prints `%s`" % first not in readme:
            fail("README.md does not say that the example prints `%s`" % first)
        # The example prints six significant digits.
        check_tiling(pieces, "C++ example", rel=1e-5)
        print("C++ example: %d pieces from the installed library" % len(pieces))

        if a.python_dir:
            site = os.path.join(prefix, a.python_dir)
            env = dict(os.environ, PYTHONPATH=site)
            res = run([sys.executable, "-c", "import quor2d; print(quor2d.__file__)"], root, env)
            if not os.path.realpath(res.stdout.strip()).startswith(os.path.realpath(site)):
                fail("quor2d was imported from %s, not from %s" % (res.stdout.strip(), site))
            res = run([sys.executable, os.path.join(source, "examples", "decompose_example.py")], root, env)
            lines = res.stdout.splitlines()
            count = int(lines[0].split()[0])
            check_tiling([wkt.loads(l) for l in lines[1:1 + count]], "Python example")
            print("Python example: %d pieces from the installed package" % count)

            # quor2d-batch finds the installed package beside its own bin/,
            # without PYTHONPATH.
            bare = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
            out = os.path.join(root, "batch-pieces.geojson")
            fixture = os.path.join(source, "python", "tests", "data", "batch.geojson")
            proc = subprocess.run([os.path.join(prefix, "bin", "quor2d-batch"), fixture, "-o", out, "--jobs", "2"],
                                  cwd=root, env=bare, capture_output=True, text=True, timeout=600)
            # Some features of the fixture are skipped on purpose: status 1.
            if proc.returncode != 1 or not os.path.exists(out) or "7 features" not in proc.stderr:
                fail("installed quor2d-batch: status %d\n%s" % (proc.returncode, proc.stderr))
            print("quor2d-batch: ran from the installed prefix")
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
