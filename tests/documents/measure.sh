#!/usr/bin/env bash
# Measures fax pages made from the documents of make-documents.sh: how many words OCR reads
# back from each text condition, and how much ink each tenth of the grey ramp gets.
#
#   measure.sh PAGES_PREFIX conditions.txt
#       OCRs PAGES_PREFIX-N.png for each page N of conditions.txt and prints, per condition,
#       the share of its words read back, twice:
#         raw  tesseract on the bilevel page as it stands;
#         eye  the page blurred by one pixel first, then thresholded locally (Sauvola), as
#              an eye at reading distance merges a dot screen into a flat grey.
#       A halftoned ground costs "raw" dearly and "eye" little; grey text broken into dots
#       costs both. Each expected word counts once per occurrence (a multiset match after
#       folding case and dropping punctuation), so a word read twice cannot stand in for
#       one not read at all.
#   measure.sh --ramp PNG ramp.txt RES [CROP.png]
#       Prints the black share of each tenth of the ramp of ramp.pdf beside the tenth's
#       tone. RES is the fax's resolution, fine or normal, or the PNG's lines per inch.
#       CROP.png, if given, receives the ramp as measured, to check by eye.
#
# Pages are 1728 pixels wide at 204 per inch, as fax pages are. A normal-resolution page
# whose lines were not shown twice (fewer rows than columns on an A4 page) has them doubled
# here, so that OCR sees square pixels and the ramp's box lands where it should.
set -euo pipefail

usage() {
  echo "usage: $0 PAGES_PREFIX conditions.txt" >&2
  echo "       $0 --ramp PNG ramp.txt RES [CROP.png]" >&2
  exit 2
}
for tool in tesseract convert pngtopam pnmtopng pamfile pamscale pamcut pamsumm pamthreshold pamtopnm awk; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is missing" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# One OCR thread: the machine is shared with builds.
export OMP_THREAD_LIMIT=1

# columns FILE / rows FILE / maxval FILE: from pamfile's machine-readable line, whose first
# word is the file name.
info() { pamfile -machine "$2" | awk -v f="$1" '{ print $f }'; }
columns() { info 4 "$1"; }
rows() { info 5 "$1"; }
maxval() { info 7 "$1"; }

# square_page PNG OUT: the page as a netpbm image, its lines doubled (and doubled=1) when
# it is a normal-resolution A4 page shown once per line.
doubled=0
square_page() {
  pngtopam "$1" >"$work/page.pam"
  doubled=0
  if [ "$(rows "$work/page.pam")" -lt "$(columns "$work/page.pam")" ]; then
    doubled=1
    pamscale -yscale 2 "$work/page.pam" 2>/dev/null | pamtopnm >"$2"
  else
    pamtopnm "$work/page.pam" >"$2"
  fi
}

# score EXPECTED OCR: the percentage of EXPECTED's words found in OCR, as a multiset.
score() {
  awk 'function fold(s) { s = tolower(s); gsub(/[^a-z0-9]+/, " ", s); return s }
       FNR == NR { n = split(fold($0), w); for (i = 1; i <= n; i++) { want[w[i]]++; total++ }; next }
       { n = split(fold($0), w); for (i = 1; i <= n; i++) got[w[i]]++ }
       END {
         for (k in want) hit += (got[k] < want[k] ? got[k] : want[k])
         printf "%.1f", total ? 100 * hit / total : 0
       }' "$1" "$2"
}

measure_conditions() {
  local prefix=$1 list=$2 page name words png
  [ -r "$list" ] || { echo "$0: cannot read $list" >&2; exit 1; }
  printf '%-32s %6s %6s\n' "# condition" "raw %" "eye %"
  while read -r page name words; do
    [ -n "$page" ] || continue
    png="$prefix-$page.png"
    [ -r "$png" ] || { echo "$0: $png is missing (page $page, $name)" >&2; exit 1; }
    echo "$words" >"$work/expected.txt"
    square_page "$png" "$work/page.pnm"
    pnmtopng "$work/page.pnm" >"$work/raw.png"
    # --psm 6: one uniform block of text, which each page is; tesseract's own layout
    # analysis takes dotted grey text and shaded grounds for pictures and skips them.
    tesseract "$work/raw.png" stdout --psm 6 2>/dev/null >"$work/raw.txt"
    convert "$work/raw.png" -blur 0x1 "$work/eye.png"
    tesseract "$work/eye.png" stdout --psm 6 -c thresholding_method=2 2>/dev/null >"$work/eye.txt"
    printf '%-32s %6s %6s\n' "$name" "$(score "$work/expected.txt" "$work/raw.txt")" \
      "$(score "$work/expected.txt" "$work/eye.txt")"
  done <"$list"
}

# The ramp's page is A4; its frame is a 1 pt line whose middle lies 3.5 pt outside the ramp.
page_height=842
frame_out=3.5

measure_ramp() {
  local png=$1 box=$2 res=$3 crop=${4:-} x0 y0 x1 y1 lpi
  read -r x0 y0 x1 y1 <"$box" || { echo "$0: cannot read the ramp's box from $box" >&2; exit 1; }
  square_page "$png" "$work/page.pnm"
  case $res in
    fine | normal) lpi=196 ;; # a normal page's lines shown twice, by telkview or square_page
    *[!0-9]* | '') echo "$0: RES is fine, normal or lines per inch, not '$res'" >&2; exit 2 ;;
    *) lpi=$((res * (doubled + 1))) ;;
  esac
  if [ "$(maxval "$work/page.pnm")" -gt 1 ]; then
    pamthreshold -simple -threshold 0.5 "$work/page.pnm" | pamtopnm >"$work/bw.pbm"
  else
    cp "$work/page.pnm" "$work/bw.pbm"
  fi
  local width height
  width=$(columns "$work/bw.pbm")
  height=$(rows "$work/bw.pbm")

  # Where the frame would lie on a page set at the top left, with a margin of 60 pixels
  # round it for whatever offset or centring the converter gives the page.
  local found
  found=$(awk -v x0="$x0" -v y0="$y0" -v x1="$x1" -v y1="$y1" -v lpi="$lpi" -v ph="$page_height" \
              -v fo="$frame_out" -v w="$width" -v h="$height" 'BEGIN {
      sx = 204 / 72; sy = lpi / 72; m = 60
      l = int((x0 - fo) * sx) - m; r = int((x1 + fo) * sx) + m
      t = int((ph - y1 - fo) * sy) - m; b = int((ph - y0 + fo) * sy) + m
      if (l < 0) l = 0; if (t < 0) t = 0; if (r > w - 1) r = w - 1; if (b > h - 1) b = h - 1
      printf "%d %d %d %d %d %d\n", l, t, r - l + 1, b - t + 1,
             0.75 * (y1 - y0 + 2 * fo) * sy, 0.75 * (x1 - x0 + 2 * fo) * sx
    }')
  local wl wt ww wh colmin rowmin
  read -r wl wt ww wh colmin rowmin <<<"$found"
  # The frame: the outermost columns and rows of the window that are black for most of the
  # frame's height or width. The ramp's dark end is as black as the frame but lies inside
  # it, so the outermost such lines are the frame's.
  found=$(pamcut -left "$wl" -top "$wt" -width "$ww" -height "$wh" "$work/bw.pbm" | pamtopnm -plain |
    awk -v wl="$wl" -v wt="$wt" -v colmin="$colmin" -v rowmin="$rowmin" '
      NR == 1 { next }
      NR == 2 { w = $1; h = $2; pos = 0; next }
      {
        gsub(/[^01]/, "")
        n = length($0)
        for (i = 1; i <= n; i++) {
          if (substr($0, i, 1) == "1") { col[pos % w]++; row[int(pos / w)]++ }
          pos++
        }
      }
      END {
        l = r = t = b = -1
        for (x = 0; x < w; x++) if (col[x] >= colmin) { if (l < 0) l = x; r = x }
        for (y = 0; y < h; y++) if (row[y] >= rowmin) { if (t < 0) t = y; b = y }
        if (l < 0 || t < 0 || r - l < w / 2 || b - t < h / 2) { print "none"; exit }
        # The middle of each line of the frame, whatever width the renderer gave it, in
        # page coordinates (pixel x spans x..x+1).
        for (x = l; col[x + 1] >= colmin; x++); l = (l + x + 1) / 2
        for (x = r; col[x - 1] >= colmin; x--); r = (r + x + 1) / 2
        for (y = t; row[y + 1] >= rowmin; y++); t = (t + y + 1) / 2
        for (y = b; row[y - 1] >= rowmin; y--); b = (b + y + 1) / 2
        printf "%.1f %.1f %.1f %.1f\n", wl + l, wt + t, wl + r, wt + b
      }')
  if [ "$found" = none ]; then
    echo "$0: no frame round the ramp near where it should be in $png" >&2
    exit 1
  fi
  # The pixels wholly inside the ramp; less a point at top and bottom, so that neither the
  # frame's blur nor the ramp's edge rows count. Left and right stay whole: they carry the
  # ramp's end tones.
  local bl bt bw bh
  read -r bl bt bw bh < <(awk -v f="$found" -v fo="$frame_out" -v lpi="$lpi" 'BEGIN {
      split(f, e, " "); sx = 204 / 72; sy = lpi / 72
      l = e[1] + fo * sx; t = e[2] + (fo + 1) * sy; r = e[3] - fo * sx; b = e[4] - (fo + 1) * sy
      l = (l == int(l)) ? l : int(l) + 1; t = (t == int(t)) ? t : int(t) + 1
      printf "%d %d %d %d\n", l, t, int(r) - l, int(b) - t
    }')
  echo "# ramp at x $bl..$((bl + bw - 1)), y $bt..$((bt + bh - 1)) of $png (frame's lines at $found)"
  [ -z "$crop" ] || pamcut -left "$bl" -top "$bt" -width "$bw" -height "$bh" "$work/bw.pbm" | pnmtopng >"$crop"
  printf '%-12s %8s\n' "# tone" "black %"
  local k left right mean
  for k in 0 1 2 3 4 5 6 7 8 9; do
    left=$((bl + bw * k / 10))
    right=$((bl + bw * (k + 1) / 10))
    mean=$(pamcut -left "$left" -top "$bt" -width "$((right - left))" -height "$bh" "$work/bw.pbm" |
      pamsumm -mean -brief)
    # In a PBM read as a PAM, white is 1 and black 0.
    printf '%3d-%3d %%   %8.1f\n' $((k * 10)) $((k * 10 + 10)) "$(awk -v m="$mean" 'BEGIN { print 100 * (1 - m) }')"
  done
}

case ${1:-} in
  --ramp) [ $# -eq 4 ] || [ $# -eq 5 ] || usage; shift; measure_ramp "$@" ;;
  -* | '') usage ;;
  *) [ $# -eq 2 ] || usage; measure_conditions "$1" "$2" ;;
esac
