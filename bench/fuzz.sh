#!/usr/bin/env bash
# Runs every fuzz target for SECONDS each (all targets at once, one process
# each) and prints, per target, the executions, the coverage reached and the
# findings. Builds the clang fuzz build first (./build-fuzz, or $FUZZ_BUILD).
#
#   bench/fuzz.sh 600          ten minutes each
#   FUZZ_RUNS=2000 bench/fuzz.sh   a fixed number of executions each instead
#   FUZZ_TARGETS="key_script environment" bench/fuzz.sh 60   only these targets
#
# Each target starts from its seed corpus in tests/fuzz/corpus/<target>/ and
# grows a working corpus in $FUZZ_WORK (default build-fuzz/fuzz-work) that is
# kept between runs; the seed corpus itself is never written. A finding (a
# crash, a sanitizer report or a broken format rule) is saved as
# $FUZZ_WORK/<target>/finding-*: fix it, then copy the input into the seed
# corpus, where the replay test (test_fuzz) checks it in every build.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=${FUZZ_BUILD:-$here/build-fuzz}
work=${FUZZ_WORK:-$build/fuzz-work}
runs=${FUZZ_RUNS:-}

# Longest input per target: memory images and recordings need room.
max_len() {
  case "$1" in
    load_bank_file | convert_64k) echo 70000 ;;
    audio_front) echo 32768 ;;
    *) echo 4096 ;;
  esac
}

targets=()
for src in "$here"/tests/fuzz/targets/*.cpp; do targets+=("$(basename "$src" .cpp)"); done
if [ -n "${FUZZ_TARGETS:-}" ]; then read -r -a targets <<<"$FUZZ_TARGETS"; fi

CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUAVEL_FUZZ=ON \
  -DQUAVEL_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}" >/dev/null

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$work/$t/corpus"
  rm -f "$work/$t/log"
  if [ -n "$runs" ]; then limit=(-runs="$runs"); else limit=(-max_total_time="$seconds"); fi
  "$build/tests/fuzz_$t" "${limit[@]}" -max_len="$(max_len "$t")" -timeout=20 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$work/$t/finding-" "$work/$t/corpus" \
    "$here/tests/fuzz/corpus/$t" >"$work/$t/log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do wait "${pids[$i]}" || status=1; done

printf '%-16s %12s %8s %8s %9s %s\n' target executions cov ft corpus findings
for t in "${targets[@]}"; do
  log=$work/$t/log
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  corpus=$(find "$work/$t/corpus" -type f | wc -l)
  findings=$(find "$work/$t" -maxdepth 1 -name 'finding-*' | wc -l)
  printf '%-16s %12s %8s %8s %9s %s\n' "$t" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$corpus" "$findings"
  if [ "$findings" -gt 0 ]; then
    status=1
    grep -m3 -E 'ERROR|finding:|runtime error' "$log" | sed 's/^/    /' || true
  fi
done
exit $status
