#!/usr/bin/env bash
# Where each road wins: whole runs of pcoa-batch, file to file, at growing
# sizes, one road after another at each size, with the load before each.
#
#   bench/switch_point.sh [BUILD_DIR] [N ...]   (default: build; 400 700 1000 1500 2000)
#
# For each N: the Bray-Curtis distances of scripts/make-counts.sh N 60 7
# (scipy, 17 significant digits, a labelled TSV), then with the Cailliez
# correction: every axis by the Special matrix's eigenvalues (--solver
# dense) and with the constant by Arnoldi (--solver iterative, no --axes);
# the 10 leading axes on the dense road and on the iterative road (--axes
# 10); and the same two without a correction.  THREADS=K passes --threads K;
# SKIP_SPECIAL=1 leaves out the two runs of the Special matrix's eigenvalues.
# BATCH=FILE runs another pcoa-batch, WORK=DIR works in DIR (default out/switch-point).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$top/build}" && pwd)"
shift || true
sizes=("${@:-400 700 1000 1500 2000}")
read -r -a sizes <<< "${sizes[*]}"
batch="${BATCH:-$build/src/batch/pcoa-batch}"
threads=()
[ -n "${THREADS:-}" ] && threads=(--threads "$THREADS")
work="${WORK:-$top/out/switch-point}"
[ -x "$batch" ] || { echo "no pcoa-batch in $build" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"
cd "$work"

# name, then the options: the wall time of the run.
timed() {
  local name="$1"
  shift
  rm -rf res
  /usr/bin/time -f "%e %M" -o time.txt "$batch" dist.tsv "${threads[@]}" "$@" -q -o res \
    > /dev/null 2> err.txt || { echo "$name failed:" >&2; cat err.txt >&2; exit 1; }
  read -r seconds kb < time.txt
  printf '  %-48s %8.2f s %7.0f MB\n' "$name" "$seconds" "$((kb / 1024))"
}

echo "# $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores${THREADS:+, --threads $THREADS}"
for n in "${sizes[@]}"; do
  "$top/scripts/make-counts.sh" "$n" 60 7 > counts.txt
  /usr/bin/python3 - <<'PY'
import numpy as np
from scipy.spatial.distance import pdist, squareform
d = squareform(pdist(np.loadtxt("counts.txt"), "braycurtis"))
ids = [f"s{i}" for i in range(d.shape[0])]
with open("dist.tsv", "w") as f:
    f.write("\t" + "\t".join(ids) + "\n")
    for i, row in zip(ids, d):
        f.write(i + "\t" + "\t".join(f"{v:.17g}" for v in row) + "\n")
PY
  echo "## $n objects (load $(cut -d' ' -f1-3 /proc/loadavg))"
  [ -n "${SKIP_SPECIAL:-}" ] ||
    timed "cailliez, every axis, Special matrix" --correction cailliez --solver dense
  timed "cailliez, every axis, constant by Arnoldi" --correction cailliez --solver iterative
  [ -n "${SKIP_SPECIAL:-}" ] ||
    timed "cailliez, --axes 10, dense" --correction cailliez --solver dense --axes 10
  timed "cailliez, --axes 10, iterative" --correction cailliez --solver iterative --axes 10
  timed "none, --axes 10, dense" --solver dense --axes 10
  timed "none, --axes 10, iterative" --solver iterative --axes 10
done
