#!/usr/bin/env python3
"""Worst-case shapes for the chain simplification and for memory, written as
.poly files.

    python3 bench/worst_cases_chain.py FAMILY N OUT.poly

Families:
  vees N     a square (side 1.4) with a rectangular notch in its top edge
             and a short cut-off corner at the bottom whose edge carries N
             small vees (base 3 s, gap 2 s, 2 s deep, pointing inwards,
             s = 1e-8): 3 N + 9 vertices. The vees are far too shallow to
             make pockets of their own (the area between them and the
             edge stays below 1e-10 up to about 250,000 vees), so the edge
             is part of a convex stretch of the outer boundary, which the
             run simplifies with the chain method at 0.75 tau. Run it with
             "-tau 3.3e-9" (tolerance 0.25 s) or "-tau 0": the chain
             method's list then gains an entry per pass and never fits, so
             the passes go on until the list is about twice as long as the
             stretch.
  spikehole N  a star of 64 deep spikes (tips at radius 1000, inner
             vertices at radius 100) round a circular hole of N vertices
             and radius 90: N + 128 vertices, nearly all on the hole, which
             needs no cut inside, so its two halves between the ends of its
             diameter are simplified as chains of N / 2 vertices each.
  spikefan N   the same star with inner vertices at radius 600 round a hole
             of radius 500: the notches see long fans of the hole's
             vertices, so the cut selection holds thousands of cut sets per
             notch (about 48,000 sets at N = 80,000).
"""
import math
import sys

from shape_file import generator_main

VEE = 1e-8  # s, the unit of one vee


def vees(n):
    if n < 1:
        raise ValueError("vees needs at least one vee")
    s = VEE
    y = -0.8
    x0 = 0.0
    ring = [(-0.7, -0.7), (x0, y)]
    # Counter-clockwise along the cut-off corner's edge (x0, y)-(x0 + 5 s n, y),
    # the tips pointing up into the square.
    for i in range(n):
        ring.append((x0 + 5 * s * i + 3 * s, y))
        ring.append((x0 + 5 * s * i + 4 * s, y + 2 * s))
        ring.append((x0 + 5 * s * (i + 1), y))
    ring += [(0.7, -0.7), (0.7, 0.7),
             (0.1, 0.7), (0.1, 0.3), (-0.1, 0.3), (-0.1, 0.7),
             (-0.7, 0.7)]
    return [("out", ring)]


def star_round_hole(n, inner, hole_radius):
    if n < 3:
        raise ValueError("the hole needs at least three vertices")
    spikes = 64
    outer = []
    for i in range(2 * spikes):
        a = math.pi * i / spikes
        r = 1000.0 if i % 2 == 0 else inner
        outer.append((r * math.cos(a), r * math.sin(a)))
    hole = []
    for i in range(n):
        a = 2 * math.pi * i / n
        hole.append((hole_radius * math.cos(a), hole_radius * math.sin(a)))
    hole.reverse()  # clockwise
    return [("out", outer), ("in", hole)]


def spikehole(n):
    return star_round_hole(n, 100.0, 90.0)


def spikefan(n):
    return star_round_hole(n, 600.0, 500.0)


FAMILIES = {"vees": vees, "spikehole": spikehole, "spikefan": spikefan}


if __name__ == "__main__":
    sys.exit(generator_main(FAMILIES, sys.argv))
