#!/usr/bin/python3
"""Whole-corpus tiling test of quor2d.

Usage: corpus_test.py QUOR2D CORPUS_DIR CHECKER [--timeout S] [--shapes hole-free|holes|all]
                      [--only NAME ...]

For every hole-free shape of CORPUS_DIR (every ring an outer boundary; or the
shapes with holes, or all, as --shapes says) and for both modes (default and -ite): copy the shape into a fresh temporary folder
(the pieces are written next to the input), run `quor2d -polys` there with a
time limit, then run the checker on the copy. A few shapes are also run twice
with every output switched on, and the two sets of output files must be equal
byte for byte.

Exit status 0 when every run passed; otherwise every failing shape is listed.
"""
import argparse
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile
import time

# Shapes run twice to check that the output does not change between runs.
REPEAT = [
    "synthetic-comb-8.poly",
    "synthetic-spiral-6.poly",
    "synthetic-random-star-3.poly",
    "glyph-DejaVuSans-64.poly",
    "world50m-036-0.poly",
]


def ring_types(path):
    """Type words of the rings of a .poly file."""
    lines = [l for l in open(path).read().splitlines() if not l.strip().startswith("#")]
    tok = " ".join(lines).split()
    p = 0
    count = int(tok[p]); p += 1
    types = []
    for _ in range(count):
        n = int(tok[p]); types.append(tok[p + 1]); p += 2
        p += 3 * n
    return types


def run(cmd, cwd, timeout):
    """Runs cmd; returns (status or None on timeout, combined output, seconds)."""
    start = time.time()
    try:
        r = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           stdin=subprocess.DEVNULL, timeout=timeout)
        return r.returncode, r.stdout.decode("utf-8", "replace"), time.time() - start
    except subprocess.TimeoutExpired as e:
        out = (e.output or b"").decode("utf-8", "replace")
        return None, out, time.time() - start


def tail(text, n=6):
    lines = [l for l in text.splitlines() if l.strip()]
    return "\n      ".join(lines[-n:])


def check_shape(args, shape, mode, tmp):
    """Decomposes one shape in one mode and checks the pieces; returns a failure text or None."""
    name = os.path.basename(shape)
    work = tempfile.mkdtemp(dir=tmp)
    try:
        shutil.copy(shape, os.path.join(work, name))
        opts = ["-polys"] + (["-ite"] if mode == "ite" else [])
        status, out, secs = run([args.quor2d] + opts + [name], work, args.timeout)
        timing = [l for l in out.splitlines() if l.startswith("- Compute Quor of")]
        pieces = len([f for f in os.listdir(work) if f.startswith(name + "_") and f.endswith(".poly")])
        if status is None:
            return f"{name} [{mode}]: no end within {args.timeout} s\n      {tail(out)}"
        if status != 0:
            return f"{name} [{mode}]: quor2d exit status {status}\n      {tail(out)}"
        cstatus, cout, _ = run(["/usr/bin/python3", args.checker, name], work, args.timeout)
        print(f"  {mode:7s} {name}: {pieces} pieces, {secs:.2f} s"
              f" ({timing[0].split(' takes ')[-1] if timing else '?'}); {cout.splitlines()[0] if cout else ''}",
              flush=True)
        if cstatus != 0:
            return f"{name} [{mode}]: checker failed\n      {tail(cout)}"
        return None
    finally:
        shutil.rmtree(work, ignore_errors=True)


def check_repeat(args, shape, tmp):
    """Runs one shape twice with every output on; the output files must be equal."""
    name = os.path.basename(shape)
    dirs = []
    try:
        for _ in range(2):
            work = tempfile.mkdtemp(dir=tmp)
            dirs.append(work)
            shutil.copy(shape, os.path.join(work, name))
            status, out, _ = run([args.quor2d, "-polys", "-svg", "-os", name], work, args.timeout)
            if status != 0:
                return f"{name} [repeat]: quor2d exit status {status}\n      {tail(out)}"
        a, b = sorted(os.listdir(dirs[0])), sorted(os.listdir(dirs[1]))
        if a != b:
            return f"{name} [repeat]: the two runs wrote different file sets"
        _, mismatch, errors = filecmp.cmpfiles(dirs[0], dirs[1], a, shallow=False)
        if mismatch or errors:
            return f"{name} [repeat]: output differs between runs: {', '.join(mismatch + errors)}"
        print(f"  repeat  {name}: {len(a)} files equal", flush=True)
        return None
    finally:
        for d in dirs:
            shutil.rmtree(d, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("quor2d")
    ap.add_argument("corpus")
    ap.add_argument("checker")
    ap.add_argument("--timeout", type=float, default=600)
    ap.add_argument("--shapes", choices=["hole-free", "holes", "all"], default="hole-free",
                    help="which shapes of the corpus to check")
    ap.add_argument("--only", nargs="*", default=None, help="check only these shape names")
    args = ap.parse_args()
    args.quor2d = os.path.abspath(args.quor2d)
    args.checker = os.path.abspath(args.checker)

    shapes = sorted(os.path.join(args.corpus, f) for f in os.listdir(args.corpus) if f.endswith(".poly"))
    if args.only:
        shapes = [s for s in shapes if os.path.basename(s) in args.only]
    selected = []
    for s in shapes:
        holes = any("out" not in t for t in ring_types(s))
        if (holes and args.shapes == "hole-free") or (not holes and args.shapes == "holes"):
            continue
        selected.append(s)
    if not selected:
        print("no shape to check")
        return 1

    failures = []
    runs = 0
    tmp = tempfile.mkdtemp(prefix="quor2d-corpus-")
    try:
        for s in selected:
            for mode in ("default", "ite"):
                runs += 1
                f = check_shape(args, s, mode, tmp)
                if f:
                    failures.append(f)
                    print("FAIL", f, flush=True)
        for name in REPEAT:
            s = os.path.join(args.corpus, name)
            if s in selected:
                runs += 1
                f = check_repeat(args, s, tmp)
                if f:
                    failures.append(f)
                    print("FAIL", f, flush=True)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)

    print(f"{runs - len(failures)} of {runs} runs passed over {len(selected)} shapes")
    if failures:
        print(f"{len(failures)} failing:")
        for f in failures:
            print("  " + f)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
