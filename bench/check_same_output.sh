#!/bin/bash
# Golden-output check: the output files of quor2d (pieces, cut list and
# eid.txt, in the default and in the -ite mode) for every corpus shape and
# for the wavy rings of the benchmark series, recorded once and compared
# byte for byte after every change that must not change a result.
#
#   bench/check_same_output.sh record GOLDEN_DIR [QUOR2D]
#   bench/check_same_output.sh check  GOLDEN_DIR [QUOR2D]
#
# QUOR2D defaults to build/quor2d; the series' rings are written by
# quor2d_bench (QUOR2D_BENCH, default: bench/quor2d_bench next to QUOR2D).
# Environment: CORPUS (default ../shared/corpus next to the sources),
# SIZES (default "1000 10000 100000"), JOBS (parallel runs, default 1),
# ONLY (substring: only the inputs whose name contains it).
# Exit status: 0 when every output is identical (check) or recorded (record).
set -u
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"

mode="${1:-}"
golden="${2:-}"
quor2d="${3:-$root/build/quor2d}"
if [ "$mode" != record ] && [ "$mode" != check ] || [ -z "$golden" ]; then
    echo "usage: $0 record|check GOLDEN_DIR [QUOR2D]" >&2
    exit 2
fi
quor2d="$(cd "$(dirname "$quor2d")" && pwd)/$(basename "$quor2d")"
bench="${QUOR2D_BENCH:-$(dirname "$quor2d")/bench/quor2d_bench}"
corpus="${CORPUS:-$root/../shared/corpus}"
sizes="${SIZES:-1000 10000 100000}"
jobs="${JOBS:-1}"
only="${ONLY:-}"
[ -x "$quor2d" ] || { echo "no quor2d at $quor2d" >&2; exit 2; }

mkdir -p "$golden"
golden="$(cd "$golden" && pwd)"
work="$(mktemp -d /tmp/quor2d_same.XXXXXX)"
trap 'rm -rf "$work"' EXIT

# The inputs: corpus shapes and generated rings.
mkdir -p "$work/in"
for f in "$corpus"/*.poly; do cp "$f" "$work/in/"; done
if [ -n "$sizes" ]; then
    [ -x "$bench" ] || { echo "no quor2d_bench at $bench (needed for the wavy rings)" >&2; exit 2; }
    for n in $sizes; do "$bench" --write-wavy "$n" "$work/in/wavy-$n.poly" || exit 2; done
fi

# One run: NAME MODE. The outputs land in $work/out/NAME.MODE/.
run_one() {
    local name="$1" m="$2" d="$work/out/$1.$2"
    mkdir -p "$d"
    cp "$work/in/$name" "$d/"
    local opts=(-polys -os)
    [ "$m" = ite ] && opts+=(-ite)
    (cd "$d" && "$quor2d" "${opts[@]}" "$name" >stdout.txt 2>stderr.txt; echo "$?" >status.txt)
    rm -f "$d/$name"
    # The progress lines hold timings; only the piece count is kept.
    grep '^component number' "$d/stderr.txt" >"$d/components.txt"
    rm -f "$d/stderr.txt"
}
export -f run_one
export work quor2d

names=()
for f in "$work"/in/*.poly; do
    n="$(basename "$f")"
    [ -n "$only" ] && [[ "$n" != *"$only"* ]] && continue
    names+=("$n")
done
printf '%s\n' "${names[@]}" | sed 's/$/ default/;p;s/ default$/ ite/' |
    xargs -P "$jobs" -L 1 bash -c 'run_one "$0" "$1"'

if [ "$mode" = record ]; then
    rm -rf "$golden"/*
    cp -r "$work/out/." "$golden/"
    echo "recorded $(find "$golden" -type f | wc -l) files of ${#names[@]} inputs in $golden"
    exit 0
fi

fail=0
for n in "${names[@]}"; do
    for m in default ite; do
        if [ ! -d "$golden/$n.$m" ]; then
            echo "NO GOLDEN: $n ($m)"
            fail=1
        elif ! diff -r -q "$golden/$n.$m" "$work/out/$n.$m" >/dev/null; then
            echo "DIFFERENT: $n ($m)"
            diff -r -q "$golden/$n.$m" "$work/out/$n.$m" | head -5
            fail=1
        fi
    done
done
files=$(find "$work/out" -type f | wc -l)
if [ $fail = 0 ]; then
    echo "same output: $files files of ${#names[@]} inputs, default and -ite, byte for byte"
else
    echo "OUTPUT CHANGED"
fi
exit $fail
