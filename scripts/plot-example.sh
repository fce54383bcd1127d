#!/bin/sh
# Draws the picture of a coordinates file with pcoa-plot, for the README.
#
#   scripts/plot-example.sh [--replace] [--labels FILE] COORDINATES_FILE OUTPUT.svg
#
# An existing OUTPUT.svg is kept unless --replace is given; then the new
# picture is drawn first and the old one removed only once the drawing has
# succeeded.  The program is $PCOA_PLOT, else build/src/plot/pcoa-plot of
# this repository, else pcoa-plot on the PATH.
set -eu

usage() {
  echo "usage: $0 [--replace] [--labels FILE] COORDINATES_FILE OUTPUT.svg" >&2
  exit 1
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

if [ -e "$out" ] || [ -L "$out" ]; then
  if [ "$replace" != yes ]; then
    echo "$0: $out exists; give --replace to draw it anew" >&2
    exit 1
  fi
fi

# Draw into a new file beside the output, then put it in place.
new=$out.new.$$
trap 'rm -f "$new"' EXIT
if [ -n "$labels" ]; then
  "$plot" "$coords" --labels "$labels" -o "$new"
else
  "$plot" "$coords" -o "$new"
fi
if [ "$replace" = yes ]; then
  rm -f "$out"
fi
# A hard link never replaces a file that appeared in the meantime.
ln "$new" "$out"
echo "$0: drew $out from $coords"
