#!/usr/bin/env bash
# Runs the same analyses with the release build, an unoptimised debug build
# and a clang build, and requires byte-identical listings and coordinates:
# the arithmetic does not depend on the compiler or its optimisation.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
jobs=$(nproc)
declare -A builds=([release]="build" [debug]="build-O0" [clang]="build-clang")
cmake -S . -B build-O0 -DCMAKE_BUILD_TYPE=Debug -DPCOA_TESTS=OFF >/dev/null
CC=clang CXX=clang++ cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=Release -DPCOA_TESTS=OFF >/dev/null
for b in build build-O0 build-clang; do cmake --build "$b" -j "$jobs" --target pcoa pcoa-batch >/dev/null; done

work="$top/out/reproducible"
rm -rf "$work"
mkdir -p "$work"
"$top/scripts/make-counts.sh" 400 60 7 > "$work/counts.txt"

# name: answers (results to out.txt, coordinates to c.txt)
runs=(
  "cailliez-400:1 out.txt -2 counts.txt 400 60 1 1 2 1 c.txt"
  "lingoes-400:1 out.txt 2 counts.txt 400 60 2 1 1 1 c.txt"
  "none-chi-square:1 out.txt -2 counts.txt 120 60 0 3 3 1 c.txt"
  "hellinger-log:1 out.txt 2 counts.txt 200 60 4 4 2 1 c.txt"
)
status=0
for run in "${runs[@]}"; do
  name="${run%%:*}"
  answers="${run#*:}"
  for kind in "${!builds[@]}"; do
    dir="$work/$name/$kind"
    mkdir -p "$dir"
    cp "$work/counts.txt" "$dir/"
    (cd "$dir" && tr ' ' '\n' <<< "$answers" | "$top/${builds[$kind]}/pcoa" > console.txt)
  done
  for kind in debug clang; do
    for f in out.txt c.txt; do
      if ! cmp -s "$work/$name/release/$f" "$work/$name/$kind/$f"; then
        echo "$name: $f differs between the release and the $kind build" >&2
        status=1
      fi
    done
  done
  echo "$name: $(wc -l < "$work/$name/release/out.txt") listing lines, identical in all builds"
done
# pcoa-batch beyond the console's capacity: every result file the same.
"$top/scripts/make-counts.sh" 700 60 11 > "$work/counts700.txt"
mkdir -p "$work/batch-700"
for kind in "${!builds[@]}"; do
  "$top/${builds[$kind]}/src/batch/pcoa-batch" "$work/counts700.txt" --raw --transform sqrt \
    --correction cailliez --quiet -o "$work/batch-700/$kind"
done
for kind in debug clang; do
  for f in listing.txt coordinates.tsv eigenvalues.tsv ordination.txt; do
    if ! cmp -s "$work/batch-700/release/$f" "$work/batch-700/$kind/$f"; then
      echo "pcoa-batch 700: $f differs between the release and the $kind build" >&2
      status=1
    fi
  done
done
echo "pcoa-batch 700: $(wc -l < "$work/batch-700/release/coordinates.tsv") coordinate lines, identical in all builds"
exit $status
