#!/usr/bin/env bash
# The README's word on which fax software takes which file, checked with each program's
# own reader: efax's efix and mgetty's g32pbm must decode telkview's pages and TIFF file to
# the page that netpbm's g3topbm decodes from the fax file itself.
#
#   fax_software_test.sh TELK2 TELKVIEW SOURCE_DIR
set -uo pipefail
telk2=$1
telkview=$2
source_dir=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }
for tool in g3topbm pamfile pamcut pamsumm efix g32pbm; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh test)"; exit 1; }
done

# same_page NAME DECODED: DECODED (a PBM) holds the reference page at its top, and below it
# nothing but white. Both pass through pamcut, so that their headers are written alike.
same_page() {
  local size width height
  size=$(pamfile -size "$work/reference.pbm") && read -r width height <<<"$size"
  if ! size=$(pamfile -size "$2" 2>/dev/null); then
    fail "$1: no PBM came out"
    return
  fi
  if [ "$size" != "$width $height" ] && [[ $size != "$width "* ]]; then
    fail "$1: $size pixels, not $width wide"
  elif ! cmp -s <(pamcut -top 0 -height "$height" "$2" 2>/dev/null) <(pamcut -top 0 -height "$height" "$work/reference.pbm"); then
    fail "$1: not the page that g3topbm decodes"
  elif [ "$size" != "$width $height" ] && [ "$(pamcut -top "$height" "$2" | pamsumm -min -brief)" != 1 ]; then
    fail "$1: ink below the page"
  fi
}

(cd "$source_dir/examples" && "$telk2" /Q letter.txt -- "$work/letter.fax") >/dev/null || fail "telk2 on the example letter"
tail -c +17 "$work/letter.fax" | g3topbm -reversebits >"$work/reference.pbm" 2>/dev/null || fail "g3topbm"

"$telkview" g3 --msb-first "$work/letter.fax" "$work/msb" || fail "telkview g3 --msb-first"
"$telkview" g3 "$work/letter.fax" "$work/lsb" || fail "telkview g3"
"$telkview" tiff "$work/letter.fax" "$work/letter.tif" || fail "telkview tiff"

# mgetty: g32pbm reads most significant bit first, the other order with -r.
g32pbm "$work/msb-1.g3" >"$work/g32pbm-msb.pbm" 2>"$work/g32pbm.err" || fail "g32pbm on the --msb-first page"
[ ! -s "$work/g32pbm.err" ] || fail "g32pbm complains of the --msb-first page: $(head -3 "$work/g32pbm.err")"
same_page "g32pbm of the --msb-first page" "$work/g32pbm-msb.pbm"
g32pbm -r "$work/lsb-1.g3" >"$work/g32pbm-lsb.pbm" 2>/dev/null || fail "g32pbm -r on the page"
same_page "g32pbm -r of the page" "$work/g32pbm-lsb.pbm"

# efax: efix reads the TIFF file whole and the --msb-first page (as fine resolution, on an
# A4 page); a page in the other order is not recognised.
efix -o pbm "$work/letter.tif" >"$work/efix-tif.pbm" 2>/dev/null || fail "efix on the TIFF file"
same_page "efix of the TIFF file" "$work/efix-tif.pbm"
efix -o pbm "$work/msb-1.g3" >"$work/efix-msb.pbm" 2>/dev/null || fail "efix on the --msb-first page"
same_page "efix of the --msb-first page" "$work/efix-msb.pbm"
efix -vf -o pbm "$work/msb-1.g3" 2>"$work/efix.err" >/dev/null
grep -q "@ 204x196 dpi" "$work/efix.err" ||
  fail "efix no longer takes raw pages as fine resolution (the README says it does)"
efix -o pbm "$work/lsb-1.g3" 2>"$work/efix.err" >/dev/null
grep -q "can't get format" "$work/efix.err" ||
  fail "efix reads pages whose first bit is the least significant (the README says it does not)"

[ $failed -eq 0 ] && echo "efix and g32pbm read telkview's files as the README says"
exit $failed
