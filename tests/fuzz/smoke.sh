#!/usr/bin/env bash
# A short fuzzing run, as CI does it: builds both fuzz targets, replays the
# kept seeds, then fuzzes the free-format reader (libFuzzer) and whole runs
# (AFL++) for FUZZ_SECONDS each (default 30).  Fails when a fuzzer finds a
# crash, a hang or a broken rule; skips when clang or AFL++ is missing.
#
#   tests/fuzz/smoke.sh            # from the top of the repository
#   FUZZ_SECONDS=600 tests/fuzz/smoke.sh
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${FUZZ_SECONDS:-30}
jobs=$(nproc)
for tool in clang++ afl-fuzz afl-clang-fast++; do
  if ! command -v "$tool" > /dev/null; then
    echo "fuzz smoke run skipped: $tool is not installed (scripts/install-deps.sh --fuzz)"
    exit 0
  fi
done

CC=clang CXX=clang++ cmake -S . -B build-fuzz-lf -DPCOA_FUZZ=ON -DPCOA_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build-fuzz-lf -j "$jobs" --target pcoa_fuzz_reader pcoa_fuzz_run pcoa_fuzz_table
CC=afl-clang-fast CXX=afl-clang-fast++ cmake -S . -B build-fuzz-afl -DPCOA_FUZZ=ON \
  -DPCOA_TESTS=OFF -DPCOA_MAX_OBJECTS=24 -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
AFL_QUIET=1 cmake --build build-fuzz-afl -j "$jobs" --target pcoa_fuzz_run

work=$(mktemp -d /tmp/pcoa-fuzz-smoke-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/reader" "$work/runs"

# The kept seeds, each once: none may break a rule.
./build-fuzz-lf/tests/fuzz/pcoa_fuzz_reader -close_fd_mask=3 -runs=0 tests/fuzz/seeds/reader
for seed in tests/fuzz/seeds/run/*; do
  PCOA_FUZZ_TMP="$work/runs" ./build-fuzz-lf/tests/fuzz/pcoa_fuzz_run < "$seed"
done
echo "seeds replayed: $(ls tests/fuzz/seeds/reader | wc -l) reader, $(ls tests/fuzz/seeds/run | wc -l) whole runs"

# The reader: libFuzzer stops with a non-zero status at the first fault.
cp tests/fuzz/seeds/reader/* "$work/reader/"
./build-fuzz-lf/tests/fuzz/pcoa_fuzz_reader -close_fd_mask=3 -timeout=10 \
  -dict=tests/fuzz/reader.dict -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$work/" "$work/reader" 2>&1 | grep -E "^(stat::number_of_executed_units|Done)|ERROR|SUMMARY" || true
if ls "$work"/crash-* "$work"/timeout-* "$work"/leak-* "$work"/oom-* > /dev/null 2>&1; then
  echo "the reader fuzzer found a fault:" "$work"/crash-* "$work"/timeout-* "$work"/leak-* "$work"/oom-* >&2
  for f in "$work"/crash-* "$work"/timeout-* "$work"/leak-* "$work"/oom-*; do
    [ -f "$f" ] && od -c "$f" | head -20 >&2
  done
  exit 1
fi

# pcoa-batch's table readers and checks, from their seeds.
mkdir -p "$work/table"
cp tests/fuzz/seeds/table/* "$work/table/"
./build-fuzz-lf/tests/fuzz/pcoa_fuzz_table -close_fd_mask=3 -timeout=10 \
  -dict=tests/fuzz/table.dict -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$work/table-" "$work/table" 2>&1 | grep -E "^(stat::number_of_executed_units|Done)|ERROR|SUMMARY" || true
if ls "$work"/table-* > /dev/null 2>&1; then
  echo "the table fuzzer found a fault:" "$work"/table-* >&2
  exit 1
fi

# Whole runs: AFL++ records faults in crashes/ and hangs/.
AFL_SKIP_CPUFREQ=1 AFL_NO_UI=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 AFL_NO_AFFINITY=1 \
  AFL_QUIET=1 PCOA_FUZZ_TMP="$work/runs" \
  afl-fuzz -i tests/fuzz/seeds/run -o "$work/afl" -x tests/fuzz/run.dict -t 5000 -m none \
  -V "$seconds" -- ./build-fuzz-afl/tests/fuzz/pcoa_fuzz_run > "$work/afl.log" 2>&1 || {
  tail -20 "$work/afl.log" >&2
  exit 1
}
grep -E "^(execs_done|saved_crashes|saved_hangs)" "$work/afl/default/fuzzer_stats" || true
faults=$(find "$work/afl/default/crashes" "$work/afl/default/hangs" -name 'id:*' | wc -l)
if [ "$faults" -ne 0 ]; then
  echo "the whole-run fuzzer found $faults fault(s):" >&2
  for f in $(find "$work/afl/default/crashes" "$work/afl/default/hangs" -name 'id:*'); do
    od -c "$f" | head -20 >&2
    PCOA_FUZZ_TMP="$work/runs" ./build-fuzz-lf/tests/fuzz/pcoa_fuzz_run < "$f" >&2 || true
  done
  exit 1
fi
echo "fuzz smoke run: no fault found"
