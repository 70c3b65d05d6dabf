#!/usr/bin/python3
"""Outputs that do not depend on the memory allocator.

Runs quor2d with -polys -svg -os on a few corpus shapes of different kinds
(glyphs and synthetic shapes with holes, countries, combs, spirals, random
stars), in the default and the -ite mode, once plainly and once under each of
these: address-space randomization switched off (setarch -R), freed memory
filled with a pattern (MALLOC_PERTURB_), every allocation mapped on its own
(mmap_threshold=0), no per-thread cache (tcache_count=0). Each of these moves
heap addresses; every output file (pieces, drawings, cut list, eid.txt) and
the standard output must stay the same byte for byte. Differing files are
named. A variant the machine refuses (setarch without the personality call)
is skipped with a message.

Usage: allocator_test.py QUOR2D CORPUS_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

SHAPES = [
    "glyph-DejaVuSans-66.poly",              # B: two holes
    "glyph-LiberationSans-Regular-56.poly",  # 8: two holes
    "world50m-840-53.poly",
    "world50m-840-22.poly",
    "synthetic-holes-grid-2.poly",
    "synthetic-square-with-hole.poly",
    "synthetic-comb-16.poly",
    "synthetic-spiral-3.poly",
    "synthetic-random-star-0.poly",
]
MODES = [[], ["-ite"]]
TIMEOUT = 120


def variants():
    """(name, command prefix, extra environment) of every run besides the plain one."""
    arch = os.uname().machine
    out = []
    try:
        r = subprocess.run(["setarch", arch, "-R", "true"], capture_output=True, timeout=30)
        if r.returncode == 0:
            out.append(("setarch -R", ["setarch", arch, "-R"], {}))
        else:
            print("skipped setarch -R: " + (r.stderr.decode(errors="replace").strip() or "status %d" % r.returncode))
    except (OSError, subprocess.TimeoutExpired) as e:
        print("skipped setarch -R: %s" % e)
    out.append(("MALLOC_PERTURB_=165", [], {"MALLOC_PERTURB_": "165"}))
    out.append(("mmap_threshold=0", [], {"GLIBC_TUNABLES": "glibc.malloc.mmap_threshold=0"}))
    out.append(("tcache_count=0", [], {"GLIBC_TUNABLES": "glibc.malloc.tcache_count=0"}))
    return out


def run(quor2d, src, mode, prefix, env_extra):
    """Runs one decomposition in a fresh folder; returns {name: bytes} of
    every file it wrote plus its standard output and exit status."""
    d = tempfile.mkdtemp(prefix="quor2d_alloc_")
    try:
        name = os.path.basename(src)
        shutil.copy(src, os.path.join(d, name))
        env = dict(os.environ)
        env.pop("MALLOC_PERTURB_", None)
        env.pop("GLIBC_TUNABLES", None)
        env.update(env_extra)
        r = subprocess.run(prefix + [quor2d] + mode + ["-polys", "-svg", "-os", name], cwd=d, env=env,
                           capture_output=True, timeout=TIMEOUT)
        files = {"(standard output)": r.stdout, "(exit status)": str(r.returncode).encode()}
        for f in sorted(os.listdir(d)):
            if f != name:
                with open(os.path.join(d, f), "rb") as fh:
                    files[f] = fh.read()
        return files
    finally:
        shutil.rmtree(d, ignore_errors=True)


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    quor2d, corpus = os.path.abspath(sys.argv[1]), sys.argv[2]
    others = variants()
    failed = passed = 0
    for shape in SHAPES:
        src = os.path.join(corpus, shape)
        for mode in MODES:
            label = shape + (" " + " ".join(mode) if mode else "")
            base = run(quor2d, src, mode, [], {})
            if len(base) <= 3:
                print("FAIL %s: no output files" % label)
                failed += 1
                continue
            for vname, prefix, env in others:
                got = run(quor2d, src, mode, prefix, env)
                differ = sorted(f for f in set(base) | set(got) if base.get(f) != got.get(f))
                if differ:
                    failed += 1
                    shown = ", ".join(differ[:10]) + (" and %d more" % (len(differ) - 10) if len(differ) > 10 else "")
                    print("FAIL %s under %s: %d files differ: %s" % (label, vname, len(differ), shown))
                else:
                    passed += 1
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
