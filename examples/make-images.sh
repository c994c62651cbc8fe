#!/usr/bin/env bash
# Draws the example images with netpbm: a letterhead laid under the letter's first lines
# (.OVERLAY:) and a round logo included above the signature (.INCLUDE:).
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Images are drawn with square pixels, as at fine resolution; in normal resolution every
# other line reaches the page, which keeps their proportions on paper.

# Letterhead, 1600 x 240 pixels: the firm's name large on the left, its address on the
# right, a rule below.
pbmtext -builtin bdf "Noordzee Trading" | pamscale 5 >"$work/name.pbm"
pbmtext -builtin fixed "Havenstraat 12 * 2311 AB Leiden" | pamscale 2 >"$work/street.pbm"
pbmtext -builtin fixed "+31 71 555 0100 * orders@noordzee.example" | pamscale 2 >"$work/phone.pbm"
pnmcat -tb -jright "$work/street.pbm" "$work/phone.pbm" >"$work/address.pbm"
pbmmake -white 1600 240 >"$work/head.pbm"
pbmmake -black 1600 6 >"$work/rule.pbm"
pamcomp -xoff 0 -yoff 0 "$work/name.pbm" "$work/head.pbm" >"$work/step1.pbm"
pamcomp -align right -xoff 0 -yoff 60 "$work/address.pbm" "$work/step1.pbm" >"$work/step2.pbm"
pamcomp -xoff 0 -yoff 200 "$work/rule.pbm" "$work/step2.pbm" | pamditherbw -threshold | ppmtopcx >letterhead.pcx

# Logo, 160 x 160 pixels: a ring around a cross, drawn from its equation.
{
  echo "P1 160 160"
  for ((y = 0; y < 160; y++)); do
    row=""
    for ((x = 0; x < 160; x++)); do
      dx=$(( x - 80 )); dy=$(( y - 80 ))
      r2=$(( dx * dx + dy * dy ))
      if (( (r2 >= 62 * 62 && r2 <= 76 * 76) || (dx >= -4 && dx <= 3 && dy >= -56 && dy <= 56) || (dy >= -6 && dy <= 5 && dx >= -40 && dx <= 40) )); then
        row+="1 "
      else
        row+="0 "
      fi
    done
    echo "$row"
  done
} >"$work/logo.pbm"
ppmtopcx <"$work/logo.pbm" >logo.pcx
