#!/usr/bin/env bash
# Draws the built-in fonts of telk2 and telk as fax pages and puts the two decoded pages
# side by side in one PNG: font-chart.sh build/ docs/fonts.png
set -euo pipefail
build=$(cd "$1" && pwd) png=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Sixteen lines of sixteen characters; the few that a text line cannot carry (NUL, tab,
# line feed, form feed, carriage return, ESC) stand as blanks.
python3 - >"$work/chart.txt" <<'PY'
import sys
out = sys.stdout.buffer
out.write(b"   0 1 2 3 4 5 6 7 8 9 A B C D E F\n")
for high in range(16):
    line = b"%X " % high
    for low in range(16):
        c = high * 16 + low
        line += b" " + (b" " if c in (0, 9, 10, 12, 13, 27) else bytes([c]))
    out.write(line + b"\n")
PY
for program in telk2 telk; do
  (cd "$work" && "$build/$program" /Q /SP /HR chart.txt "$program.fax" >/dev/null)
  tail -c +17 "$work/$program.fax" | g3topbm -reversebits -width=1728 2>/dev/null |
    pamcut -left 64 -width 560 -top 8 -height 544 | pnmpad -white -left 20 -right 20 -top 20 -bottom 20 >"$work/$program.pbm"
done
pnmcat -lr "$work/telk2.pbm" "$work/telk.pbm" | pamscale 0.75 | pnmtopng >"$png"
