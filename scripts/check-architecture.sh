#!/usr/bin/env bash
# Checks the shape of the library: modules include only modules below them (no cycles),
# nothing but the programs ends the process, the archives hold no writable data of
# ours, and the T.4 coder is compiled into exactly one archive.
#
#   check-architecture.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source_dir=$1
build_dir=$(cd "$2" && pwd) || exit 2
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# The modules from the bottom up; each may include only those before it, and its own header.
layers=(
  common/variant common/cp437 common/utf8 common/errors common/console common/file_names common/rereadable_stream common/replacement_file common/unfinished_files common/font_header common/run_context
  fax/fax_writer fax/t4_codes fax/t4_coder fax/fax_reader
  image/input_kind image/grey_rows image/image_libraries image/binariser image/raster_image image/png_rows image/tiff_rows image/jpeg_rows
  image/pgm_stream image/document_pages
  compose/builtin_font compose/font compose/settings compose/utf8_text compose/image_slots compose/text_rasteriser compose/text_input
  run/run_parts run/run
  fontconv/font_converter fontconv/source_font fontconv/gzip_input fontconv/freetype_reader fontconv/system_fonts fontconv/psf_reader
  fontconv/font_record fontconv/font_file_output fontconv/font_tool
  view/view_status view/output_error view/output_file view/fax_survey view/surveyed_fax view/g3_page_coder view/pbm_page_writer view/png_page_writer
  view/tiff_fax_writer view/pdf_page_data view/pdf_fax_writer view/info_report view/fax_export view/pdf_export
)
declare -A rank
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$i; done

cd "$source_dir/lib" || exit 2
while IFS= read -r file; do
  module=${file%.*}
  case $module in *_test|*_dostest) continue ;; esac
  own=${rank[$module]:-}
  if [ -z "$own" ]; then fail "$file belongs to no layer (add its module to the list in $0)"; continue; fi
  while IFS= read -r included; do
    target=${included%.h}
    below=${rank[$target]:-}
    if [ -z "$below" ]; then fail "$file includes $included, which belongs to no layer"; continue; fi
    [ "$target" = "$module" ] && continue
    [ "$below" -lt "$own" ] || fail "$file includes $included, which is not below it"
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(find . -name '*.h' -o -name '*.cpp' | sed 's|^\./||' | sort)

# Only the programs' main may end the process.
if grep -rnE '(^|[^_a-zA-Z:.>])(std::)?(exit|_Exit|quick_exit|abort)[[:space:]]*\(' --include='*.cpp' --include='*.h' . \
     | grep -vE '_(test|dostest)\.cpp:'; then
  fail "the library ends the process above"
fi

# No writable data of ours in the archives (what the compiler and the sanitizers add
# for themselves aside, and the standard streams' initialiser that <iostream> leaves in
# every file including it, as qpdf's headers do).
for archive in "$build_dir"/libtelk*.a; do
  [ -e "$archive" ] || continue
  writable=$(objdump -t "$archive" | awk '$0 ~ / O \.(data|bss)/ && $0 !~ /\.data\.rel\.ro/' \
             | grep -vE 'DW\.ref\.|__odr_asan|__asan|__sancov|__llvm|_ZStL8__ioinit' || true)
  [ -z "$writable" ] || fail "writable data in $(basename "$archive"):"$'\n'"$writable"
done

# The T.4 coder lives in exactly one archive.
coder_copies=0
for archive in "$build_dir"/*.a "$build_dir"/*/*.a; do
  [ -e "$archive" ] || continue
  grep -qx 't4_coder.cpp.o' <(ar t "$archive") && coder_copies=$((coder_copies + 1))
done
[ "$coder_copies" -eq 1 ] || fail "the T.4 coder is compiled into $coder_copies archives"

[ $failed -eq 0 ] && echo "architecture: layers, process exits, writable data and the coder's archive all as they should be"
exit $failed
