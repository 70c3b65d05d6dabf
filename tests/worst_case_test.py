#!/usr/bin/env python3
"""Deep and wide shapes under tight limits.

A comb whose teeth end on one line and a box whose top is a zigzag nest their
pocket analysis about one level per tooth. Each shape is run under a small
stack and an address-space limit (as `ulimit -s` / `ulimit -v` set them): a
recursion whose depth follows the number of teeth overflows the stack, and a
copy of the remaining shape per level (quadratic memory) exceeds the limit,
so a return of either fails by a crash or an allocation failure, not by a
clock. The pieces of every run are then checked by the tiling checker (check_tiling.py).

Cases:
  comb 1000, zigzag 4000 (default tau): one piece each; 1 MB of stack.
  comb 250 at -tau 0.01 with -ite: every level of the pocket analysis has
  notches, so the analysis nests about 250 levels deep, each decomposed in
  full; 256 KB of stack. Keeping every level built while the ones below it
  are decomposed (about 36 MB resident) exceeds 32 MB of address space; the
  run needs about 6 MB resident and fits in 16 MB.
  tallcomb 300 (1200 vertices, teeth 90 high, default tau): 301 pieces;
  the pocket under the hull's top edge nests about one level per tooth, each
  level's region almost the whole comb, and every level has notches. Levels
  that stay built while the levels below them are decomposed (about 50 MB
  resident, over 48 MB of address space) exceed 24 MB of address space; the
  run needs about 7 MB resident and fits in 12 MB.
  star 1000 (2000 vertices, 1000 spikes, default tau): 1001 pieces in one
  generation of 500 cuts; the cut selection's table has about 500 rows of
  4000 cells of up to 1000 cut sets. The run needs about 11 MB resident:
  cells that keep their own copies of their sets, caches that keep stale
  cell contents alive, or split polygons that keep their vertex tables until
  all cuts are applied (about 29 MB resident) exceed 24 MB of address space.
  wedge 4000 (a disc with a narrow wedge cut out to its centre, 4000
  vertices per wall, alternately 1e-7 off the line, and on the arc; default
  tau): 2 pieces. The notch at the apex sees a fan of thousands of
  candidate cuts that resolve it only in pairs; storing every valid pair of
  them before the shortest is chosen (about 290 MB resident) exceeds 32 MB
  of address space; the run needs about 12 MB resident.
  spiral 24 (a corridor wound in 24 turns, 12,002 vertices, default tau):
  251 pieces; the pocket analysis nests one level per turn, each level's
  region almost the whole remaining spiral; 256 KB of stack, 24 MB of
  address space (the run needs about 19 MB resident).
  grid_holes 250 at -tau 0.0001 (250 square holes): 254 pieces, every hole
  kept and merged into the boundary; diamonds 1000 (a chain of 1,000
  diamond holes each touching the next, default tau): 1001 pieces. Both in
  256 KB of stack and 16 MB of address space.
  randstar 100000 at -tau 1 (a star of 100,000 vertices with random radii
  between 0.5 and 1): one piece, the input itself, so the run is mostly
  reading and the input check, whose search for a ring nearly touching
  itself meets the star's long slanted edges; 256 KB of stack, 64 MB of
  address space (the run needs about 55 MB resident). Its piece is not
  given to the tiling checker, which takes minutes on 100,000 vertices.
  spikehole 80000 (a star of 64 spikes round a circular hole of 80,000
  vertices, default tau): 68 pieces. The hole needs no cut inside, so each
  half of it (40,000 vertices) is simplified as one chain; working arrays
  sized for twice the longest chain, kept for the rest of the run, need
  about 91 MB of address space; the run needs about 87 MB and fits in 88 MB
  (12 MB + 1 KB per vertex is 90 MB).
  diamonds 20000 (80,004 vertices): 20001 pieces in 256 KB of stack and
  192 MB of address space (the run needs about 100 MB resident), and at most
  8 s of processor time: the run needs under 1 s; cutting the touch points
  one after the other with a walk along the shorter side of each (a quarter
  of the chain on average) needs over 20 s. The pieces are counted, not
  given to the tiling checker (minutes at this size; the chain of 1,000 is
  checked).
  gear 2048 (2048 teeth of 4 vertices round a 32-vertex axle hole, 8,224
  vertices, default tau): 2056 pieces. Some notches have hundreds of cut
  sets, every one conflicting with every other, and many sets of other
  notches conflict with all of them; conflict lists per set that name
  those sets (about 30 to 45 MB resident) exceed 32 MB of address space;
  the run needs about 21 MB resident and fits in 24 MB.

Out of memory: the chain of 1,000 diamonds in 6 MB of address space ends
  with "! Error: out of memory" and status 1.

Usage: worst_case_test.py QUOR2D SOURCE_DIR CHECKER [--sanitized]
(--sanitized: a sanitizer build, whose frames are larger and whose shadow
memory needs the address space: stacks four times as large, no memory limit.)
"""
import os
import resource
import subprocess
import sys
import tempfile

# (family, size, stack KB, address space KB, extra options, expected piece
# count or None). The comb of 1000 teeth and the zigzag of 4000 vertices need
# about 10 MB of resident memory (the process maps about 20 MB); a copy of
# the shape per tooth needed 560 MB and 1.1 GB.
CASES = [
    ("comb", 1000, 1024, 64 * 1024, [], 1),
    ("zigzag", 4000, 1024, 64 * 1024, [], 1),
    ("comb", 250, 256, 32 * 1024, ["-tau", "0.01", "-ite"], None),
    ("tallcomb", 300, 1024, 24 * 1024, [], 301),
    ("star", 1000, 1024, 24 * 1024, [], 1001),
    ("wedge", 4000, 1024, 32 * 1024, [], 2),
    ("spiral", 24, 256, 24 * 1024, [], 251),
    ("grid_holes", 250, 256, 16 * 1024, ["-tau", "0.0001"], 254),
    ("diamonds", 1000, 256, 16 * 1024, [], 1001),
    ("randstar", 100000, 256, 64 * 1024, ["-tau", "1"], 1),
    ("spikehole", 80000, 1024, 88 * 1024, [], 68),
    ("diamonds", 20000, 256, 192 * 1024, [], 20001),
    ("gear", 2048, 1024, 32 * 1024, [], 2056),
]

# Cases too large for the tiling checker to take in the time of a test run
# (a single piece that is the input itself; tens of thousands of pieces).
UNCHECKED = {("randstar", 100000), ("diamonds", 20000)}

# Processor seconds (as `ulimit -t` sets them) for the cases whose failure
# would be work that grows faster than the shape rather than memory; not
# applied to sanitizer builds.
CPU_SECONDS = {("diamonds", 20000): 8}

# The generator script of each family (bench/worst_cases.py by default).
GENERATORS = {"wedge": "worst_cases_select.py", "randstar": "worst_cases_select.py", "gear": "worst_cases_select.py",
              "spiral": "worst_cases_growth.py",
              "grid_holes": "worst_cases_growth.py", "diamonds": "worst_cases_growth.py",
              "spikehole": "worst_cases_chain.py"}


def limits(stack_kb, memory_kb, cpu_seconds=None):
    def apply():
        resource.setrlimit(resource.RLIMIT_STACK, (stack_kb * 1024, stack_kb * 1024))
        if memory_kb is not None:
            resource.setrlimit(resource.RLIMIT_AS, (memory_kb * 1024, memory_kb * 1024))
        if cpu_seconds is not None:
            resource.setrlimit(resource.RLIMIT_CPU, (cpu_seconds, cpu_seconds))
    return apply


def main(argv):
    args = [a for a in argv[1:] if not a.startswith("--")]
    sanitized = "--sanitized" in argv
    if len(args) != 3:
        sys.stderr.write(__doc__)
        return 2
    quor2d, source, checker = (os.path.abspath(a) for a in args)

    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        for family, n, stack_kb, memory_kb, options, expected in CASES:
            name = "%s-%d%s" % (family, n, "".join(options).replace("-", "_"))
            shape = os.path.join(tmp, name + ".poly")
            generator = os.path.join(source, "bench", GENERATORS.get(family, "worst_cases.py"))
            subprocess.run([sys.executable, generator, family, str(n), shape], check=True)
            cpu_seconds = CPU_SECONDS.get((family, n))
            if sanitized:
                stack_kb, memory_kb, cpu_seconds = 4 * stack_kb, None, None
            run = subprocess.run([quor2d, shape, "-polys"] + options, cwd=tmp,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True,
                                 preexec_fn=limits(stack_kb, memory_kb, cpu_seconds))
            label = "%s (stack %d KB, memory %s%s)" % (
                name, stack_kb, "%d KB" % memory_kb if memory_kb else "unlimited",
                ", %d s of processor time" % cpu_seconds if cpu_seconds else "")
            if run.returncode != 0:
                print("FAIL %s: exit status %d\n%s" % (label, run.returncode, run.stderr[-2000:]))
                failures += 1
                continue
            count = None
            for line in run.stderr.splitlines():
                if line.startswith("component number "):
                    count = int(line.split()[-1])
            if expected is not None and count != expected:
                print("FAIL %s: %s pieces, %d expected" % (label, count, expected))
                failures += 1
                continue
            if (family, n) in UNCHECKED:
                print("ok   %s: %s pieces (not checked for tiling)" % (label, count))
                continue
            check = subprocess.run(["/usr/bin/python3", checker, shape] +
                                   (["--tau", options[1]] if "-tau" in options else []),
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                   universal_newlines=True)
            if check.returncode != 0:
                print("FAIL %s: pieces do not tile the shape\n%s" % (label, check.stdout))
                failures += 1
                continue
            print("ok   %s: %s" % (label, check.stdout.strip()))
        if not sanitized:
            failures += out_of_memory(quor2d, source, tmp)
    return 1 if failures else 0


def out_of_memory(quor2d, source, tmp):
    """A run that cannot get the memory it needs ends with one error line and
    status 1 (not a terminate, and not a wrong diagnosis of the input such
    as "the rings cross"): the chain of 1,000 touching diamonds needs about
    10 MB of address space and gets 6."""
    shape = os.path.join(tmp, "diamonds-oom.poly")
    subprocess.run([sys.executable, os.path.join(source, "bench", "worst_cases_growth.py"), "diamonds", "1000", shape],
                   check=True)
    run = subprocess.run([quor2d, shape, "-polys"], cwd=tmp, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         universal_newlines=True, preexec_fn=limits(256, 6 * 1024))
    last = run.stderr.strip().splitlines()[-1:] or [""]
    if run.returncode != 1 or last[0] != "! Error: out of memory":
        print("FAIL diamonds-1000 in 6 MB: exit status %d, last line %r" % (run.returncode, last[0]))
        return 1
    print("ok   diamonds-1000 in 6 MB of address space: \"! Error: out of memory\", status 1")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
