#!/usr/bin/env bash
# Builds the fuzz targets with clang (the fuzz preset, in build-fuzz/) and runs each in
# turn for the given number of seconds, one process at a time. New inputs collect in
# fuzz/corpus-work/<target>/ (not kept in the repository); the seed corpus
# fuzz/corpus/<target>/ and the regression corpus fuzz/regressions/<target>/ are read.
# An input that crashes, hangs or leaks is written to fuzz/findings/<target>/; after the
# fault is understood, copy it into fuzz/regressions/<target>/ so that the test run
# replays it. Each target's final statistics go to fuzz/corpus-work/<target>.log.
#
# Each target's inputs may grow to what its reader must handle (-max_len): PCX images and
# fax files past three reads of their read-ahead (4 KB in the fuzz build), PNG and TIFF
# images past three reads of the PNG reader's 64 KB (JPEG alike), Ghostscript's page stream past
# a page at the target's pixel limit, a text document with such an image
# under it and lines past stdio's buffer, the largest font that loads behind a skipped
# one, switch lines well past every line and name buffer, a BDF or PCF font of a few
# hundred glyphs, a companion font file past its three blocks.
#
#   fuzz/run.sh <seconds-per-target> [target ...]
#   (targets: pcx pcx_reader png tiff jpeg pgm_stream font text switch telkview freetype psf pdtelkfnt)
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A max_len=([pcx]=16384 [pcx_reader]=16384 [png]=200000 [tiff]=200000 [jpeg]=200000 [pgm_stream]=40000 [font]=65536 [text]=16384 [switch]=16384 [telkview]=8192 [freetype]=16384 [psf]=8192 [pdtelkfnt]=65536)

if [ $# -lt 1 ] || ! [[ "$1" =~ ^[0-9]+$ ]]; then
  echo "usage: fuzz/run.sh <seconds-per-target> [pcx|pcx_reader|png|tiff|jpeg|pgm_stream|font|text|switch|telkview|freetype|psf|pdtelkfnt ...]" >&2
  exit 2
fi
seconds=$1
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(pcx pcx_reader png tiff jpeg pgm_stream font text switch telkview freetype psf pdtelkfnt)
for target in "${targets[@]}"; do
  [ -n "${max_len[$target]:-}" ] || { echo "fuzz/run.sh: no such target: $target" >&2; exit 2; }
done

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${targets[@]/%/_fuzzer}"

root=$(pwd)
status=0
for target in "${targets[@]}"; do
  work="$root/fuzz/corpus-work/$target"
  findings="$root/fuzz/findings/$target"
  mkdir -p "$work" "$findings" "$root/fuzz/regressions/$target"
  options=(-max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len="${max_len[$target]}"
           -artifact_prefix="$findings/" -print_final_stats=1)
  [ -f "$root/fuzz/$target.dict" ] && options+=(-dict="$root/fuzz/$target.dict")
  echo "== $target: $seconds s"
  if ! "$root/build-fuzz/fuzz/${target}_fuzzer" "${options[@]}" "$work" "$root/fuzz/corpus/$target" \
      "$root/fuzz/regressions/$target" 2>"$root/fuzz/corpus-work/$target.log"; then
    status=1
    echo "   fault found: see fuzz/corpus-work/$target.log and fuzz/findings/$target/"
  fi
  grep -E "^#[0-9]+[[:space:]]+(DONE|INITED)|stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb" \
    "$root/fuzz/corpus-work/$target.log" || true
done
exit $status
