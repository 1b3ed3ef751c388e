#!/bin/bash
# How the conversion scales with the size of a PST and of a folder, beside
# libpst's readpst (which scans and writes an MSG per message too). Not a
# test: it prints figures.
#
# For each shape it writes a PST with make-pst bench (kept in the PST
# directory and reused on later runs), runs, in turn, our headless converter
# (quarnel-pst2msg --quiet) and readpst -j0 -m, and prints CPU (user+sys),
# wall time and peak memory (RSS) of each, side by side with the ratios ours
# / readpst ("of it sys": the kernel's share of ours, mostly creating files).
# For the one-folder series it then prints the cost per doubling
# (CPU at 2n / CPU at n) of each.
#
#   bash scripts/bench-scale.sh [options]
#     --build DIR      the build to measure (default: build)
#     --pst-dir DIR    where the PSTs are kept (default: /tmp/qpm-bench-psts)
#     --shapes LIST    comma-separated shapes (default: all of them)
#                      10k-200 100k-2000 5k-1 10k-1 20k-1 40k-1
#                      (N-F: N mails spread over F folders; k = 1,000)
#     --no-big         leaves out 100k-2000 (2 GB, many minutes)
#     --no-readpst     measures only ours (readpst's figures take as long)
#     --scan           also the scan alone: headless (tests/engine-scan-bench)
#                      and through the window (tests/scan_bench, offscreen)
#     --floor          also libpff alone reading the file once, nothing kept
#                      or written (tests/engine-read-floor): the least any
#                      pass through libpff costs
set -euo pipefail

build=build
pst_dir=/tmp/qpm-bench-psts
shapes=10k-200,100k-2000,5k-1,10k-1,20k-1,40k-1
no_big=0
readpst=1
scan=0
floor=0
while (($#)); do
  case $1 in
    --build) build=$2; shift 2 ;;
    --pst-dir) pst_dir=$2; shift 2 ;;
    --shapes) shapes=$2; shift 2 ;;
    --no-big) no_big=1; shift ;;
    --no-readpst) readpst=0; shift ;;
    --scan) scan=1; shift ;;
    --floor) floor=1; shift ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d'; exit 0 ;;
    *) echo "bench-scale: unknown option $1" >&2; exit 2 ;;
  esac
done
build=$(cd "$build" && pwd)
for tool in tools/make-pst cli/quarnel-pst2msg; do
  [[ -x $build/$tool ]] || { echo "bench-scale: missing $build/$tool" >&2; exit 2; }
done
if ((readpst)) && ! command -v readpst >/dev/null; then
  echo "bench-scale: readpst not found (Debian package pst-utils)" >&2
  exit 2
fi
mkdir -p "$pst_dir"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs a command under /usr/bin/time; prints "cpu wall rss_kib sys".
measure() {
  local out=$1; shift
  rm -rf "$out" && mkdir -p "$out"
  if ! /usr/bin/time -f '%U %S %e %M' -o "$work/time.txt" "$@" >/dev/null 2>"$work/stderr.txt"; then
    echo "bench-scale: failed: $*" >&2
    tail -n 3 "$work/stderr.txt" >&2
  fi
  awk '{ printf "%.2f %.2f %d %.2f\n", $1 + $2, $3, $4, $2 }' "$work/time.txt"
  rm -rf "$out"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "-" }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.0f", k / 1024 }'; }

declare -A our_cpu their_cpu
header=$(printf '%-10s | %9s %8s %9s %6s | %8s %8s %6s | %8s %8s %6s' shape "ours CPU" "of it sys" "rdpst CPU" ratio \
  "ours wall" "rdpst wall" ratio "ours MiB" "rdpst MiB" ratio)
echo "$header"
echo "${header//[^|]/-}"
IFS=, read -r -a list <<<"$shapes"
for shape in "${list[@]}"; do
  [[ $shape == 100k-2000 ]] && ((no_big)) && continue
  [[ $shape =~ ^([0-9]+)k-([0-9]+)$ ]] || { echo "bench-scale: bad shape $shape" >&2; exit 2; }
  messages=$((BASH_REMATCH[1] * 1000))
  folders=${BASH_REMATCH[2]}
  pst=$pst_dir/bench-$shape.pst
  if [[ ! -s $pst ]]; then
    "$build/tools/make-pst" bench "$pst.tmp" --folders "$folders" --messages "$messages" >/dev/null
    mv "$pst.tmp" "$pst"
  fi
  read -r oc ow or os < <(measure "$work/ours" "$build/cli/quarnel-pst2msg" --quiet "$pst" "$work/ours")
  if ((readpst)); then
    read -r tc tw tr _ < <(measure "$work/readpst" readpst -j 0 -m -q -o "$work/readpst" "$pst")
  else
    tc=0 tw=0 tr=0
  fi
  our_cpu[$shape]=$oc
  their_cpu[$shape]=$tc
  printf '%-10s | %9s %8s %9s %6s | %8s %8s %6s | %8s %8s %6s\n' "$shape" "$oc" "$os" "$tc" "$(ratio "$oc" "$tc")" \
    "$ow" "$tw" "$(ratio "$ow" "$tw")" "$(mib "$or")" "$(mib "$tr")" "$(ratio "$or" "$tr")"
  if ((scan)); then
    read -r hc _ hr _ < <(measure "$work/scan" "$build/tests/engine-scan-bench" "$pst")
    read -r gc _ gr _ < <(QT_QPA_PLATFORM=offscreen measure "$work/scan" "$build/tests/scan_bench" "$pst")
    printf '%-10s   scan only: headless CPU %s, through the window %s (ratio %s); peak %s / %s MiB\n' "" \
      "$hc" "$gc" "$(ratio "$gc" "$hc")" "$(mib "$hr")" "$(mib "$gr")"
  fi
  if ((floor)); then
    read -r fc _ _ _ < <(measure "$work/floor" "$build/tests/engine-read-floor" "$pst")
    printf '%-10s   libpff reading it once: CPU %s (%s of readpst'"'"'s)\n' "" "$fc" "$(ratio "$fc" "$tc")"
  fi
done

# Cost per doubling of one folder: each N-1 shape against the one of half N.
echo
echo "one folder, CPU per doubling (ours, readpst):"
for n in 10 20 40; do
  half=$((n / 2))
  a=${n}k-1 b=${half}k-1
  [[ -n ${our_cpu[$a]:-} && -n ${our_cpu[$b]:-} ]] || continue
  printf '  %-6s -> %-6s  %6s  %6s\n' "$b" "$a" "$(ratio "${our_cpu[$a]}" "${our_cpu[$b]}")" \
    "$(ratio "${their_cpu[$a]}" "${their_cpu[$b]}")"
done
