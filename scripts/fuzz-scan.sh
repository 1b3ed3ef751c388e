#!/usr/bin/env bash
# Fuzzes the scan for SECONDS (default 600) with libFuzzer under AddressSanitizer
# and UndefinedBehaviorSanitizer, seeded with PSTs from the fixture writer.
# Builds only the fuzz target and the seed writer, in build-fuzz/. Findings
# (crash-*, leak-*, timeout-*, oom-*) land in build-fuzz/findings/; the
# corpus grows in build-fuzz/corpus/ and is kept between runs.
#   scripts/fuzz-scan.sh [SECONDS] [extra libFuzzer flags...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
dir=${FUZZ_BUILD_DIR:-build-fuzz}
jobs=${JOBS:-2}

# libpff is built from source with the rest, so C and C++ both go through
# clang and libpff's code is instrumented for coverage too.
compiler=$(command -v clang++ || command -v clang++-14)
c_compiler=$(command -v clang || command -v clang-14)
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$compiler" \
  -DCMAKE_C_COMPILER="$c_compiler" -DQPM_FUZZ=ON >/dev/null
cmake --build "$dir" -j "$jobs" --target scan_fuzzer make_fuzz_seeds

mkdir -p "$dir/seeds" "$dir/corpus" "$dir/findings"
"$dir/tests/fuzz/make_fuzz_seeds" "$dir/seeds"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
# Inputs as large as the seeds; a scan of one input gets 30 s and 2 GB.
"$dir/tests/fuzz/scan_fuzzer" "$dir/corpus" "$dir/seeds" \
  -max_total_time="$seconds" -max_len=1048576 -timeout=30 -rss_limit_mb=2560 \
  -artifact_prefix="$dir/findings/" -print_final_stats=1 "$@"
