#!/usr/bin/env bash
# The iterative road side by side with the dense road, the numpy + scipy
# script (bench/reference_pcoa.py, every axis) and vegan's wcmdscale (the
# leading axes), whole runs file to file, with each run's peak resident size.
#
#   bench/iterative_run.sh [BUILD_DIR] [N ...]   (default: build; 2000 4000)
#
# For each N: N objects x 60 species of counts from scripts/make-counts.sh,
# their Bray-Curtis distances (scipy, 17 significant digits) as a bare
# matrix for the script and R, and as a labelled TSV for pcoa-batch; then,
# one after another in one run, with the Cailliez correction: pcoa-batch
# --solver iterative --axes 10, pcoa-batch --solver dense (every axis),
# the script, and wcmdscale(d, k = 10, add = "cailliez").  RAW=N1,N2 adds
# runs of pcoa-batch --solver iterative --axes 10 from a raw table of
# N x 100 counts at those sizes, which the dense road could not hold.
# OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE are unset for the script alone.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$top/build}" && pwd)"
shift || true
sizes=("${@:-2000 4000}")
read -r -a sizes <<< "${sizes[*]}"
batch="$build/src/batch/pcoa-batch"
python=/usr/bin/python3
script="$top/bench/reference_pcoa.py"
work="$top/out/iterative-run"
[ -x "$batch" ] || { echo "no pcoa-batch in $build" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"
cd "$work"

# name, then the command: its wall time and peak resident size.
timed() {
  local name="$1"
  shift
  /usr/bin/time -f "%e %M" -o time.txt "$@" > /dev/null 2> err.txt || {
    echo "$name failed:" >&2
    cat err.txt >&2
    exit 1
  }
  read -r seconds kb < time.txt
  printf '%-44s %8.2f s %8.0f MB\n' "$name" "$seconds" "$((kb / 1024))"
}

echo "# $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load: $(cut -d' ' -f1-3 /proc/loadavg)"
for n in "${sizes[@]}"; do
  "$top/scripts/make-counts.sh" "$n" 60 7 > counts.txt
  "$python" - <<'PY'
import numpy as np
from scipy.spatial.distance import pdist, squareform
d = squareform(pdist(np.loadtxt("counts.txt"), "braycurtis"))
np.savetxt("dist.txt", d, fmt="%.17g")
ids = [f"s{i}" for i in range(d.shape[0])]
with open("dist.tsv", "w") as f:
    f.write("\t" + "\t".join(ids) + "\n")
    for i, row in zip(ids, d):
        f.write(i + "\t" + "\t".join(f"{v:.17g}" for v in row) + "\n")
PY
  echo "## $n objects, Cailliez (load: $(cut -d' ' -f1-3 /proc/loadavg))"
  rm -rf it de
  timed "pcoa-batch --solver iterative --axes 10" \
    "$batch" dist.tsv --correction cailliez --solver iterative --axes 10 -o it -q
  timed "pcoa-batch --solver dense" "$batch" dist.tsv --correction cailliez --solver dense -o de -q
  timed "numpy + scipy script, every axis" \
    env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE "$python" "$script" dist.txt py.txt
  timed "vegan wcmdscale(k = 10, add = \"cailliez\")" Rscript -e \
    'd <- as.dist(as.matrix(read.table("dist.txt"))); r <- vegan::wcmdscale(d, k = 10, add = "cailliez"); write.table(as.matrix(r), "r.txt")'
  grep -h '"c2"' it/summary.json de/summary.json | tr -d ' ,' | paste -sd' ' | sed 's/^/   c2 iterative, dense: /'
done
IFS=',' read -r -a raw <<< "${RAW:-}"
for n in "${raw[@]}"; do
  "$top/scripts/make-counts.sh" "$n" 100 11 > raw.txt
  echo "## $n objects x 100 counts, raw road, Bray-Curtis, Cailliez (load: $(cut -d' ' -f1-3 /proc/loadavg))"
  rm -rf rw
  timed "pcoa-batch --raw --solver iterative --axes 10" \
    "$batch" raw.txt --raw --correction cailliez --solver iterative --axes 10 -o rw -q
  grep -h '"c2"\|"products"' rw/summary.json | tr -d ' ,' | paste -sd' ' | sed 's/^/   /'
done
