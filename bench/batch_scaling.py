#!/usr/bin/python3
"""How quor2d-batch scales with --jobs on many small polygons: synthetic
building footprints (rectangles with notches, L, T and U shapes, some with a
courtyard) and one larger polygon (a wavy ring of 400 vertices) per hundred.

    PYTHONPATH=build/python bench/batch_scaling.py [--buildings 20000] [--jobs 1 2 4] [--repeat 3]

Writes the footprints to a GeoPackage, then times for every --jobs value:
  - the decomposition stage alone: the features' chunks through the worker
    processes and back (WKB in and out), in this process, without reading or
    writing files;
  - the whole run, quor2d-batch INPUT -o OUTPUT.gpkg, process start to exit.
Prints the median time of each and features per second. The machine is
shared and noisy: compare the figures of one run with each other.
"""
import argparse
import math
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)


def footprint(rng, x, y):
    """One building: a few metres wide, axis-aligned, rotated a little."""
    w, h = rng.uniform(8, 30), rng.uniform(8, 30)
    kind = rng.randrange(5)
    if kind == 0:
        ring = [(0, 0), (w, 0), (w, h), (0, h)]
    elif kind == 1:  # L
        ring = [(0, 0), (w, 0), (w, h / 3), (w / 3, h / 3), (w / 3, h), (0, h)]
    elif kind == 2:  # T
        ring = [(0, h * 2 / 3), (0, h), (w, h), (w, h * 2 / 3), (w * 2 / 3, h * 2 / 3), (w * 2 / 3, 0),
                (w / 3, 0), (w / 3, h * 2 / 3)]
    elif kind == 3:  # U
        ring = [(0, 0), (w, 0), (w, h), (w * 2 / 3, h), (w * 2 / 3, h / 3), (w / 3, h / 3), (w / 3, h), (0, h)]
    else:  # notched rectangle
        d = rng.uniform(0.2, 0.4) * h
        ring = [(0, 0), (w, 0), (w, h), (w * 0.6, h), (w * 0.5, h - d), (w * 0.4, h), (0, h)]
    a = rng.uniform(-0.3, 0.3)
    c, s = math.cos(a), math.sin(a)
    rings = [[(x + c * px - s * py, y + s * px + c * py) for px, py in ring]]
    if kind == 0 and rng.random() < 0.3:  # courtyard
        hole = [(w * 0.4, h * 0.4), (w * 0.4, h * 0.6), (w * 0.6, h * 0.6), (w * 0.6, h * 0.4)]
        rings.append([(x + c * px - s * py, y + s * px + c * py) for px, py in hole])
    return rings


def wavy(x, y, n=400):
    return [[(x + (200 + 30 * math.sin(7 * 2 * math.pi * k / n)) * math.cos(2 * math.pi * k / n),
              y + (200 + 30 * math.sin(7 * 2 * math.pi * k / n)) * math.sin(2 * math.pi * k / n))
             for k in range(n)]]


def write_input(path, count):
    import fiona

    rng = random.Random(32)
    schema = {"geometry": "Polygon", "properties": {"id": "int"}}
    side = int(math.sqrt(count)) + 1
    with fiona.open(path, "w", driver="GPKG", schema=schema) as dst:
        for k in range(count):
            x, y = 50.0 * (k % side) + 500000, 50.0 * (k // side) + 4000000
            rings = wavy(x, y) if k % 100 == 99 else footprint(rng, x, y)
            coords = [r + r[:1] for r in rings]
            dst.write({"type": "Feature", "geometry": {"type": "Polygon", "coordinates": coords},
                       "properties": {"id": k}})


def stage(path, jobs):
    """Seconds to decompose every feature of `path` through the worker
    processes (reading done before, nothing written)."""
    from quor2d import batch

    features, _meta = batch.read_features(path)
    settings = batch.Settings()
    runner = batch.LocalRunner(settings, jobs)
    try:
        runner.submit([]).result()  # the pool is up before the clock starts
        t = time.perf_counter()
        batch._run_list(features, runner)
        return time.perf_counter() - t
    finally:
        runner.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--buildings", type=int, default=20000)
    ap.add_argument("--jobs", type=int, nargs="+", default=[1, 2, 4])
    ap.add_argument("--repeat", type=int, default=3)
    a = ap.parse_args()
    work = tempfile.mkdtemp(prefix="quor2d-scaling-")
    try:
        src = os.path.join(work, "buildings.gpkg")
        write_input(src, a.buildings)
        print("%d features" % a.buildings)
        print("| --jobs | decomposition stage | features / s | whole run | features / s |")
        print("|---|---|---|---|---|")
        base = None
        for jobs in a.jobs:
            st = statistics.median(stage(src, jobs) for _ in range(a.repeat))
            runs = []
            for _ in range(a.repeat):
                out = os.path.join(work, "out.gpkg")
                if os.path.exists(out):
                    os.remove(out)
                t = time.perf_counter()
                res = subprocess.run([sys.executable, os.path.join(SOURCE, "tools", "batch.py"), src, "-o", out,
                                      "--jobs", str(jobs)], capture_output=True, text=True)
                runs.append(time.perf_counter() - t)
                if res.returncode != 0:
                    sys.exit("quor2d-batch failed: " + res.stderr[-2000:])
            whole = statistics.median(runs)
            base = base or (st, whole)
            print("| %d | %.2f s | %.0f (%.1f x) | %.2f s | %.0f (%.1f x) |"
                  % (jobs, st, a.buildings / st, base[0] / st, whole, a.buildings / whole, base[1] / whole))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
