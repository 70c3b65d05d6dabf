#!/usr/bin/python3
"""Throughput of quor2d-batch over the corpus: polygons per second with 1 and
2 jobs and on a Dask LocalCluster, against one quor2d process per .poly file.

    PYTHONPATH=build/python bench/batch_throughput.py [--corpus DIR] [--build build] [--repeat 3]

Writes every corpus shape (below 100,000 vertices, as in the everyday
benchmark) into one GeoJSON file, then times, whole process start to exit:
  - one quor2d process per .poly file (the pieces written with -polys, as a
    batch user would), the files run one after the other;
  - quor2d-batch INPUT -o OUTPUT.gpkg with --jobs 1 and --jobs 2;
  - decompose_dask on a LocalCluster of 2 single-threaded worker processes
    (cluster start-up not counted: a cluster outlives one batch).
Prints the median wall time of each and polygons per second. The machine is
shared and noisy: compare the figures of one run with each other.
"""
import argparse
import glob
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path[:0] = [os.path.join(SOURCE, "tools")]
import quor2d_tools as qt  # noqa: E402


def corpus_geojson(corpus, path, limit):
    """The corpus shapes below `limit` vertices as one FeatureCollection;
    returns the list of .poly files used."""
    feats, used = [], []
    for poly in sorted(glob.glob(os.path.join(corpus, "*.poly"))):
        rings = qt.read_poly(poly)
        if sum(len(r) for _o, r in rings) >= limit:
            continue
        outer = [r for o, r in rings if o]
        holes = [r for o, r in rings if not o]
        coords = [[list(p) for p in ring] + [list(ring[0])] for ring in outer[:1] + holes]
        feats.append({"type": "Feature", "properties": {"name": os.path.basename(poly)},
                      "geometry": {"type": "Polygon", "coordinates": coords}})
        used.append(poly)
    with open(path, "w") as f:
        json.dump({"type": "FeatureCollection", "features": feats}, f)
    return used


def timed(fn, repeat):
    times = []
    for _ in range(repeat):
        t = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t)
    return statistics.median(times)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--corpus", default=os.path.join(SOURCE, "tests", "data", "corpus"))
    p.add_argument("--build", default=os.path.join(SOURCE, "build"))
    p.add_argument("--repeat", type=int, default=3)
    p.add_argument("--limit", type=int, default=100000, help="skip shapes with this many vertices or more")
    args = p.parse_args()
    quor2d = os.path.join(args.build, "quor2d")
    work = tempfile.mkdtemp(prefix="quor2d-batch-bench-")
    try:
        src = os.path.join(work, "corpus.geojson")
        polys = corpus_geojson(args.corpus, src, args.limit)
        n = len(polys)
        for poly in polys:
            shutil.copy(poly, work)
        names = [os.path.basename(p) for p in polys]

        def per_file():
            for name in names:
                subprocess.run([quor2d, name, "-polys"], cwd=work, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, check=False)

        def batch(jobs):
            def run():
                out = os.path.join(work, "out-%d.gpkg" % jobs)
                if os.path.exists(out):
                    os.remove(out)
                subprocess.run([sys.executable, os.path.join(SOURCE, "tools", "batch.py"), src, "-o", out,
                                "--jobs", str(jobs)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               check=False)
            return run

        rows = [("one quor2d process per file", timed(per_file, args.repeat)),
                ("quor2d-batch --jobs 1", timed(batch(1), args.repeat)),
                ("quor2d-batch --jobs 2", timed(batch(2), args.repeat))]
        try:
            import distributed
            from quor2d import batch as qb

            with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                          dashboard_address=None) as cluster, \
                    distributed.Client(cluster) as client:
                devnull = open(os.devnull, "w")
                stderr, sys.stderr = sys.stderr, devnull
                try:
                    out = os.path.join(work, "out-dask.gpkg")
                    rows.append(("decompose_dask, LocalCluster of 2 workers",
                                 timed(lambda: qb.decompose_dask(src, out, client=client), args.repeat)))
                finally:
                    sys.stderr = stderr
                    devnull.close()
        except ImportError:
            pass
        print("%d polygons (corpus shapes below %d vertices), median of %d runs" % (n, args.limit, args.repeat))
        print("| how | wall time | polygons / s |")
        print("|---|---|---|")
        for what, t in rows:
            print("| %s | %.2f s | %.0f |" % (what, t, n / t))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
