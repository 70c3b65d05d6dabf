#!/usr/bin/env python3
"""The worst-case families at four sizes each, whole runs, as a Markdown table.

    python3 bench/worst_case_table.py [--before OLD_BINARY] [--jobs J]
        [--timeout SECONDS] [--only NAME,...] [BINARY]

Every family below is written by one of the generators in bench/ at its four
sizes (each four times the one before where the run allows it) and run with
BINARY (default build/quor2d) under /usr/bin/time: wall time and peak
resident memory of the whole process, reading and writing included. With
--before, OLD_BINARY runs the same files right after BINARY, so that the two
columns are measured side by side on the same load. r is the time ratio from
one size to the next (the goal is at most 6 per 4 x where a run takes 0.1 s or
more); a run that exceeds --timeout is shown as "> T s" and ends its series.
The limit column is 12 MB + 1 KB per input vertex.
"""
import argparse
import concurrent.futures
import os
import signal
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

# name, generator, family, sizes, extra command-line options, what N counts
FAMILIES = [
    ("comb", "worst_cases.py", "comb", [2000, 8000, 32000, 128000], [], "teeth"),
    ("zigzag box", "worst_cases.py", "zigzag", [16000, 64000, 256000, 1024000], [], "vertices"),
    ("tall comb", "worst_cases.py", "tallcomb", [25, 100, 400, 1600], [], "teeth"),
    ("deep comb", "worst_cases.py", "deepcomb", [9, 37, 150, 600], [], "teeth"),
    ("comb of combs", "worst_cases.py", "combcomb", [12, 50, 200, 800], [], "teeth"),
    ("arc with a comb in a notch", "worst_cases.py", "arcpocket", [5000, 20000, 80000, 320000], [], "arc vertices"),
    ("star of deep spikes", "worst_cases.py", "star", [32, 128, 512, 2048], [], "spikes"),
    ("square with a circular hole", "worst_cases_holes.py", "circle_hole", [10000, 40000, 160000, 640000], [],
     "hole vertices"),
    ("comb-shaped hole", "worst_cases_holes.py", "comb_hole", [1000, 4000, 16000, 64000], [], "teeth"),
    ("crescent at -tau 0", "worst_cases_holes.py", "crescent", [62, 250, 1000, 4000], ["-tau", "0"],
     "inner arc vertices"),
    ("holes on the bottom edge", "worst_cases_input.py", "on_edge", [125, 500, 2000, 8000], [], "holes"),
    ("holes a hair above the edge", "worst_cases_input.py", "hair", [125, 500, 2000, 8000], [], "holes"),
    ("holes touching the edge", "worst_cases_input.py", "touching", [1000, 4000, 16000, 64000], [], "holes"),
    ("wedge", "worst_cases_select.py", "wedge", [2000, 8000, 32000, 128000], [], "wall vertices"),
    ("random star", "worst_cases_select.py", "randstar", [1000, 4000, 16000, 64000], [], "vertices"),
    ("gear", "worst_cases_select.py", "gear", [64, 256, 1024, 4096], [], "teeth"),
    ("spiral corridor", "worst_cases_growth.py", "spiral", [4, 16, 64, 256], [], "turns"),
    ("grid of holes at -tau 0.0001", "worst_cases_growth.py", "grid_holes", [31, 125, 500, 2000],
     ["-tau", "0.0001"], "holes"),
    ("kept holes", "worst_cases_growth.py", "kept_holes", [12, 49, 196, 784], [], "holes"),
    ("touching diamonds", "worst_cases_growth.py", "diamonds", [1000, 4000, 16000, 64000], [], "diamonds"),
    ("vees on a short edge", "worst_cases_chain.py", "vees", [40, 160, 640, 2560], ["-tau", "3.3e-9"], "vees"),
    ("spikes round a large hole", "worst_cases_chain.py", "spikehole", [20000, 80000, 320000, 1280000], [],
     "hole vertices"),
    ("spikes close round a large hole", "worst_cases_chain.py", "spikefan", [1250, 5000, 20000, 80000], [],
     "hole vertices"),
]


def count_vertices(path):
    with open(path) as f:
        rings = int(f.readline())
        total = 0
        for _ in range(rings):
            n = int(f.readline().split()[0])
            total += n
            for _ in range(n + 1):
                f.readline()
    return total


def run_one(binary, path, options, timeout):
    cmd = ["/usr/bin/time", "-f", "%e %M", binary] + options + [path]
    # A session of its own, so that a run over the time limit is ended with
    # the program that /usr/bin/time started.
    p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, start_new_session=True)
    try:
        _, err = p.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, signal.SIGKILL)
        p.communicate()
        return None
    p.stderr_text = err
    last = p.stderr_text.strip().splitlines()[-1].split()
    return float(last[0]), int(last[1]), p.returncode


def run_family(fam, binaries, timeout, tmp):
    name, gen, family, sizes, options, unit = fam
    rows = []
    stopped = [False] * len(binaries)
    for n in sizes:
        path = os.path.join(tmp, "%s-%d.poly" % (family, n))
        subprocess.run([sys.executable, os.path.join(HERE, gen), family, str(n), path], check=True)
        verts = count_vertices(path)
        results = []
        for k, b in enumerate(binaries):
            results.append(None if stopped[k] else run_one(b, path, options, timeout))
            if results[-1] is None:
                stopped[k] = True
        os.remove(path)
        rows.append((n, verts, results))
    return fam, rows


def fmt(res, prev, timeout):
    if res is None:
        return "> %d s" % timeout, None
    t, kb, rc = res
    text = "%.2f s, %.1f MB" % (t, kb / 1024.0)
    if rc != 0:
        text += " (exit %d)" % rc
    if prev is not None and prev[0] >= 0.1:
        text += ", r %.1f" % (t / prev[0])
    return text, res


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("binary", nargs="?", default="build/quor2d")
    ap.add_argument("--before", help="an older build to run side by side")
    ap.add_argument("--jobs", type=int, default=4, help="families run at the same time")
    ap.add_argument("--timeout", type=int, default=300)
    ap.add_argument("--only", help="comma-separated family names (the generator's word)")
    args = ap.parse_args()
    fams = FAMILIES
    if args.only:
        keep = set(args.only.split(","))
        fams = [f for f in FAMILIES if f[2] in keep]
    binaries = [args.binary] + ([args.before] if args.before else [])
    with tempfile.TemporaryDirectory() as tmp, concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        done = list(pool.map(lambda f: run_family(f, binaries, args.timeout, tmp), fams))
    head = "| family | N | vertices | limit |" + ("" if not args.before else " before |") + " now |"
    print(head)
    print("|---|---:|---:|---:|" + ("" if not args.before else "---|") + "---|")
    for fam, rows in done:
        name, gen, family, sizes, options, unit = fam
        prev = [None] * len(binaries)
        for n, verts, results in rows:
            cells = []
            for k in range(len(binaries)):
                text, prev[k] = fmt(results[k], prev[k], args.timeout)
                cells.append(text)
            if args.before:
                cells = [cells[1], cells[0]]
            label = "%s (`%s %s`%s, %s)" % (name, gen, family, (" " + " ".join(options)) if options else "", unit)
            print("| %s | %s | %s | %.0f MB | %s |" % (label if n == sizes[0] else "", "{:,}".format(n),
                                                       "{:,}".format(verts), 12 + verts / 1024.0,
                                                       " | ".join(cells)))


if __name__ == "__main__":
    main()
