#!/usr/bin/env bash
# Checks that every tracked C++ file follows .clang-format and that the
# sources under src/ pass .clang-tidy; any finding fails the check.
#   scripts/check-style.sh [BUILD]
# BUILD is a build folder with a compile_commands.json (default build-style;
# configured with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON when it has none).
# Needs clang-format and clang-tidy (Debian packages of those names).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
build="${1:-build-style}"

for tool in clang-format clang-tidy; do
  if ! command -v "$tool" >/dev/null; then
    echo "check-style: $tool is missing (apt-get install clang-format clang-tidy)" >&2
    exit 2
  fi
done

status=0
mapfile -t files < <(git ls-files '*.cpp' '*.hpp')
if ! clang-format --dry-run --Werror "${files[@]}"; then
  echo "check-style: clang-format findings above" >&2
  status=1
fi

if [ ! -f "$build/compile_commands.json" ]; then
  cmake -S . -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
fi
mapfile -t sources < <(git ls-files 'src/*.cpp')
# One clang-tidy per source, as many at once as there are cores; xargs fails
# when any of them does. The headers under src/ are checked through the
# sources that include them (HeaderFilterRegex in .clang-tidy).
if ! printf '%s\n' "${sources[@]}" |
    xargs -P "$(nproc)" -n 1 clang-tidy -p "$build" --quiet \
      2> >(grep -v 'warnings\? generated\.$' >&2); then
  echo "check-style: clang-tidy findings above" >&2
  status=1
fi

[ "$status" -eq 0 ] && echo "check-style: no finding"
exit "$status"
