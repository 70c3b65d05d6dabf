#!/usr/bin/python3
"""Renders a drawing written by `quor2d -svg` in headless Chromium and checks it.

Usage: render_test.py --quor2d BIN --poly FILE [--keep DIR]

Copies FILE (a letter A) into a fresh folder, runs `quor2d FILE -svg` there,
screenshots FILE_quor2d.svg at 800x800 and checks what a person would see:
the picture is not blank, the pieces are filled with colour, nothing touches
the edge of the frame (nothing clipped), the drawing fills the frame and is
centred, and the letter stands upright (narrow apex at the top). With --keep
the screenshot is copied to DIR for a look.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

from PIL import Image

SIZE = 800
# Ink allowed on one outermost line of the picture (tips of mitred corners).
MAX_EDGE_RUN = 4
MAX_EDGE_INK = 12


def fail(msg):
    print("FAIL: " + msg)
    sys.exit(1)


def screenshot(svg, png, work):
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if not chromium:
        fail("chromium is not installed (make deps installs it)")
    cmd = [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
           "--disable-background-networking", "--disable-component-update", "--disable-sync",
           "--hide-scrollbars", "--user-data-dir=" + os.path.join(work, "profile"),
           "--screenshot=" + png, "--window-size=%d,%d" % (SIZE, SIZE), "file://" + svg]
    try:
        res = subprocess.run(cmd, cwd=work, capture_output=True, text=True, timeout=180)
    except subprocess.TimeoutExpired:
        fail("chromium did not finish within 180 s")
    if res.returncode != 0 or not os.path.exists(png):
        fail("chromium failed (status %d):\n%s" % (res.returncode, res.stderr[-2000:]))


def analyse(png):
    img = Image.open(png).convert("RGB")
    if img.size != (SIZE, SIZE):
        fail("screenshot is %dx%d, expected %dx%d" % (img.size + (SIZE, SIZE)))
    px = img.load()
    ink = [[False] * SIZE for _ in range(SIZE)]
    n_ink = n_colour = 0
    for y in range(SIZE):
        row = ink[y]
        for x in range(SIZE):
            r, g, b = px[x, y]
            if min(r, g, b) < 215:
                row[x] = True
                n_ink += 1
                if max(r, g, b) - min(r, g, b) > 80:
                    n_colour += 1
    total = SIZE * SIZE
    print("ink %.1f%%, coloured %.1f%%" % (100.0 * n_ink / total, 100.0 * n_colour / total))
    if n_ink < 0.10 * total:
        fail("the drawing is (nearly) blank: %d drawn pixels" % n_ink)
    if n_colour < 0.05 * total:
        fail("the pieces are not filled with colour: %d coloured pixels" % n_colour)

    # The outermost rows and columns must stay empty. The frame's margin is
    # one stroke width, and at a sharp corner the mitred outline reaches
    # further than that, so a tip of a few pixels may touch the edge; a
    # drawing that really is cut off leaves long runs of ink there.
    edges = {"top": [ink[0][x] for x in range(SIZE)], "bottom": [ink[SIZE - 1][x] for x in range(SIZE)],
             "left": [ink[y][0] for y in range(SIZE)], "right": [ink[y][SIZE - 1] for y in range(SIZE)]}
    for side, cells in edges.items():
        runs, run = [], 0
        for c in cells + [False]:
            if c:
                run += 1
            elif run:
                runs.append(run)
                run = 0
        if runs:
            print("note: %d pixel(s) of outline touch the %s edge (runs %s)" % (sum(runs), side, runs))
        if sum(runs) > MAX_EDGE_INK or any(r > MAX_EDGE_RUN for r in runs):
            fail("the drawing is clipped at the %s edge: %d pixels of ink on the outermost line" % (side, sum(runs)))

    rows = [y for y in range(SIZE) if any(ink[y])]
    cols = [x for x in range(SIZE) if any(ink[y][x] for y in rows)]
    top, bottom, left, right = rows[0], rows[-1], cols[0], cols[-1]
    print("drawing box x %d..%d, y %d..%d" % (left, right, top, bottom))
    span = max(bottom - top, right - left) + 1
    if span < 0.9 * SIZE:
        fail("the drawing fills only %d of %d pixels of the frame" % (span, SIZE))
    cx, cy = (left + right) / 2.0, (top + bottom) / 2.0
    if abs(cx - SIZE / 2.0) > 0.05 * SIZE or abs(cy - SIZE / 2.0) > 0.05 * SIZE:
        fail("the drawing is off centre: its middle is at (%.0f, %.0f)" % (cx, cy))

    def spread(ys):
        """Largest distance between the leftmost and rightmost ink of a row."""
        best = 0
        for y in ys:
            xs = [x for x in range(SIZE) if ink[y][x]]
            if xs:
                best = max(best, xs[-1] - xs[0] + 1)
        return best

    band = max(1, (bottom - top) // 10)
    w_top = spread(range(top, top + band))
    w_bottom = spread(range(bottom - band + 1, bottom + 1))
    print("spread of the rows: %d px in the top tenth, %d px in the bottom tenth" % (w_top, w_bottom))
    if not w_top < 0.5 * w_bottom:
        fail("the letter A is not upright: its top is not narrower than its foot")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--quor2d", required=True)
    ap.add_argument("--poly", required=True)
    ap.add_argument("--keep", help="copy the screenshot into this folder")
    a = ap.parse_args()
    work = tempfile.mkdtemp(prefix="quor2d-render-")
    try:
        name = os.path.basename(a.poly)
        shutil.copy(a.poly, os.path.join(work, name))
        res = subprocess.run([os.path.abspath(a.quor2d), name, "-svg"], cwd=work,
                             capture_output=True, text=True, timeout=300)
        if res.returncode != 0:
            fail("quor2d -svg failed (status %d):\n%s" % (res.returncode, res.stderr[-2000:]))
        svg = os.path.join(work, name + "_quor2d.svg")
        if not os.path.exists(svg) or os.path.getsize(svg) == 0:
            fail("quor2d -svg wrote no drawing %s" % os.path.basename(svg))
        png = os.path.join(work, "drawing.png")
        screenshot(svg, png, work)
        if a.keep:
            os.makedirs(a.keep, exist_ok=True)
            shutil.copy(png, os.path.join(a.keep, name + "_quor2d.png"))
        analyse(png)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("the drawing renders as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
