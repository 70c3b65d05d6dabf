#!/usr/bin/python3
"""Table test of the tiling checker (check_tiling.py).

Usage: check_tiling_test.py CHECKER

Every case is an input polygon and a set of pieces, written as quor2d writes
them (scaled by 1/R, 7 decimals) into a temporary folder; the checker must
pass the good tilings and fail each faulty one with the failure named.
"""
import math
import os
import subprocess
import sys
import tempfile

import numpy as np

# A 4 x 4 square; R = 2 * sqrt(2).
SQUARE = [(0, 0), (4, 0), (4, 4), (0, 4)]
R = 2 * math.sqrt(2)
# A square hole of side 2 in the middle: far too large to be filled.
BIG = [(1, 1), (1, 3), (3, 3), (3, 1)]
# The four trapezoids around BIG.
AROUND = [
    [(0, 0), (4, 0), (3, 1), (1, 1)],
    [(4, 0), (4, 4), (3, 3), (3, 1)],
    [(4, 4), (0, 4), (1, 3), (3, 3)],
    [(0, 4), (0, 0), (1, 1), (1, 3)],
]
# Holes the decomposer may drop: min(2 * width, diameter) below tau (0.05)
# after scaling. A square of side 0.05 (diameter 0.025 scaled), and a long
# thin slot 2 x 0.03 (2 * width about 0.021 scaled) whose doubled area, 0.12,
# is above 0.01 R^2 = 0.08.
SPECK = [(1, 1), (1, 1.05), (1.05, 1.05), (1.05, 1)]
SLOT = [(1, 2), (1, 2.03), (3, 2.03), (3, 2)]
# A square of side 0.19: doubled area 0.0722, below 0.01 R^2, but its
# diameter (0.095 scaled) and width are not below tau: never dropped.
SMALL_WIDE = [(1, 1), (1, 1.19), (1.19, 1.19), (1.19, 1)]


# A small square far from the origin; R = 0.25 * sqrt(2).
FAR = [(1000.25, 2000.5), (1000.75, 2000.5), (1000.75, 2001.0), (1000.25, 2001.0)]
R_FAR = 0.25 * math.sqrt(2)


def shift(ring, k, dx, dy):
    """ring with vertex k moved by (dx, dy)."""
    return [(x + dx, y + dy) if i == k else (x, y) for i, (x, y) in enumerate(ring)]


def scale_float(r):
    """1/R computed from a single-precision radius in single precision."""
    return float(np.float32(1) / np.float32(r))


# name, input rings [(type, ring)], pieces [[(type, ring)]], scale, failure text (None: must pass)
CASES = [
    ("good: pieces around a hole", [("out", SQUARE), ("in", BIG)],
     [[("out", p)] for p in AROUND], 1 / R, None),
    ("good: one piece with the hole kept", [("out", SQUARE), ("in", BIG)],
     [[("out", SQUARE), ("in", BIG)]], 1 / R, None),
    ("good: scale from a float radius", [("out", SQUARE), ("in", BIG)],
     [[("out", p)] for p in AROUND], scale_float(R), None),
    ("good: narrow hole filled", [("out", SQUARE), ("in", SPECK)],
     [[("out", SQUARE)]], 1 / R, None),
    ("good: long thin slot filled", [("out", SQUARE), ("in", SLOT)],
     [[("out", SQUARE)]], 1 / R, None),
    ("gap between pieces", [("out", SQUARE), ("in", BIG)],
     [[("out", AROUND[0])], [("out", shift(AROUND[1], 0, -0.01, 0.01))]] + [[("out", p)] for p in AROUND[2:]],
     1 / R, "gap"),
    ("piece missing", [("out", SQUARE), ("in", BIG)],
     [[("out", p)] for p in AROUND[:3]], 1 / R, "gap"),
    ("overlap of two pieces", [("out", SQUARE), ("in", BIG)],
     [[("out", shift(AROUND[0], 3, 0, 0.01))]] + [[("out", p)] for p in AROUND[1:]], 1 / R, "overlap"),
    ("piece outside the input", [("out", SQUARE), ("in", BIG)],
     [[("out", shift(AROUND[0], 0, -0.01, -0.01))]] + [[("out", p)] for p in AROUND[1:]], 1 / R,
     "outside the input"),
    ("piece reaching into a hole", [("out", SQUARE), ("in", BIG)],
     [[("out", shift(AROUND[0], 3, 0.1, 0.1))]] + [[("out", p)] for p in AROUND[1:]], 1 / R,
     "outside the input"),
    ("large hole missing", [("out", SQUARE), ("in", BIG)],
     [[("out", SQUARE)]], 1 / R, "covered by pieces"),
    ("small but wide hole missing", [("out", SQUARE), ("in", SMALL_WIDE)],
     [[("out", SQUARE)]], 1 / R, "covered by pieces"),
    ("invalid piece", [("out", SQUARE)],
     [[("out", [(0, 0), (4, 0), (0, 4), (4, 4)])]], 1 / R, "not a valid polygon"),
    ("pieces at a wrong scale", [("out", SQUARE)],
     [[("out", SQUARE)]], 1.00001 / R, "outside the input"),
    # Far from the origin the double-precision 1/R is off the program's
    # single-precision factor by far more than the rounding of the decimals.
    ("good: far square at the program's scale", [("out", FAR)],
     [[("out", FAR)]], scale_float(R_FAR), None),
    ("far square at the double-precision 1/R", [("out", FAR)],
     [[("out", FAR)]], 1 / R_FAR, "outside the input"),
]


def write_poly(path, rings, s):
    with open(path, "w") as f:
        f.write("%d\n" % len(rings))
        for kind, ring in rings:
            f.write("%d %s\n" % (len(ring), kind))
            for x, y in ring:
                f.write("%.7f %.7f\n" % (x * s, y * s))
            f.write(" ".join(str(i + 1) for i in range(len(ring))) + " \n")


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    checker = os.path.abspath(argv[1])
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        for k, (name, shape, pieces, s, expected) in enumerate(CASES):
            work = os.path.join(tmp, "case%02d" % k)
            os.mkdir(work)
            with open(os.path.join(work, "shape.poly"), "w") as f:
                f.write("%d\n" % len(shape))
                for kind, ring in shape:
                    f.write("%d %s\n" % (len(ring), kind))
                    for x, y in ring:
                        f.write("%r %r\n" % (float(x), float(y)))
                    f.write(" ".join(str(i + 1) for i in range(len(ring))) + " \n")
            for j, piece in enumerate(pieces):
                write_poly(os.path.join(work, "shape.poly_%05d.poly" % j), piece, s)
            run = subprocess.run(["/usr/bin/python3", checker, "shape.poly"], cwd=work,
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True)
            out = run.stdout.strip()
            if expected is None:
                good = run.returncode == 0
            else:
                good = run.returncode == 1 and expected in out
            print("%s %s: exit %d\n      %s" % ("ok  " if good else "FAIL", name, run.returncode,
                                               out.replace("\n", "\n      ")))
            failures += not good
    print("%d of %d cases as expected" % (len(CASES) - failures, len(CASES)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
