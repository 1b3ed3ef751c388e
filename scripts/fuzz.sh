#!/usr/bin/env bash
# Runs one fuzz target under libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, seeded by tests/fuzz/make_seeds.cpp:
#   scan           the scan of a PST (the default)
#   convert        a PST scanned and converted whole, as quarnel-pst2msg does
#   rtf_body       the preview's reading of an RTF body
#   rtf_compress   the MSG writer's RTF compression, read back
#   codepage       an HTML body's bytes decoded by their code page
#   preview_texts  the preview's attachment list, content id and number texts
# Builds only that target and the seed writer, in build-fuzz/ (FUZZ_BUILD_DIR).
# Findings (crash-*, leak-*, timeout-*, oom-*) land in build-fuzz/findings/,
# named after the target.
#
#   scripts/fuzz.sh TARGET [SECONDS] [extra libFuzzer flags...]
#
# By default the run lasts SECONDS (600) and its corpus grows in
# build-fuzz/corpus-TARGET (build-fuzz/corpus for the scan), kept between
# runs. With FUZZ_RUNS=N it executes N inputs from the seeds alone, with
# -seed=1 and a fresh corpus: the same inputs on every machine, for CI.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:-scan}
shift || true
seconds=${1:-600}
shift || true
dir=${FUZZ_BUILD_DIR:-build-fuzz}
jobs=${JOBS:-2}

# Seeds, largest input, time and memory for one input, per target.
dict=
case "$target" in
  scan | convert) seeds=pst max_len=1048576 timeout=30 rss=2560 ;;
  rtf_body | rtf_compress) seeds=rtf max_len=65536 timeout=10 rss=2048 dict=tests/fuzz/rtf.dict ;;
  codepage | preview_texts) seeds=$target max_len=8192 timeout=10 rss=2048 ;;
  *) echo "fuzz.sh: unknown target $target" >&2; exit 2 ;;
esac
[ "$seeds" = preview_texts ] && seeds=texts

# libpff is built from source with the rest, so C and C++ both go through
# clang and libpff's code is instrumented for coverage too.
compiler=$(command -v clang++ || command -v clang++-14)
c_compiler=$(command -v clang || command -v clang-14)
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$compiler" \
  -DCMAKE_C_COMPILER="$c_compiler" -DQPM_FUZZ=ON >/dev/null
cmake --build "$dir" -j "$jobs" --target "${target}_fuzzer" make_fuzz_seeds

seed_dir=$dir/seeds-$seeds
[ "$seeds" = pst ] && seed_dir=$dir/seeds
mkdir -p "$seed_dir" "$dir/findings"
"$dir/tests/fuzz/make_fuzz_seeds" "$seed_dir" "$seeds"

if [ -n "${FUZZ_RUNS:-}" ]; then
  corpus=$dir/corpus-$target-fixed
  rm -rf "$corpus"
  budget=(-runs="$FUZZ_RUNS" -seed=1)
else
  corpus=$dir/corpus-$target
  [ "$target" = scan ] && corpus=$dir/corpus
  budget=(-max_total_time="$seconds")
fi
mkdir -p "$corpus"
flags=(-max_len="$max_len" -timeout="$timeout" -rss_limit_mb="$rss" -artifact_prefix="$dir/findings/$target-"
  -print_final_stats=1)
[ -n "$dict" ] && flags+=(-dict="$dict")

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
"$dir/tests/fuzz/${target}_fuzzer" "$corpus" "$seed_dir" "${budget[@]}" "${flags[@]}" "$@"
