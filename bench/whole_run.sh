#!/usr/bin/env bash
# Whole runs at capacity, side by side: pcoa against a numpy + scipy script
# (bench/reference_pcoa.py) doing the same job on the same distance matrix.
#
#   bench/whole_run.sh [BUILD_DIR]      (default: build, a Release build)
#
# 1. 400 objects x 60 species of counts from scripts/make-counts.sh, their
#    Bray-Curtis distances (scipy, 17 significant digits) as a square matrix
#    file;
# 2. hyperfine, all commands in one run: pcoa with the Cailliez correction
#    (method 2) and with none (method 3), results and coordinates to new
#    files; the script with and without the correction, on one OpenBLAS
#    thread and on all of them;
# 3. the same commands again, alternating round by round, for ratios that a
#    drifting machine load does not tilt;
# 4. the peak resident size of each pcoa run (/usr/bin/time -v), and the time
#    of a run with every intermediate matrix printed (a 21 MB listing).
# RUNS (default 10) sets the number of runs and rounds.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$top/build}" && pwd)"
pcoa="$build/pcoa"
runs="${RUNS:-10}"
work="$top/out/whole-run"
python=/usr/bin/python3
script="$top/bench/reference_pcoa.py"
[ -x "$pcoa" ] || { echo "no pcoa in $build" >&2; exit 1; }
command -v hyperfine > /dev/null || { echo "hyperfine is missing: scripts/install-deps.sh --bench" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
cd "$work"
"$top/scripts/make-counts.sh" 400 60 7 > counts.txt
"$python" - <<'EOF'
import numpy as np
from scipy.spatial.distance import pdist, squareform
y = np.loadtxt("counts.txt")
np.savetxt("dist.txt", squareform(pdist(y, "braycurtis")), fmt="%.17g")
EOF

# Answers: results to out.txt, a square distance matrix of 400 objects,
# distances, the method, coordinates to coords.txt.
printf '1\nout.txt\n1\ndist.txt\n400\n0\n2\n1\ncoords.txt\n' > cailliez.answers
printf '1\nout.txt\n1\ndist.txt\n400\n0\n3\n1\ncoords.txt\n' > none.answers
printf '1\nout.txt\n-1\ndist.txt\n400\n0\n2\n1\ncoords.txt\n' > printing.answers
clean='rm -f out.txt coords.txt py.txt'

names=(
  "pcoa method 2"
  "pcoa method 3"
  "script, correction, 1 thread"
  "script, no correction, 1 thread"
  "script, correction, all threads"
  "script, no correction, all threads"
)
commands=(
  "$pcoa < cailliez.answers > /dev/null"
  "$pcoa < none.answers > /dev/null"
  "OPENBLAS_NUM_THREADS=1 $python $script dist.txt py.txt"
  "OPENBLAS_NUM_THREADS=1 $python $script dist.txt py.txt --no-correction"
  "$python $script dist.txt py.txt"
  "$python $script dist.txt py.txt --no-correction"
)

echo "== hyperfine, $runs runs each"
args=()
for i in "${!commands[@]}"; do args+=(-n "${names[$i]}" "${commands[$i]}"); done
hyperfine --warmup 2 --runs "$runs" --prepare "$clean" --export-json hyperfine.json "${args[@]}"

echo
echo "== alternating, $runs rounds: mean wall time in ms"
declare -A total
for ((round = 0; round < runs; round++)); do
  for i in "${!commands[@]}"; do
    eval "$clean"
    start=$(date +%s%N)
    bash -c "${commands[$i]}" > /dev/null
    end=$(date +%s%N)
    total[$i]=$(( ${total[$i]:-0} + end - start ))
  done
done
for i in "${!commands[@]}"; do
  printf '%-36s %8.1f\n' "${names[$i]}" "$(awk -v t="${total[$i]}" -v r="$runs" 'BEGIN { print t / r / 1e6 }')"
done
ratio() { awk -v a="${total[$1]}" -v b="${total[$2]}" 'BEGIN { print a / b }'; }
printf 'method 2 / script with correction:    %.3f (1 thread), %.3f (all threads)\n' "$(ratio 0 2)" "$(ratio 0 4)"
printf 'method 3 / script without correction: %.3f (1 thread), %.3f (all threads)\n' "$(ratio 1 3)" "$(ratio 1 5)"

echo
echo "== peak resident size"
for answers in cailliez none; do
  eval "$clean"
  /usr/bin/time -v "$pcoa" < "$answers.answers" > /dev/null 2> time.txt
  printf '%-10s %s kB\n' "$answers" "$(sed -n 's/.*Maximum resident set size (kbytes): //p' time.txt)"
done

echo
echo "== method 2 with every intermediate matrix printed"
eval "$clean"
"$pcoa" < printing.answers > /dev/null
printf 'listing: %s bytes\n' "$(wc -c < out.txt)"
hyperfine --warmup 1 --runs "$runs" --prepare "$clean" -n "pcoa method 2, printing" \
  "$pcoa < printing.answers > /dev/null"
