#!/usr/bin/env bash
# Makes the PDF, PostScript and JPEG documents that PDF/PostScript input is judged on, with
# Debian's own tools only (Ghostscript's pdfwrite, ImageMagick, exiftool), so that the
# documents owe nothing to the converter that reads them.
#
#   make-documents.sh OUTDIR
#
# What comes out, and what each is for:
#   conditions.pdf   A4, one page per text condition (size, face, grey, ground) with 70
#                    ordinary English words; conditions.txt lists each page's condition and
#                    its words, so that measure.sh can score what OCR reads back.
#   ramp.pdf         A4, a white-to-black ramp (a 256x1 image, scaled) in a thin black frame,
#                    and a smooth colour picture below it; ramp.txt gives the ramp's box in
#                    points (x0 y0 x1 y1, origin bottom left) for measure.sh --ramp.
#   letter.pdf       US Letter, 2 pages of text.
#   landscape.pdf    A4 landscape (842 x 595 pt), a page of text.
#   legal.pdf        US Legal, a page of text.
#   multi.ps         PostScript, 3 A4 pages, each with a big page number.
#   figure.eps       an EPS file (bounding box 200 x 120 pt): a small drawing with text.
#   letterhead.pdf   A4, only a letterhead at the top; the rest of the page empty.
#   text20.pdf       A4, 20 full pages of text, for timing a whole document.
#   photo.jpg        600 x 400 photo-like picture; photo-rot6.jpg the same stored turned a
#                    quarter turn with EXIF orientation 6 (shown upright by readers that honour
#                    it); photo-150dpi.jpg the same with a JFIF density of 150 dpi.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 OUTDIR" >&2
  exit 2
fi
out=$1
mkdir -p "$out"
for tool in gs convert identify exiftool awk; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is missing" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Fixed dates in the PDF files, so that two runs differ only in the files' ids.
export SOURCE_DATE_EPOCH=946684800

# to_pdf PS PDF: the PostScript page sizes stand (no autorotation of landscape text, no
# paper size of this machine's).
to_pdf() {
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -dAutoRotatePages=/None \
     -sOutputFile="$2" "$1"
}

# Ordinary English words, none hyphenated, mixed in length and letter shapes; each page of
# conditions.pdf takes 70 of them from its own starting point, so that a page out of place
# scores low instead of passing for another.
words=(
  the house stood near a quiet river where children often played after school and
  their parents walked slowly along the bank talking about work weather and money
  every morning an old farmer brought fresh bread milk and eggs to the market square
  people waited in line while the church bell rang seven times above the green roofs
  letters arrived from distant cities with news of friends who had moved away years
  before some wrote about jobs in large offices others about gardens small boats
  winter evenings and long journeys by train through mountains forests and valleys
  nobody could remember exactly when the bridge was built but everyone agreed
  it was older than the oldest tree in the village and stronger than any wall
  )
nwords=${#words[@]}

# page_words START COUNT: COUNT words from the list, from START on, wrapping round.
page_words() {
  local i
  for ((i = 0; i < $2; i++)); do
    printf '%s ' "${words[$(((($1) + i) % nwords))]}"
  done
}

# text_lines WORDS...: the words as PostScript strings, 7 to a line, one line per row.
text_lines() {
  local line=() w
  for w in "$@"; do
    line+=("$w")
    if [ ${#line[@]} -eq 7 ]; then
      echo "(${line[*]})"
      line=()
    fi
  done
  [ ${#line[@]} -eq 0 ] || echo "(${line[*]})"
}

# Shared PostScript: `lines` shows an array of strings from (72, top) down at 1.3 times
# the font size, the leading a reader would see in a letter.
prolog='%!PS-Adobe-3.0
/size 10 def
/font { /size 1 index def exch findfont exch scalefont setfont } def
/lines { 0 exch { 72 750 3 index size 1.3 mul mul sub moveto show 1 add } forall pop } def
'

## conditions.pdf ############################################################################

# name | font | size | text grey | ground: none, or "grey W" for a box of that grey behind
# the text (W: 1 white .. 0 black). 70% grey text is 70% ink: 0.3 setgray.
conditions=(
  "serif-6pt|Times-Roman|6|0|none"
  "serif-8pt|Times-Roman|8|0|none"
  "serif-10pt|Times-Roman|10|0|none"
  "sans-6pt|Helvetica|6|0|none"
  "sans-8pt|Helvetica|8|0|none"
  "sans-10pt|Helvetica|10|0|none"
  "mono-6pt|Courier|6|0|none"
  "mono-8pt|Courier|8|0|none"
  "mono-10pt|Courier|10|0|none"
  "grey50-text-serif-10pt|Times-Roman|10|0.5|none"
  "grey70-text-serif-10pt|Times-Roman|10|0.3|none"
  "on-grey15-box-serif-10pt|Times-Roman|10|0|0.85"
  "on-grey25-box-serif-10pt|Times-Roman|10|0|0.75"
  "white-on-black-box-serif-10pt|Times-Roman|10|1|0"
)
{
  printf '%s' "$prolog"
  echo '<< /PageSize [595 842] >> setpagedevice'
  page=0
  for c in "${conditions[@]}"; do
    IFS='|' read -r name font size grey ground <<<"$c"
    page=$((page + 1))
    read -ra pw <<<"$(page_words $(((page - 1) * 37)) 70)"
    echo "$page $name ${pw[*]}" >>"$work/conditions.txt"
    echo "%%Page: $page $page"
    echo "/$font $size font"
    if [ "$ground" != none ]; then
      # The box reaches a line above and below the 10 lines and well past both ends of the
      # longest line, as a shaded panel in a form would.
      echo "$ground setgray 60 750 size 1.3 mul 10 mul sub size sub 475 size 1.3 mul 10 mul size 3 mul add rectfill"
    fi
    echo "$grey setgray"
    echo "["
    text_lines "${pw[@]}"
    echo "] lines showpage"
  done
} >"$work/conditions.ps"
to_pdf "$work/conditions.ps" "$out/conditions.pdf"
cp "$work/conditions.txt" "$out/conditions.txt"

## ramp.pdf ##################################################################################

# The ramp fills x 71..524, y 560..730 (160 x 60 mm): 256 steps of 1.77 pt, about 5 fine
# pixels each, sample k at grey 255-k so that tone rises evenly from 0 at the left to 100 %
# at the right. A 1 pt frame 3 pt outside it lets a measurer find the ramp whatever margin
# or centring a converter gives the page; the labels keep well clear of the frame.
ramp_box="71 560 524 730"
{
  printf '%s' "$prolog"
  echo '<< /PageSize [595 842] >> setpagedevice'
  echo '%%Page: 1 1'
  echo '/Helvetica 12 font 0 setgray 71 775 moveto (Grey ramp: white to black) show'
  echo '/Helvetica 10 font 71 520 moveto (0 %) show 287 520 moveto (50 %) show 500 520 moveto (100 %) show'
  echo 'gsave 1 setlinewidth 67.5 556.5 460 177 rectstroke grestore'
  echo 'gsave 71 560 translate 453 170 scale'
  echo '256 1 8 [256 0 0 1 0 0] <'
  awk 'BEGIN { for (k = 0; k < 256; k++) { printf "%02x", 255 - k; if (k % 32 == 31) printf "\n" } }'
  echo '> image grestore'
  # A colour picture of soft overlapping blobs and a diagonal sweep: smooth tones in every
  # grey, as a photograph has, in RGB so that the colour-to-grey step is exercised too.
  echo '71 490 moveto (Picture:) show'
  echo 'gsave 71 150 translate 453 320 scale'
  echo '/row 360 string def'
  echo '120 80 8 [120 0 0 -80 0 80] { currentfile row readhexstring pop } false 3 colorimage'
  awk 'BEGIN {
    for (y = 0; y < 80; y++) {
      for (x = 0; x < 120; x++) {
        d1 = ((x - 35) ^ 2 + (y - 30) ^ 2) / 600; d2 = ((x - 85) ^ 2 + (y - 50) ^ 2) / 900
        sweep = (x + y) / 200
        r = 255 * (0.15 + 0.8 * exp(-d1) + 0.3 * sweep); g = 255 * (0.1 + 0.5 * exp(-d2) + 0.5 * sweep)
        b = 255 * (0.2 + 0.6 * exp(-d2) + 0.4 * exp(-d1) * sweep)
        if (r > 255) r = 255; if (g > 255) g = 255; if (b > 255) b = 255
        printf "%02x%02x%02x", r, g, b
      }
      printf "\n"
    }
  }'
  echo 'grestore showpage'
} >"$work/ramp.ps"
to_pdf "$work/ramp.ps" "$out/ramp.pdf"
echo "$ramp_box" >"$out/ramp.txt"

## Pages of text in other sizes ###############################################################

# text_page WIDTH HEIGHT NLINES START: one page of 11 pt Times from the top left margin.
text_page() {
  echo "%%Page: $4 $4"
  echo "<< /PageSize [$1 $2] >> setpagedevice"
  echo "/Times-Roman 11 font 0 setgray"
  echo "/lines { 0 exch { 72 $2 72 sub 3 index size 1.3 mul mul sub moveto show 1 add } forall pop } def"
  echo "["
  # shellcheck disable=SC2046  # one argument per word is meant
  text_lines $(page_words $(($4 * 53)) $(($3 * 7)))
  echo "] lines showpage"
}
{ printf '%s' "$prolog"; text_page 612 792 45 1; text_page 612 792 45 2; } >"$work/letter.ps"
to_pdf "$work/letter.ps" "$out/letter.pdf"
{ printf '%s' "$prolog"; text_page 842 595 30 1; } >"$work/landscape.ps"
to_pdf "$work/landscape.ps" "$out/landscape.pdf"
{ printf '%s' "$prolog"; text_page 612 1008 60 1; } >"$work/legal.ps"
to_pdf "$work/legal.ps" "$out/legal.pdf"
{
  printf '%s' "$prolog"
  for p in $(seq 1 20); do text_page 595 842 48 "$p"; done
} >"$work/text20.ps"
to_pdf "$work/text20.ps" "$out/text20.pdf"

## multi.ps: PostScript as a print spooler hands it on ########################################

{
  cat <<'EOF'
%!PS-Adobe-3.0
%%Pages: 3
%%DocumentMedia: A4 595 842 80 white ()
%%BoundingBox: 0 0 595 842
%%EndComments
%%BeginSetup
<< /PageSize [595 842] >> setpagedevice
%%EndSetup
EOF
  for p in 1 2 3; do
    cat <<EOF
%%Page: $p $p
/Helvetica-Bold findfont 360 scalefont setfont
($p) dup stringwidth pop 595 exch sub 2 div 300 moveto show
/Helvetica findfont 14 scalefont setfont
72 760 moveto (Page $p of 3) show
showpage
EOF
  done
  echo '%%EOF'
} >"$out/multi.ps"

## figure.eps: a drawing meant to be placed on a page ########################################

cat >"$out/figure.eps" <<'EOF'
%!PS-Adobe-3.0 EPSF-3.0
%%BoundingBox: 0 0 200 120
%%Title: figure
%%EndComments
gsave
2 setlinewidth 0 setgray
10 10 180 100 rectstroke
0.8 setgray 60 60 30 0 360 arc fill
0 setgray 60 60 30 0 360 arc stroke
110 30 moveto 180 90 lineto stroke
/Helvetica findfont 12 scalefont setfont
105 95 moveto (Figure 1) show
/Times-Roman findfont 9 scalefont setfont
30 18 moveto (A circle and a line) show
grestore
showpage
%%EOF
EOF

## letterhead.pdf ############################################################################

cat >"$work/letterhead.ps" <<'EOF'
%!PS-Adobe-3.0
<< /PageSize [595 842] >> setpagedevice
%%Page: 1 1
0.85 setgray 50 740 495 40 rectfill
0 setgray /Helvetica-Bold findfont 28 scalefont setfont 62 750 moveto (Northfield Instruments) show
/Helvetica findfont 9 scalefont setfont 62 722 moveto (14 Mill Lane, Northfield, NF2 7QT   Telephone 01632 960 418   Fax 01632 960 419) show
2 setlinewidth 50 712 moveto 545 712 lineto stroke
showpage
EOF
to_pdf "$work/letterhead.ps" "$out/letterhead.pdf"

## Photo-like JPEG files #####################################################################

# A seeded plasma with an arrow and a word near the top, so that an upright picture can be
# told from a turned one at a glance.
convert -seed 7 -size 600x400 plasma:fractal -blur 0x2 \
  -fill black -draw 'polygon 300,20 270,70 290,70 290,120 310,120 310,70 330,70' \
  -fill white -stroke black -pointsize 36 -draw 'text 345,70 "TOP"' \
  -strip -quality 90 "$out/photo.jpg"
# Stored turned a quarter turn anticlockwise; orientation 6 tells a reader to turn it back
# clockwise to show it.
convert "$out/photo.jpg" -rotate -90 -strip -quality 90 "$work/rot.jpg"
exiftool -q -overwrite_original -n -Orientation=6 "$work/rot.jpg"
cp "$work/rot.jpg" "$out/photo-rot6.jpg"
convert "$out/photo.jpg" -strip -units PixelsPerInch -density 150 -quality 90 "$out/photo-150dpi.jpg"

# The JPEG files carry what their names promise.
[ "$(identify -format '%[orientation] %wx%h' "$out/photo-rot6.jpg")" = "RightTop 400x600" ] ||
  { echo "$0: photo-rot6.jpg is not stored turned with orientation 6" >&2; exit 1; }
[ "$(identify -format '%x %U' "$out/photo-150dpi.jpg")" = "150 PixelsPerInch" ] ||
  { echo "$0: photo-150dpi.jpg does not hold 150 dpi" >&2; exit 1; }
