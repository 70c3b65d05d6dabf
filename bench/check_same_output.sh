#!/bin/bash
# Golden-output check: the output files of quor2d (pieces, cut list and
# eid.txt, in the default and in the -ite mode) for every corpus shape and
# for the wavy rings of the benchmark series, recorded once and compared
# byte for byte after every change that must not change a result.
#
#   bench/check_same_output.sh record         GOLDEN_DIR [QUOR2D]
#   bench/check_same_output.sh check          GOLDEN_DIR [QUOR2D]
#   bench/check_same_output.sh manifest       MANIFEST   [QUOR2D]
#   bench/check_same_output.sh check-manifest MANIFEST   [QUOR2D]
#
# record/check keep whole output files in GOLDEN_DIR; manifest/check-manifest
# keep one line per output file instead ("SHA256  INPUT.MODE/FILE"), which is
# what the repository holds: tests/data/golden/corpus.sha256, checked by the
# CTest test golden_outputs. Re-record it (only when a change is meant to
# change results) with:
#   bench/check_same_output.sh manifest tests/data/golden/corpus.sha256 build/quor2d
#
# QUOR2D defaults to build/quor2d; the series' rings are written by
# quor2d_bench (QUOR2D_BENCH, default: bench/quor2d_bench next to QUOR2D).
# Environment: CORPUS (default tests/data/corpus of the sources),
# SIZES (ring sizes; default "1000 10000 100000" for record/check and ""
# (corpus only) for the manifest modes; SIZES="" leaves the rings out),
# JOBS (parallel runs, default 1), ONLY (substring: only the inputs whose
# name contains it; with check-manifest only those manifest lines count).
# Exit status: 0 when every output is identical (check, check-manifest) or
# recorded (record, manifest); 1 when an output differs, is missing or is
# extra; 2 on a usage or set-up error.
set -u
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"

mode="${1:-}"
golden="${2:-}"
quor2d="${3:-$root/build/quor2d}"
case "$mode" in
    record|check) default_sizes="1000 10000 100000" ;;
    manifest|check-manifest) default_sizes="" ;;
    *) mode="" ;;
esac
if [ -z "$mode" ] || [ -z "$golden" ]; then
    echo "usage: $0 record|check GOLDEN_DIR [QUOR2D]" >&2
    echo "       $0 manifest|check-manifest MANIFEST [QUOR2D]" >&2
    exit 2
fi
[ -x "$quor2d" ] || { echo "no quor2d at $quor2d" >&2; exit 2; }
quor2d="$(cd "$(dirname "$quor2d")" && pwd)/$(basename "$quor2d")"
bench="${QUOR2D_BENCH:-$(dirname "$quor2d")/bench/quor2d_bench}"
corpus="${CORPUS:-$root/tests/data/corpus}"
sizes="${SIZES-$default_sizes}"
jobs="${JOBS:-1}"
only="${ONLY:-}"
[ -d "$corpus" ] || { echo "no corpus at $corpus" >&2; exit 2; }

case "$mode" in
    record|check)
        mkdir -p "$golden"
        golden="$(cd "$golden" && pwd)"
        ;;
    manifest)
        mkdir -p "$(dirname "$golden")"
        ;;
    check-manifest)
        [ -f "$golden" ] || { echo "no manifest at $golden" >&2; exit 2; }
        ;;
esac
work="$(mktemp -d /tmp/quor2d_same.XXXXXX)"
trap 'rm -rf "$work"' EXIT

# The inputs: corpus shapes and generated rings.
mkdir -p "$work/in" "$work/out"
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
[ ${#names[@]} -gt 0 ] || { echo "no inputs" >&2; exit 2; }
printf '%s\n' "${names[@]}" | sed 's/$/ default/;p;s/ default$/ ite/' |
    xargs -P "$jobs" -L 1 bash -c 'run_one "$0" "$1"'

if [ "$mode" = record ]; then
    rm -rf "$golden"/*
    cp -r "$work/out/." "$golden/"
    echo "recorded $(find "$golden" -type f | wc -l) files of ${#names[@]} inputs in $golden"
    exit 0
fi

if [ "$mode" = manifest ] || [ "$mode" = check-manifest ]; then
    # One line per output file, sorted by name in the C locale.
    (cd "$work/out" && find . -type f -printf '%P\n' | LC_ALL=C sort | xargs -r -d '\n' sha256sum) >"$work/actual"
    if [ "$mode" = manifest ]; then
        {
            echo "# sha256 of every output file of quor2d -polys -os [-ite] per input (INPUT.MODE/FILE);"
            echo "# checked by bench/check_same_output.sh check-manifest (CTest: golden_outputs)."
            cat "$work/actual"
        } >"$golden"
        echo "recorded $(wc -l <"$work/actual") files of ${#names[@]} inputs in $golden"
        exit 0
    fi
    # Manifest lines of the inputs that ran (all of them without ONLY).
    grep -v '^#' "$golden" | awk -v only="$only" '{ split($2, p, "/"); i = p[1]; sub(/\.(default|ite)$/, "", i);
        if (only == "" || index(i, only) > 0) print }' >"$work/expected"
    # Each name with its two hashes ("-" where it has none), one per line.
    awk 'FNR == NR { e[$2] = $1; next } { a[$2] = $1 }
         END { for (n in e) print n, e[n], (n in a ? a[n] : "-");
               for (n in a) if (!(n in e)) print n, "-", a[n] }' \
        "$work/expected" "$work/actual" | LC_ALL=C sort >"$work/pairs"
    awk '$2 == "-" { print "EXTRA:     " $1; next }
         $3 == "-" { print "MISSING:   " $1; next }
         $2 != $3  { print "DIFFERENT: " $1 }' "$work/pairs" >"$work/problems"
    total=$(wc -l <"$work/expected")
    bad=$(wc -l <"$work/problems")
    if [ "$bad" = 0 ]; then
        echo "same output: $total files of ${#names[@]} inputs, default and -ite, byte for byte"
        exit 0
    fi
    head -20 "$work/problems"
    [ "$bad" -gt 20 ] && echo "... and $((bad - 20)) more"
    for kind in DIFFERENT MISSING EXTRA; do
        echo "$kind: $(grep -c "^$kind:" "$work/problems") files"
    done
    echo "OUTPUT CHANGED ($bad of $total recorded files differ, are missing or extra)"
    exit 1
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
