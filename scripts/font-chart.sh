#!/usr/bin/env bash
# Draws a chart of every character of a font with the programs themselves and decodes the
# fax page into a PNG (needs python3 and netpbm):
#
#   font-chart.sh BUILD OUT.png               the built-in fonts of telk2 (left) and telk
#                                             (right), side by side
#   font-chart.sh BUILD OUT.png FONTFILE [N]  font N (0 unless given) of a font file, as
#                                             telk2 draws it
#
# BUILD is the directory that holds the programs (build/ after the demo workflow). Only
# OUT.png is written.
set -euo pipefail
build=$(cd "$1" && pwd) png=$2 font=${3:-} number=${4:-0}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Sixteen lines of sixteen characters; the few that a text line cannot carry stand as
# blanks: NUL (ends its line), tab, line feed, form feed, carriage return, Ctrl-Z (ends
# the file) and ESC.
python3 - >"$work/chart.txt" <<'PY'
import sys
out = sys.stdout.buffer
out.write(b"   0 1 2 3 4 5 6 7 8 9 A B C D E F\n")
for high in range(16):
    line = b"%X " % high
    for low in range(16):
        c = high * 16 + low
        line += b" " + (b" " if c in (0, 9, 10, 12, 13, 26, 27) else bytes([c]))
    out.write(line + b"\n")
PY
# The page as PBM without its 64-pixel border and its 8 white lines at the top.
decode() {
  tail -c +17 "$1" | g3topbm -reversebits -width=1728 2>/dev/null | pamcut -left 64 -top 8
}
if [ -z "$font" ]; then
  for program in telk2 telk; do
    (cd "$work" && "$build/$program" /Q /SP /HR chart.txt "$program.fax" >/dev/null)
    decode "$work/$program.fax" | pamcut -width 560 -height 544 |
      pnmpad -white -left 20 -right 20 -top 20 -bottom 20 >"$work/$program.pbm"
  done
  pnmcat -lr "$work/telk2.pbm" "$work/telk.pbm" | pamscale 0.75 2>/dev/null | pnmtopng >"$png"
else
  cp "$font" "$work/chart.fnt"
  # A line cut at 1600 pixels (status 2) still shows the font; a font that cannot be
  # loaded (telk2 says why on standard error) would show the built-in one instead.
  status=0
  (cd "$work" && "$build/telk2" /Q /SP /HR "/FN:$number,chart.fnt" chart.txt chart.fax >/dev/null) || status=$?
  [ "$status" -le 2 ]
  decode "$work/chart.fax" | pnmcrop -white 2>/dev/null |
    pnmpad -white -left 20 -right 20 -top 20 -bottom 20 | pnmtopng >"$png"
fi
