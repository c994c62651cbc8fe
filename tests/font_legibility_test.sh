#!/usr/bin/env bash
# What a person reads of a text page, measured: a fixed text (fonts/words.txt, words
# with the one-row crossbars of e, t and f that normal resolution loses first) is set in
# each font asked for, in both resolutions, shown by telkview and read back by tesseract
# (documents/measure.sh). Every font must read at least 98 % of the words in each.
#
#   font_legibility_test.sh TELK2 TELKVIEW FONTFILE:INDEX[:NAME]...
#
# FONTFILE:INDEX is font INDEX of a font file of ours; NAME labels it in the report.
set -euo pipefail
telk2=$(realpath "$1")
telkview=$(realpath "$2")
shift 2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bar=98

failed=0
fail() { echo "FAIL: $*"; failed=1; }

cp "$here/fonts/words.txt" "$work/words.txt"
page=0
: >"$work/list.txt"
for font in "$@"; do
  IFS=: read -r file index name <<<"$font"
  [ -n "$name" ] || name="$(basename "$file") $index"
  [ -r "$file" ] || { fail "$name: $file cannot be read"; continue; }
  case $file in /*) ;; *) file=$PWD/$file ;; esac
  for resolution in fine normal; do
    switches=(/Q "/FN:$index,$file")
    [ $resolution = fine ] && switches+=(/HR)
    page=$((page + 1))
    (cd "$work" && "$telk2" "${switches[@]}" words.txt page.fax >/dev/null 2>"$work/telk2.err") ||
      { fail "$name $resolution: telk2 failed: $(cat "$work/telk2.err")"; continue; }
    "$telkview" png "$work/page.fax" "$work/shown" >/dev/null
    mv "$work/shown-1.png" "$work/page-$page.png"
    echo "$page $(echo "$name" | tr ' ' _)-$resolution $(tr '\n' ' ' <"$here/fonts/words.txt")" >>"$work/list.txt"
  done
done
echo "== words read (raw %, eye %)"
bash "$here/documents/measure.sh" "$work/page" "$work/list.txt" | tee "$work/words.read"
while read -r name raw _; do
  case $name in '#'*) continue ;; esac
  awk -v raw="$raw" -v bar="$bar" 'BEGIN { exit !(raw >= bar) }' ||
    fail "$name: $raw % of the words read, fewer than $bar %"
done <"$work/words.read"
[ "$(grep -vc '^#' "$work/words.read")" -eq "$page" ] || fail "not every page was measured"
exit $failed
