#!/usr/bin/env bash
# Installs what building and testing needs and a fresh Debian machine may lack.
# Run as root it installs the missing packages; otherwise it names them.
set -euo pipefail

packages=(g++ clang cmake make libgtest-dev libeigen3-dev libspectra-dev libcli11-dev nlohmann-json3-dev)
# The Python module (python/) and its tests, with its peers where they apply.
packages+=(python3-dev pybind11-dev python3-pybind11 python3-numpy python3-pandas python3-scipy
           python3-pytest python3-setuptools python3-venv python3-skbio python3-matplotlib)
# The R package (r/), its tests and its peers.
packages+=(r-base-dev r-cran-rcpp r-cran-testthat r-cran-vegan r-cran-ade4)
if [ "${1:-}" = "--bench" ]; then
  packages+=(libbenchmark-dev liblapack-dev libopenblas-dev hyperfine python3-numpy python3-scipy time)
fi
if [ "${1:-}" = "--plot" ] || [ "${2:-}" = "--plot" ]; then
  packages+=(librsvg2-bin libxml2-utils groff-base man-db)
  # The interactive page's tests in a real browser.
  packages+=(chromium chromium-driver python3-selenium)
fi
# Reading pcoa-batch's results back in the tests: pandas, scikit-bio, R.
for a in "$@"; do
  if [ "$a" = "--readback" ]; then packages+=(python3-pandas python3-skbio r-base-core); fi
done
# The style checks (scripts/check-style.sh).
for a in "$@"; do
  if [ "$a" = "--style" ]; then packages+=(clang-format clang-tidy); fi
done
# Fuzzing and memory checking (tests/FUZZING.md).
if [ "${1:-}" = "--fuzz" ] || [ "${2:-}" = "--fuzz" ]; then
  packages+=(clang libclang-rt-dev afl++ valgrind)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
else
  echo "Please install: ${missing[*]} (for example: sudo apt-get install ${missing[*]})" >&2
  exit 1
fi
