#!/usr/bin/env bash
# Installs the Debian packages that a purpose needs, only those missing.
#
#   install-deps.sh [PURPOSE...]    PURPOSE: build, test, package (default: build test)
#
# The configure step runs it for the presets (demo and release: build; test: build test;
# package: build package), and so does CI. When a package is missing and cannot be
# installed (no apt-get, not root and no sudo, or apt-get fails), it names the missing
# packages and fails.
set -euo pipefail

# One package a line, so that additions merge cleanly.
build=(
  cmake
  g++
  make
  libpng-dev      # PNG images in, telkview's PNG pages out
  libtiff-dev     # TIFF images in, telkview's TIFF Class F out
  libjpeg-dev     # JPEG photos in
  zlib1g-dev      # telkfont's gzip-compressed fonts
  libfreetype-dev # telkfont reads BDF, PCF, TrueType and OpenType fonts through FreeType
  libfontconfig-dev # and finds installed fonts by name through fontconfig
  xfonts-terminus # the installed font file's fixed fonts (and the font tests)
  xfonts-100dpi   # its Helvetica and Times
  pkg-config      # finds libqpdf
  libqpdf-dev     # telkview's PDF
  libcups2-dev    # the CUPS filter reads CUPS raster through libcups
)
test=(
  libgtest-dev
  libgmock-dev
  pcf2bdf         # the font tests read X11's PCF fonts apart from telkfont, as BDF
  xfonts-utils    # bdftopcf: the font tests' own fonts as PCF
  fonts-liberation2 # Liberation Sans, Serif, Mono: outline fonts telkfont renders in the tests
  fonts-dejavu-core # DejaVu Sans and Serif, more of them
  fonts-terminus-otb # a bitmap font of several sizes in one file
  netpbm          # g3topbm: the independent decoder of the fax files checked
  groff-base      # the man pages are rendered
  libtiff-tools   # tiffinfo and tiffcp read telkview's TIFF files
  efax            # efix: efax reads telkview's TIFF and G3 pages
  mgetty-fax      # g32pbm: mgetty's sendfax takes telkview's G3 pages
  qpdf            # qpdf --check reads telkview's PDF files
  tesseract-ocr   # reads the converted test documents back: legibility
  imagemagick     # makes the test JPEGs, GIF and BMP files
  libimage-exiftool-perl # writes the EXIF orientation of the test photos
  poppler-utils   # pdfinfo and pdftoppm read them too
  ghostscript     # and Ghostscript renders them
  libspandsp-dev  # T.30 fax terminals: telkview's pages sent over a simulated line
  cups-daemon     # cupsd: the printing test runs a private scheduler
  cups-client     # lpadmin, lp, lpstat and cupstestppd for it
  cups-filters    # its filters: PDF, text and images to CUPS raster
  cups-ppdc       # ppdc and ppdi, CUPS's PPD compiler tools, for work on the PPD
)
package=(
  dpkg-dev        # dpkg-shlibdeps: the package's Depends
  file            # CPack finds the programs to give to dpkg-shlibdeps with it
)

purposes=("$@")
[ ${#purposes[@]} -gt 0 ] || purposes=(build test)
wanted=()
for purpose in "${purposes[@]}"; do
  case $purpose in
    build) wanted+=("${build[@]}") ;;
    test) wanted+=("${test[@]}") ;;
    package) wanted+=("${package[@]}") ;;
    *) echo "install-deps.sh: unknown purpose \"$purpose\" (build, test or package)" >&2; exit 2 ;;
  esac
done

if ! command -v dpkg-query >/dev/null; then
  echo "install-deps.sh: not a Debian system; make sure you have the equivalents of: ${wanted[*]}" >&2
  exit 0
fi

missing=()
for package in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

cannot_install() {
  echo "install-deps.sh: missing Debian packages: ${missing[*]}" >&2
  echo "install-deps.sh: $1; install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
}
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || cannot_install "not root, and sudo is not there"
  sudo=(sudo)
fi
command -v apt-get >/dev/null || cannot_install "apt-get is not there"

echo "Installing missing packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update || cannot_install "apt-get update failed"
"${sudo[@]}" apt-get install -y "${missing[@]}" || cannot_install "apt-get install failed"
