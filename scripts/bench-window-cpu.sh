#!/bin/bash
# Benchmark, not a test: the CPU of a scan through the main window (offscreen)
# against the headless scan of the same PST, and their ratio.
#   scripts/bench-window-cpu.sh [BUILD_DIR] [MESSAGES] [FOLDERS]
# Generates a bench PST of MESSAGES e-mails (default 10000) in FOLDERS
# folders (default one per 50 e-mails) under a temporary directory, runs each
# scan three times and prints the median user+system seconds of each.
set -euo pipefail
build=${1:-build}
messages=${2:-10000}
folders=${3:-$((messages / 50))}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tools/make-pst" bench "$work/bench.pst" --messages "$messages" --folders "$folders" >/dev/null

cpu() {  # median user+sys seconds of three runs of "$@"
  for _ in 1 2 3; do
    /usr/bin/time -f "%U %S" -o "$work/t" "$@" >/dev/null 2>&1
    awk '{printf "%.2f\n", $1 + $2}' "$work/t"
  done | sort -n | sed -n 2p
}

headless=$(cpu "$build/tests/engine-scan-bench" "$work/bench.pst")
window=$(QT_QPA_PLATFORM=offscreen cpu "$build/tests/scan_bench" --cpu "$work/bench.pst")
printf "%d mails in %d folders: headless %s s CPU, window %s s CPU, ratio %.2f\n" "$messages" "$folders" "$headless" "$window" \
  "$(echo "$window / $headless" | bc -l)"
