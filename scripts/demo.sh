#!/usr/bin/env bash
# A scripted session on the example data: a table of species counts per site,
# square-root transformed, Bray-Curtis distances, the Cailliez correction, the
# results and the coordinates in files.  Runs in out/demo, made anew.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
pcoa="$(cd "$(dirname "${1:-$top/build/pcoa}")" && pwd)/$(basename "${1:-$top/build/pcoa}")"
demo="$top/out/demo"
rm -rf "$demo"
mkdir -p "$demo"
cp "$top/examples/species.txt" "$demo/"
cd "$demo"
echo "== pcoa < examples/species-answers.txt (console)"
"$pcoa" < "$top/examples/species-answers.txt"
echo
echo "== results.txt"
cat results.txt
echo
echo "== coordinates.txt"
cat coordinates.txt
batch="$(dirname "$pcoa")/src/batch/pcoa-batch"
if [ -x "$batch" ]; then
  echo
  echo "== pcoa-batch species.csv --raw --transform sqrt --coefficient bray --correction cailliez -o batch"
  "$batch" "$top/examples/species.csv" --raw --transform sqrt --coefficient bray \
    --correction cailliez -o batch
  # The same listing, less the lines about the coordinates file that
  # pcoa was asked to save.
  echo "== diff results.txt batch/listing.txt"
  diff results.txt batch/listing.txt || true
  echo
  echo "== batch/coordinates.tsv"
  cat batch/coordinates.tsv
  echo
  echo "== batch/summary.json"
  cat batch/summary.json
fi
if [ -x "$top/build/src/plot/pcoa-plot" ]; then
  "$top/build/src/plot/pcoa-plot" coordinates.txt -o ordination.svg
  echo
  echo "== the ordination is drawn in $demo/ordination.svg"
fi
