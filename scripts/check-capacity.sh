#!/usr/bin/env bash
# Builds the program with a raised capacity and runs an analysis of more
# objects than the default build accepts.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
cmake -S . -B build-cap600 -DCMAKE_BUILD_TYPE=Release -DPCOA_TESTS=OFF -DPCOA_MAX_OBJECTS=600 >/dev/null
cmake --build build-cap600 -j "$(nproc)" --target pcoa >/dev/null
work="$top/out/capacity"
rm -rf "$work"
mkdir -p "$work"
cd "$work"
"$top/scripts/make-counts.sh" 450 30 3 > counts.txt
printf '1\nout.txt\n2\ncounts.txt\n450\n30\n0\n1\n2\n1\nc.txt\n' | "$top/build-cap600/pcoa" > console.txt
grep -q "Maximum size of matrix:  600 objects and descriptors" console.txt
grep -q "Results of PcoA on corrected distance matrix" out.txt
test "$(wc -l < c.txt)" -ge 450
echo "capacity 600: a 450-object Cailliez run completed"
