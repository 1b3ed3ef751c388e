#!/bin/bash
# Benchmark, not a test: the CPU of a scan through the main window (offscreen)
# against the headless scan of the same PST, and their ratio.
#   scripts/bench-window-cpu.sh [BUILD_DIR] [MESSAGES] [FOLDERS]
# Generates a bench PST of MESSAGES e-mails (default 10000) in FOLDERS
# folders (default one per 50 e-mails) under a temporary directory, runs each
# scan three times and prints the median user+system seconds of each: of the
# whole program, and of the scan alone (from its start to its last row shown,
# without the start-up and closing of either program).
set -euo pipefail
build=${1:-build}
messages=${2:-10000}
folders=${3:-$((messages / 50))}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tools/make-pst" bench "$work/bench.pst" --messages "$messages" --folders "$folders" >/dev/null

# Median of three runs of "$@": "program-seconds scan-seconds".
cpu() {
  for _ in 1 2 3; do
    /usr/bin/time -f "%U %S" -o "$work/t" "$@" >"$work/out" 2>&1
    scan=$(grep -o 'scan CPU [0-9.]*' "$work/out" | awk '{print $3}')
    awk -v scan="$scan" '{printf "%.2f %.2f\n", $1 + $2, scan}' "$work/t"
  done | sort -n | sed -n 2p
}

read -r headless headless_scan < <(cpu "$build/tests/engine-scan-bench" "$work/bench.pst")
read -r window window_scan < <(QT_QPA_PLATFORM=offscreen cpu "$build/tests/scan_bench" --cpu "$work/bench.pst")
printf "%d mails in %d folders:\n" "$messages" "$folders"
printf "  whole program: headless %s s CPU, window %s s CPU, ratio %.2f\n" "$headless" "$window" \
  "$(echo "$window / $headless" | bc -l)"
printf "  the scan alone: headless %s s CPU, window %s s CPU, ratio %.2f\n" "$headless_scan" "$window_scan" \
  "$(echo "$window_scan / $headless_scan" | bc -l)"
