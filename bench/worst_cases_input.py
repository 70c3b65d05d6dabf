#!/usr/bin/env python3
"""Worst-case inputs for the input check and the split at touch points.

    python3 bench/worst_cases_input.py FAMILY N OUT.poly

Families (N counts holes; every shape is one valid polygon):
  on_edge   a ring of 20 N vertices whose bottom is one straight edge, with N
            triangular holes each touching that edge with a vertex inside it
            (the edge gets N vertices in the input check)
  hair      the same ring with N triangular holes whose lowest vertex lies a
            hair (1e-12 of the extent, below the join distance) above the
            bottom edge (each is joined to the edge)
  touching  a box whose bottom edge has a vertex at each of N points where a
            triangular hole touches it (no edge is split: only the split at
            the touch points and what follows)
"""
import math
import sys


def _ring_block(kind, pts):
    lines = ["%d %s" % (len(pts), kind)]
    lines += ["%.17g %.17g" % p for p in pts]
    lines.append(" ".join(str(i + 1) for i in range(len(pts))))
    return "\n".join(lines)


def _poly(rings):
    return "%d\n%s\n" % (len(rings), "\n".join(_ring_block(k, p) for k, p in rings))


def _holes(k, lift=0.0):
    """k clockwise triangles, the i-th with its lowest vertex at (2 i + 2, lift)."""
    holes = []
    for i in range(k):
        cx = 2.0 * i + 2.0
        holes.append(("in", [(cx, lift), (cx - 0.5, 1.0), (cx + 0.5, 1.0)]))
    return holes


def _arc_ring(k, m):
    """Counter-clockwise: the bottom edge (0, 0)-(W, 0) and a half ellipse of
    m vertices over it, W = 2 k + 2."""
    w = 2.0 * k + 2.0
    pts = [(0.0, 0.0), (w, 0.0)]
    for j in range(1, m - 1):
        t = math.pi * j / (m - 1)
        pts.append((w / 2 + w / 2 * math.cos(t), w / 2 * math.sin(t)))
    return pts


def on_edge(k):
    """Family 1: holes with a vertex on the ring's one bottom edge."""
    return _poly([("out", _arc_ring(k, 20 * k))] + _holes(k))


def hair(k):
    """Family 2: holes a hair above the ring's bottom edge."""
    w = 2.0 * k + 2.0
    return _poly([("out", _arc_ring(k, 20 * k))] + _holes(k, lift=1e-12 * w))


def touching(k):
    """Family 3: a box touched at its bottom edge's vertices by k holes."""
    w = 2.0 * k + 2.0
    bottom = [(0.0, 0.0)] + [(2.0 * i + 2.0, 0.0) for i in range(k)] + [(w, 0.0)]
    box = bottom + [(w, 10.0), (0.0, 10.0)]
    return _poly([("out", box)] + _holes(k))


FAMILIES = {"on_edge": on_edge, "hair": hair, "touching": touching}


def main(argv):
    if len(argv) != 4 or argv[1] not in FAMILIES:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[3], "w") as out:
        out.write(FAMILIES[argv[1]](int(argv[2])))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
