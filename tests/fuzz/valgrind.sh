#!/usr/bin/env bash
# Memcheck on a whole two-pass Cailliez run with intermediate printing at 400
# objects, with the results in a file and the coordinates saved.  Fails on
# any memcheck error or leak, or when the run does not end normally.
#
#   tests/fuzz/valgrind.sh [path/to/pcoa]     (default: build/pcoa)
set -euo pipefail
cd "$(dirname "$0")/../.."
pcoa=$(realpath "${1:-build/pcoa}")
if ! command -v valgrind > /dev/null; then
  echo "valgrind run skipped: valgrind is not installed (scripts/install-deps.sh --fuzz)"
  exit 0
fi

work=$(mktemp -d /tmp/pcoa-valgrind-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
# 400 objects at distances 0.5 to 1 spread by a hash of the pair: far from
# Euclidean, so pass 1 finds negative eigenvalues and pass 2 runs.
awk 'BEGIN {
  n = 400
  for (i = 1; i <= n; i++) {
    line = ""
    for (j = 1; j <= n; j++) {
      a = i < j ? i : j; b = i < j ? j : i
      v = i == j ? 0 : 0.5 + ((a * 7919 + b * 104729 + a * b * 31) % 1000) / 2000
      line = line sprintf(j < n ? "%.4f " : "%.4f", v)
    }
    print line
  }
}' > d.txt
printf '1\nout.txt\n-1\nd.txt\n400\n0\n2\n1\ncoords.txt\n' > answers.txt

status=0
valgrind --tool=memcheck --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=all \
  --track-origins=yes --log-file=memcheck.txt "$pcoa" < answers.txt > console.txt || status=$?
sed -n '/HEAP SUMMARY/,$p' memcheck.txt | sed 's/^==[0-9]*== //'
if [ "$status" -ne 0 ]; then
  echo "memcheck run failed with status $status" >&2
  cat memcheck.txt >&2
  exit 1
fi
grep -q "PcoA on corrected distance matrix" out.txt || { echo "no second pass" >&2; exit 1; }
[ "$(wc -l < coords.txt)" -ge 400 ] || {
  echo "coordinates file too short" >&2
  exit 1
}
echo "memcheck: clean ($(wc -c < out.txt) bytes of listing, $(wc -l < coords.txt) coordinate lines)"
