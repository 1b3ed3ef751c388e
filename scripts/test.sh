#!/usr/bin/env bash
# Installs what is missing, builds, and runs the tests three times: a plain
# build, one under AddressSanitizer and UndefinedBehaviorSanitizer, and one
# under ThreadSanitizer; then fuzzes the scan for a bounded time
# (FUZZ_SECONDS, default 150; 0 skips it) and the other readers of a PST's
# bytes for a fixed number of inputs each (FUZZ_COUNTED=0 skips them).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/setup-msgreaders.sh
jobs=${JOBS:-2}

run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && QT_QPA_PLATFORM=offscreen ctest -j "$jobs" --output-on-failure --timeout 600)
}

echo "== tests =="
run_suite build
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer =="
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0} \
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp \
  run_suite build-asan -DQPM_SANITIZE=ON
echo "== tests under ThreadSanitizer =="
# Qt is not built with it: tests/tsan.supp names Qt's own internals only,
# never our code. The vendored libpff is built with it, like our code.
TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:history_size=7}:suppressions=$PWD/tests/tsan.supp \
  run_suite build-tsan -DQPM_TSAN=ON
echo "== the scan under libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer =="
if [ "${FUZZ_SECONDS:-150}" -gt 0 ]; then
  # A fixed seed: a finding shows up again on the next run, not at random.
  FUZZ_BUILD_DIR=build-fuzz bash scripts/fuzz-scan.sh "${FUZZ_SECONDS:-150}" -seed=1
fi
echo "== the conversion and the preview's parsers under libFuzzer, a fixed number of inputs each =="
if [ "${FUZZ_COUNTED:-1}" != 0 ]; then
  # Counted inputs from the seeds alone and -seed=1: the same inputs on
  # every run, so a run fails only on a real finding, never at random.
  for run in convert:1000 rtf_compress:30000 rtf_body:300000 codepage:300000 preview_texts:300000; do
    FUZZ_BUILD_DIR=build-fuzz FUZZ_RUNS=${run#*:} bash scripts/fuzz.sh "${run%%:*}"
  done
fi
