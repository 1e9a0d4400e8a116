#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite; then the
# same suite again built with AddressSanitizer and UndefinedBehaviorSanitizer
# (./build-asan), and a smoke run of every fuzz target: a fixed number of
# executions each from its seed corpus, built with clang (./build-fuzz).
#
#   QUAVEL_TEST_QUICK=1 scripts/test.sh   the normal build's suite only
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" "$here/build"
(cd "$here/build" && ctest --output-on-failure -j"$(nproc)")
[ -n "${QUAVEL_TEST_QUICK:-}" ] && exit 0

echo "== the suite under AddressSanitizer and UndefinedBehaviorSanitizer"
"$here/scripts/build.sh" "$here/build-asan" -DQUAVEL_SANITIZE=ON -DQUAVEL_BENCH=OFF
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/scripts/lsan-suppressions.txt}
(cd "$here/build-asan" && ctest --output-on-failure -j"$(nproc)")

echo "== fuzz targets, smoke run"
FUZZ_RUNS=${FUZZ_RUNS:-1000} FUZZ_BUILD="$here/build-fuzz" FUZZ_WORK="$here/build-fuzz/fuzz-smoke" \
  "$here/bench/fuzz.sh"
