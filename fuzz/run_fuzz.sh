#!/usr/bin/env bash
# Bounded fuzzing: builds the libFuzzer targets in build/fuzz and runs the
# whole kerol run for the given number of seconds (default 60) on a copy of
# fuzz/seeds, then kerolkit's readers and writers for half as long on a copy
# of fuzz/kit_seeds (first byte: the format). Fails on any finding (crash,
# sanitizer report, leak, timeout); the input that caused it is kept in
# build/fuzz/findings.
# Usage: bash fuzz/run_fuzz.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build=build/fuzz

if ! command -v clang++ >/dev/null 2>&1 || ! command -v clang >/dev/null 2>&1; then
  echo "run_fuzz: clang not found, fuzzing skipped"
  exit 0
fi
if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
    clang++ -x c++ -fsanitize=fuzzer,address,undefined -o /dev/null - >/dev/null 2>&1; then
  echo "run_fuzz: clang's libFuzzer runtime not available, fuzzing skipped"
  exit 0
fi

generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" "${generator[@]}" \
    -DKEROL_BUILD_FUZZ=ON -DKEROL_BUILD_TESTS=OFF -DKEROL_SANITIZE=ON -DKEROL_WERROR=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target kerol_fuzz_run kerolkit_fuzz_read

# Runs one target for $3 seconds on a copy of the seed folder $2.
fuzz_target() {
  local target=$1 seeds=$2 time=$3
  local work
  work=$(mktemp -d "${TMPDIR:-/tmp}/kerol-fuzz-XXXXXX")
  mkdir -p "$work/corpus" "$build/findings"
  cp "$seeds"/* "$work/corpus/"

  local status=0
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/fuzz/$target" "$work/corpus" \
    -max_total_time="$time" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$build/findings/" \
    >"$work/log" 2>&1 || status=$?
  cp "$work/log" "$build/last_fuzz_$target.log" 2>/dev/null || true

  # The last progress line: executions, coverage, corpus size, exec/s.
  echo "run_fuzz: $target"
  grep -E '^#[0-9]+' "$work/log" | tail -n 1 || true
  grep -E '^stat::' "$work/log" || true
  if [ "$status" -ne 0 ] || grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|SUMMARY: ' "$work/log"; then
    echo "run_fuzz: FINDING in $target (status $status); log follows, inputs in $build/findings/"
    tail -n 80 "$work/log"
    rm -rf "$work"
    return 1
  fi
  rm -rf "$work"
  echo "run_fuzz: no findings in $target in ${time} s"
}

# The whole kerol run gets the time asked for; kerolkit's readers and
# writers half of it.
fuzz_target kerol_fuzz_run fuzz/seeds "$seconds"
fuzz_target kerolkit_fuzz_read fuzz/kit_seeds $(( (seconds + 1) / 2 ))
