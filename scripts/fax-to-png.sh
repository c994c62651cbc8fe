#!/usr/bin/env bash
# Renders the first page of a normal-resolution fax file as a PNG at paper proportions,
# with netpbm: fax-to-png.sh letter.fax page.png [width]
set -euo pipefail
fax=$1 png=$2 width=${3:-864}
tail -c +17 "$fax" | g3topbm -reversebits -width=1728 2>/dev/null |
  pamscale -xscale 1 -yscale 2 | pamscale -width "$width" | pnmtopng >"$png"
