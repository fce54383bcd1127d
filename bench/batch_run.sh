#!/usr/bin/env bash
# pcoa-batch at 400, 1,000 and 2,000 objects, side by side with the numpy +
# scipy script (bench/reference_pcoa.py) on the same distances, and the
# reading of a 2,000-object labelled CSV.
#
#   bench/batch_run.sh [BUILD_DIR]      (default: build, a Release build)
#
# 1. N objects x 60 species of counts from scripts/make-counts.sh, their
#    Bray-Curtis distances (scipy, 17 significant digits) as a bare matrix
#    for the script and as a labelled CSV (pandas' to_csv) for pcoa-batch;
# 2. hyperfine: pcoa-batch with the Cailliez correction into a new folder,
#    and the script with the correction, on one OpenBLAS thread;
# 3. reading and checking the 2,000-object CSV: its last diagonal value is
#    made non-zero, so that the run stops with status 3 after reading every
#    value and running every check before it; pandas.read_csv of the same
#    file beside it.
# RUNS (default 5) sets the runs at 400 and 1,000 objects; 2,000 takes 3.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$top/build}" && pwd)"
batch="$build/src/batch/pcoa-batch"
runs="${RUNS:-5}"
work="$top/out/batch-run"
python=/usr/bin/python3
script="$top/bench/reference_pcoa.py"
[ -x "$batch" ] || { echo "no pcoa-batch in $build" >&2; exit 1; }
command -v hyperfine > /dev/null || { echo "hyperfine is missing: scripts/install-deps.sh --bench" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
cd "$work"
for n in 400 1000 2000; do
  "$top/scripts/make-counts.sh" "$n" 60 7 > "counts$n.txt"
  N="$n" "$python" - <<'PY'
import os
import numpy as np
import pandas as pd
from scipy.spatial.distance import pdist, squareform
n = os.environ["N"]
d = squareform(pdist(np.loadtxt("counts%s.txt" % n), "braycurtis"))
np.savetxt("dist%s.txt" % n, d, fmt="%.17g")
ids = ["s%04d" % (i + 1) for i in range(d.shape[0])]
pd.DataFrame(d, index=ids, columns=ids).to_csv("dist%s.csv" % n)
if n == "2000":
    d[-1, -1] = 1.0
    pd.DataFrame(d, index=ids, columns=ids).to_csv("read2000.csv")
PY
done
ls -l dist2000.csv read2000.csv

echo "== reading and checking a 2,000-object CSV ($(wc -c < read2000.csv) bytes)"
hyperfine --warmup 1 --runs "$runs" -i \
  -n "pcoa-batch, read and check" "$batch read2000.csv --stdout --quiet" \
  -n "pandas.read_csv" "$python -c 'import pandas; pandas.read_csv(\"read2000.csv\", index_col=0)'"

for n in 400 1000 2000; do
  r=$runs
  [ "$n" = 2000 ] && r=3
  echo
  echo "== $n objects, the Cailliez correction, $r runs"
  hyperfine --warmup 0 --runs "$r" --prepare "rm -rf out$n py$n.txt" \
    -n "pcoa-batch $n" "$batch dist$n.csv --correction cailliez --quiet -o out$n" \
    -n "script $n, 1 thread" "OPENBLAS_NUM_THREADS=1 $python $script dist$n.txt py$n.txt"
  /usr/bin/time -v "$batch" "dist$n.csv" --correction cailliez --quiet -o "mem$n" 2> time.txt
  printf 'pcoa-batch %s: peak resident %s kB\n' "$n" "$(sed -n 's/.*Maximum resident set size (kbytes): //p' time.txt)"
done
