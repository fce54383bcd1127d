#!/usr/bin/env bash
# Writes a table of N objects by P species counts, the same for a given seed
# on every machine: sparse counts as community data have.
#   make-counts.sh N P SEED > table.txt
set -euo pipefail
awk -v n="$1" -v p="$2" -v seed="$3" 'BEGIN {
  x = seed
  for (i = 1; i <= n; i++) {
    line = ""
    for (j = 1; j <= p; j++) {
      x = (x * 1103515245 + 12345) % 2147483648
      r = int(x / 65536) % 100
      v = r < 45 ? 0 : (r < 70 ? 1 : (r < 85 ? 2 : int((r - 80) / 2)))
      if (j == 1) v += 1
      line = line (j > 1 ? " " : "") v
    }
    print line
  }
}'
