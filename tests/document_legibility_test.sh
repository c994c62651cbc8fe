#!/usr/bin/env bash
# What a person reads on the received page, measured: the test documents of
# documents/make-documents.sh go through telk2 in both resolutions, telkview shows the
# pages, and tesseract reads them back (documents/measure.sh). Every text condition
# (black text of 6, 8 and 10 points in serif, sans and mono; 50 % and 70 % grey text;
# text on 15 % and 25 % grey fills; white on black) must read at least 97 % of its words
# in fine resolution and 90 % in normal; each tenth of a grey ramp must come out with a
# black share within 5 points of its tone.
#
# One condition is held to a lower bar: 6-point Courier in normal resolution. At 98 lines
# per inch its hairline strokes fall between the lines Ghostscript renders, for us as for
# every fax program that renders with Ghostscript (its fax devices read 41 % there too);
# the bar keeps it from getting worse.
#
#   document_legibility_test.sh TELK2 TELKVIEW
set -euo pipefail
telk2=$1
telkview=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
bash "$here/documents/make-documents.sh" . >/dev/null

failed=0
fail() { echo "FAIL: $*"; failed=1; }

for resolution in fine normal; do
  switches=(/Q)
  [ $resolution = fine ] && switches+=(/HR)
  "$telk2" "${switches[@]}" conditions.pdf ramp.pdf "$resolution.fax" >/dev/null
  "$telkview" png "$resolution.fax" "$resolution" >/dev/null
  # The ramp is the page after the conditions' pages.
  pages=$(wc -l <conditions.txt)
  echo "== $resolution resolution: words read (raw %, eye %)"
  bash "$here/documents/measure.sh" "$resolution" conditions.txt 2>/dev/null | tee "$resolution.words"
  while read -r name raw _; do
    case $name in '#'*) continue ;; esac
    bar=97
    [ $resolution = normal ] && bar=90
    [ $resolution = normal ] && [ "$name" = mono-6pt ] && bar=41
    awk -v raw="$raw" -v bar="$bar" 'BEGIN { exit !(raw >= bar) }' ||
      fail "$resolution $name: $raw % of the words read, fewer than $bar %"
  done <"$resolution.words"
  echo "== $resolution resolution: the ramp's black share in each tenth of its tone"
  bash "$here/documents/measure.sh" --ramp "$resolution-$((pages + 1)).png" ramp.txt $resolution 2>/dev/null |
    tee "$resolution.ramp"
  # Lines "  0- 10 %        4.0": the tenth's bounds, then its black share.
  while read -r from to share; do
    tone=$(( (from + to) / 2 ))
    awk -v share="$share" -v tone="$tone" 'BEGIN { d = share - tone; exit !(d <= 5 && d >= -5) }' ||
      fail "$resolution ramp $from-$to %: $share % black, more than 5 points from $tone %"
  done < <(awk '!/^#/ { gsub(/[-%]/, " "); print $1, $2, $3 }' "$resolution.ramp")
  [ "$(grep -vc '^#' "$resolution.ramp")" -eq 10 ] || fail "$resolution: the ramp was not measured"
done
exit $failed
