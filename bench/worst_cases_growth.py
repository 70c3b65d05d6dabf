#!/usr/bin/env python3
"""Shapes whose cost grows with the number of holes or with nesting depth,
written as .poly files.

    python3 bench/worst_cases_growth.py FAMILY N OUT.poly

Families:
  grid_holes N    a square with N separate square holes on a grid (the
                  smallest square grid that holds N, filled row by row);
                  each hole is 0.4 of its cell wide.  Run at "-tau 0.0001"
                  (every hole is kept and has four notches).
  kept_holes N    a square with N square holes on a sqrt(N) x sqrt(N) grid
                  (N rounded down to a square), each 0.9 of its cell wide:
                  wide enough to be kept at the default tau up to about
                  1,000 holes (the run cuts round every hole).
  diamonds N      a strip holding a chain of N diamond holes, each touching
                  the next at one vertex.
  spiral T        a corridor of constant width wound in a spiral of T turns,
                  250 points a turn per wall (one ring of 500 T + 2 vertices).
"""
import math
import sys

from shape_file import box, generator_main


def square_holes(n, cols, fill):
    rows = (n + cols - 1) // cols
    rings = [("out", box(0.0, 0.0, float(cols), float(rows)))]
    m = (1.0 - fill) / 2.0
    for k in range(n):
        i, j = k % cols, k // cols
        hole = box(i + m, j + m, i + 1 - m, j + 1 - m)
        hole.reverse()  # clockwise
        rings.append(("in", hole))
    return rings


def grid_holes(n):
    if n < 1:
        raise ValueError("need at least one hole")
    cols = int(math.ceil(math.sqrt(n)))
    return square_holes(n, cols, 0.4)


def kept_holes(n):
    k = int(math.isqrt(n))
    if k < 1:
        raise ValueError("need at least one hole")
    return square_holes(k * k, k, 0.9)


def diamonds(n):
    if n < 1:
        raise ValueError("need at least one diamond")
    # Diamond k has its left and right tips at x = k + 0.5 and k + 1.5, y = 1;
    # neighbours share a tip.  The strip runs from 0 to n + 2, 0 to 2.
    rings = [("out", box(0.0, 0.0, n + 2.0, 2.0))]
    for k in range(n):
        l, r = k + 0.5, k + 1.5
        c = (l + r) / 2.0
        # clockwise: left, top, right, bottom
        rings.append(("in", [(l, 1.0), (c, 1.4), (r, 1.0), (c, 0.6)]))
    return rings


def spiral(t):
    if t < 1:
        raise ValueError("need at least one turn")
    per_turn = 250
    pitch = 1.0   # radial distance between turns
    width = 0.5   # corridor width; the wall between turns is 0.5 thick
    m = per_turn * t
    inner, outer = [], []
    for i in range(m + 1):
        a = 2 * math.pi * i / per_turn
        r = 1.0 + pitch * a / (2 * math.pi)
        inner.append((r * math.cos(a), r * math.sin(a)))
        outer.append(((r + width) * math.cos(a), (r + width) * math.sin(a)))
    # Counter-clockwise: out along the outer wall of the corridor, back along
    # the inner wall.
    ring = outer + inner[::-1]
    return [("out", ring)]


FAMILIES = {
    "grid_holes": grid_holes,
    "kept_holes": kept_holes,
    "diamonds": diamonds,
    "spiral": spiral,
}


if __name__ == "__main__":
    sys.exit(generator_main(FAMILIES, sys.argv))
