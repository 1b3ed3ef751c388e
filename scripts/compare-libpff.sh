#!/bin/bash
# Scans every generated fixture PST with two builds and compares what they
# read: every record, tree line, list row and attachment file of the headless
# scan (engine-scan-dump), and the names and sizes of the MSG files the
# converter writes. Used to show that a change to the PST reading (our libpff
# patches, the folder walk) leaves the results as they were.
#   bash scripts/compare-libpff.sh BUILD_A BUILD_B
# BUILD_B is typically configured with -DQPM_LIBPFF_OWN_PATCHES=OFF (Debian's
# libpff as is) or -DQPM_SYSTEM_LIBPFF=ON, or is the main branch's build.
# Exit status 0 when every fixture reads the same.
set -euo pipefail
a=${1:?usage: compare-libpff.sh BUILD_A BUILD_B}
b=${2:?usage: compare-libpff.sh BUILD_A BUILD_B}
a=$(cd "$a" && pwd)
b=$(cd "$b" && pwd)
for build in "$a" "$b"; do
  for tool in tests/engine-scan-dump cli/quarnel-pst2msg; do
    [[ -x $build/$tool ]] || { echo "missing $build/$tool" >&2; exit 2; }
  done
done
make_pst=$a/tools/make-pst
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fixtures=(
  "sample:sample"
  "sample-ansi:sample --ansi"
  "everything:everything"
  "everything-ansi:everything --ansi"
  "damaged:damaged"
  "damaged-ansi:damaged --ansi"
  "bench-20x2000:bench --folders 20 --messages 2000"
  "bench-1x3000:bench --folders 1 --messages 3000"
)

differ=0
for entry in "${fixtures[@]}"; do
  name=${entry%%:*}
  read -r -a args <<<"${entry#*:}"
  pst=$work/$name.pst
  "$make_pst" "${args[0]}" "$pst" "${args[@]:1}" >/dev/null
  for side in a b; do
    build=${!side}
    mkdir -p "$work/$side/$name/cwd" "$work/$side/$name/msg"
    (cd "$work/$side/$name/cwd" && "$build/tests/engine-scan-dump" "$pst" >"$work/$side/$name/records.txt" 2>&1) || true
    (cd "$work/$side/$name/cwd" && "$build/cli/quarnel-pst2msg" --quiet "$pst" "$work/$side/$name/msg" >/dev/null 2>&1) || true
    # The converter's output folder is named after the date and time.
    (cd "$work/$side/$name/msg" && find . -type f -printf '%P %s\n' | sed 's|^[^/]*/||' | LC_ALL=C sort) \
      >"$work/$side/$name/msg.txt"
  done
  records=$(wc -l <"$work/a/$name/records.txt")
  msgs=$(wc -l <"$work/a/$name/msg.txt")
  if cmp -s "$work/a/$name/records.txt" "$work/b/$name/records.txt" &&
    cmp -s "$work/a/$name/msg.txt" "$work/b/$name/msg.txt"; then
    echo "same      $name ($records dump lines, $msgs MSG files)"
  else
    echo "DIFFERENT $name"
    diff "$work/a/$name/records.txt" "$work/b/$name/records.txt" | head -20 || true
    diff "$work/a/$name/msg.txt" "$work/b/$name/msg.txt" | head -20 || true
    differ=1
  fi
done
exit $differ
