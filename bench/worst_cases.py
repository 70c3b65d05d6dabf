#!/usr/bin/env python3
"""Worst-case input shapes for quor2d, written as .poly files.

Each family is one function that returns a list of rings (the first ring is
the outer boundary, counter-clockwise, as lists of (x, y) pairs); the command
line writes one shape:

    python3 bench/worst_cases.py FAMILY N OUT.poly

Families:
  comb N    a comb of N teeth (width 1, gap 1, height 5) standing on a base
            of height 5, every tooth tip on the line y = 10: the hull's top
            edge spans all teeth, so every tooth is a notch of one pocket.
  zigzag N  a 100 x 10 box whose top edge is a zigzag of N vertices between
            y = 10 and y = 11 (amplitude 1).
  deepcomb N  a comb of N deep teeth (width 1, gap 1, height 30) on a base
            of height 5: every gap is a real notch, so the iterative driver
            cuts a few teeth per pass.
  tallcomb N  the same comb with teeth 0.3 N high (30 for 100 teeth): the
            teeth stay as deep, relative to the comb's width, at every N,
            so every size is cut into about N pieces (deepcomb's teeth end
            up within tau beyond about 600 teeth).
  arcpocket N  a convex arc of N vertices (a half disc of radius 1000)
            whose straight bottom edge has a notch 200 wide and 400 deep with
            a 100-tooth comb (teeth 1 wide, 100 long) hanging from its top.
  combcomb N  a comb of N teeth (width 10, gap 10, 3 N high) whose every
            gap floor is a comb of 4 small teeth (width 1, gap 1, 0.6 N
            high): pockets within pockets, the small combs one level below
            the gaps of the large one, as deep relative to the width at
            every N.
  star N    a star of N deep spikes (2N vertices, vertex i at angle pi*i/N,
            radius 1000 for even i and 100 for odd i): every inner vertex is
            a notch and all of them lie in one region of the hull.
"""
import math
import sys


def comb(n):
    """Comb of n teeth: tooth i spans x in [2i, 2i+1], from y = 5 to 10."""
    if n < 1:
        raise ValueError("a comb needs at least one tooth")
    ring = [(0.0, 0.0), (2.0 * n - 1.0, 0.0)]
    for i in range(n - 1, -1, -1):
        x0, x1 = 2.0 * i, 2.0 * i + 1.0
        if i != n - 1:
            ring.append((x1, 5.0))
        ring.append((x1, 10.0))
        ring.append((x0, 10.0))
        if i != 0:
            ring.append((x0, 5.0))
    return [ring]


def deepcomb(n):
    """Comb of n teeth: tooth i spans x in [2i, 2i+1], from y = 5 to 35."""
    return [[(x, 5.0 + (y - 5.0) * 6.0 if y > 5.0 else y) for x, y in comb(n)[0]]]


def tallcomb(n):
    """Comb of n teeth: tooth i spans x in [2i, 2i+1], from y = 5 to
    5 + 0.3 n."""
    h = 0.3 * n
    return [[(x, 5.0 + (y - 5.0) / 5.0 * h if y > 5.0 else y) for x, y in comb(n)[0]]]


def arcpocket(n):
    """Half disc of radius 1000 (n arc vertices) with a comb in a notch of
    its bottom edge."""
    if n < 3:
        raise ValueError("the arc needs at least three vertices")
    ring = [(-1000.0, 0.0), (-100.0, 0.0), (-100.0, 400.0)]
    # The notch's top edge from left to right, with 100 teeth hanging down.
    teeth = 100
    for i in range(teeth):
        x0 = -100.0 + 2.0 * i + 0.5
        ring += [(x0, 400.0), (x0, 300.0), (x0 + 1.0, 300.0), (x0 + 1.0, 400.0)]
    ring += [(100.0, 400.0), (100.0, 0.0), (1000.0, 0.0)]
    for k in range(1, n - 1):
        a = math.pi * k / (n - 1)
        ring.append((1000.0 * math.cos(a), 1000.0 * math.sin(a)))
    return [ring]


def zigzag(n):
    """Box [0, 100] x [0, 10] whose top is a zigzag of n vertices."""
    if n < 2:
        raise ValueError("a zigzag needs at least two vertices")
    ring = [(0.0, 0.0), (100.0, 0.0)]
    for k in range(n):
        x = 100.0 - 100.0 * k / (n - 1)
        y = 10.0 if k % 2 == 0 else 11.0
        ring.append((x, y))
    # The last zigzag vertex is (0, 10 or 11): the left side closes the ring.
    return [ring]


def star(n):
    """Star of n spikes: 2n vertices counter-clockwise, vertex i at angle
    pi*i/n, radius 1000 for even i (spike tips) and 100 for odd i."""
    if n < 2:
        raise ValueError("a star needs at least two spikes")
    ring = []
    for i in range(2 * n):
        a = math.pi * i / n
        r = 1000.0 if i % 2 == 0 else 100.0
        ring.append((r * math.cos(a), r * math.sin(a)))
    return [ring]


def combcomb(n):
    """Comb of n teeth: tooth i spans x in [20i, 20i+10], from y = 10 to
    10 + 3n; the floor of the gap right of it (y = 10) carries 4 teeth 1
    wide and 0.6n high."""
    if n < 2:
        raise ValueError("a comb of combs needs at least two teeth")
    top, small = 10.0 + 3.0 * n, 10.0 + 0.6 * n
    ring = [(0.0, 0.0), (20.0 * n - 10.0, 0.0)]
    for i in range(n - 1, -1, -1):
        x0, x1 = 20.0 * i, 20.0 * i + 10.0
        if i != n - 1:
            # The gap floor from x1 + 10 back to x1, with its small comb.
            for k in range(3, -1, -1):
                a = x1 + 1.5 + 2.0 * k
                ring += [(a + 1.0, 10.0), (a + 1.0, small), (a, small), (a, 10.0)]
            ring.append((x1, 10.0))
        ring.append((x1, top))
        ring.append((x0, top))
        if i != 0:
            ring.append((x0, 10.0))
    return [ring]


FAMILIES = {
    "comb": comb,
    "zigzag": zigzag,
    "deepcomb": deepcomb,
    "tallcomb": tallcomb,
    "arcpocket": arcpocket,
    "combcomb": combcomb,
    "star": star,
}


def write_poly(rings, path):
    with open(path, "w") as f:
        f.write("%d\n" % len(rings))
        for k, ring in enumerate(rings):
            f.write("%d %s\n" % (len(ring), "out" if k == 0 else "in"))
            for x, y in ring:
                f.write("%r %r\n" % (x, y))
            f.write(" ".join(str(i + 1) for i in range(len(ring))) + "\n")


def main(argv):
    if len(argv) != 4 or argv[1] not in FAMILIES:
        sys.stderr.write("usage: %s {%s} N OUT.poly\n" % (argv[0], "|".join(sorted(FAMILIES))))
        return 2
    try:
        n = int(argv[2])
        rings = FAMILIES[argv[1]](n)
    except ValueError as e:
        sys.stderr.write("%s: %s\n" % (argv[0], e))
        return 2
    write_poly(rings, argv[3])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
