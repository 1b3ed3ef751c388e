#!/bin/bash
# quarnel-pst2msg beside readpst on one generated PST: wall time and peak
# memory of each. Not a test.
#   bash tests/cli/bench_pst2msg.sh [BUILD_DIR] [MESSAGES]
set -euo pipefail
build=${1:-build}
messages=${2:-100000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tools/make-pst" bench "$work/bench.pst" --messages "$messages" >/dev/null
mkdir "$work/msg" "$work/readpst"
measure() {
  local name=$1; shift
  /usr/bin/time -f "$name: wall %e s, peak RSS %M KiB, exit %x" "$@" >/dev/null 2>"$work/time.txt" || true
  tail -n 1 "$work/time.txt"
}
measure "quarnel-pst2msg" "$build/cli/quarnel-pst2msg" --quiet "$work/bench.pst" "$work/msg"
measure "readpst -j 0 -m" readpst -j 0 -m -q -o "$work/readpst" "$work/bench.pst"
echo "MSG files: quarnel-pst2msg $(find "$work/msg" -name '*.msg' | wc -l), readpst $(find "$work/readpst" -name '*.msg' | wc -l)"
