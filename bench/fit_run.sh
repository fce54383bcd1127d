#!/usr/bin/env bash
# The fit alone, the core's (through the Python module) beside vegan's
# envfit, on the same coordinates and tables in one run: dune with dune.env,
# varespec with varechem, mite with mite.env, and 2,000 objects with 20
# variables.  Both fit the first 2 axes with 999 permutations.
#   bench/fit_run.sh [BUILD] [REPEATS]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$top/build}"
repeats="${2:-5}"
fit="$top/tests/batch/data/fit"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export PYTHONPATH="$build/python/package"
# 2,000 objects of 5 normal coordinates; 20 numeric variables, the first
# made from the first coordinate.
/usr/bin/python3 - "$work" <<'PY'
import sys
import numpy as np
rng = np.random.default_rng(1)
x = rng.normal(size=(2000, 5))
ids = [f"o{i}" for i in range(2000)]
with open(sys.argv[1] + "/big-coordinates.tsv", "w") as f:
    f.write("\t" + "\t".join(f"PC{a + 1}" for a in range(5)) + "\n")
    for i in range(2000):
        f.write(ids[i] + "\t" + "\t".join(repr(v) for v in x[i]) + "\n")
env = rng.normal(size=(2000, 20))
env[:, 0] = x[:, 0] + 0.5 * env[:, 0]
with open(sys.argv[1] + "/big-env.tsv", "w") as f:
    f.write("id\t" + "\t".join(f"v{j + 1}" for j in range(20)) + "\n")
    for i in range(2000):
        f.write(ids[i] + "\t" + "\t".join(repr(v) for v in env[i]) + "\n")
PY
echo "load: $(uptime)"
for set in dune varespec mite big; do
  if [ "$set" = big ]; then dir="$work"; else dir="$fit"; fi
  echo "== $set"
  /usr/bin/python3 "$top/bench/fit_call.py" "$dir/$set-coordinates.tsv" "$dir/$set-env.tsv" "$repeats"
  Rscript "$top/bench/fit_envfit.R" "$dir/$set-coordinates.tsv" "$dir/$set-env.tsv" "$repeats"
done
echo "load: $(uptime)"
