#!/bin/sh
# Draws the picture of a coordinates file with pcoa-plot, for the README.
#
#   scripts/plot-example.sh [--replace] [--labels FILE] COORDINATES_FILE OUTPUT.svg
#
# An existing OUTPUT.svg is kept unless --replace is given; then the new
# picture takes its place once it is drawn whole (pcoa-plot --replace).  The
# program is $PCOA_PLOT, else build/src/plot/pcoa-plot of this repository,
# else pcoa-plot on the PATH.
set -eu

usage() {
  echo "usage: $0 [--replace] [--labels FILE] COORDINATES_FILE OUTPUT.svg" >&2
  exit 3
}

replace=no
labels=
while [ $# -gt 0 ]; do
  case $1 in
    --replace) replace=yes; shift ;;
    --labels) [ $# -ge 2 ] || usage; labels=$2; shift 2 ;;
    --) shift; break ;;
    -*) usage ;;
    *) break ;;
  esac
done
[ $# -eq 2 ] || usage
coords=$1
out=$2

repo=$(cd "$(dirname "$0")/.." && pwd)
if [ -n "${PCOA_PLOT:-}" ]; then
  plot=$PCOA_PLOT
elif [ -x "$repo/build/src/plot/pcoa-plot" ]; then
  plot=$repo/build/src/plot/pcoa-plot
else
  plot=pcoa-plot
fi

set -- "$coords" -o "$out"
[ -n "$labels" ] && set -- "$@" --labels "$labels"
[ "$replace" = yes ] && set -- "$@" --replace
"$plot" "$@"
echo "$0: drew $out from $coords"
