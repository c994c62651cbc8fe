#!/usr/bin/env bash
# The Debian package's guards, on small packages made here with dpkg-deb: the check run
# after cpack (with the build's CPack configuration) keeps a package with the Depends
# configured, removes one without Depends, or without one of the packages whose libraries
# the programs load with dlopen (libpng16-16, libtiff6, libjpeg62-turbo), and fails; the
# check run before cpack fails, naming dpkg-dev, when dpkg-shlibdeps cannot be found.
#
#   package_depends_test.sh CMAKE SOURCE_DIR CPACK_CONFIG
set -uo pipefail
cmake=$1
source_dir=$2
cpack_config=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# make_deb NAME [DEPENDS]: a package with one file and the control fields Debian requires.
make_deb() {
  local tree=$work/$1
  mkdir -p "$tree/DEBIAN" "$tree/usr/share/doc/$1"
  echo "$1" >"$tree/usr/share/doc/$1/note"
  {
    echo "Package: $1"
    echo "Version: 1.0-1"
    echo "Architecture: all"
    echo "Maintainer: telk2 developers <telk2@example.org>"
    [ -z "${2:-}" ] || echo "Depends: $2"
    echo "Description: a package of the tests"
  } >"$tree/DEBIAN/control"
  dpkg-deb --root-owner-group --build "$tree" "$work/$1.deb" >/dev/null || fail "dpkg-deb cannot build $1.deb"
}
# The check as cpack runs it: after the build's configuration.
cat >"$work/check.cmake" <<EOF
include("$cpack_config")
include("$source_dir/packaging/check-depends.cmake")
EOF
cat >"$work/configured.cmake" <<EOF
include("$cpack_config")
message("\${CPACK_DEBIAN_PACKAGE_DEPENDS}|\${CPACK_TELK_LOADED_PACKAGES}")
EOF
configured=$("$cmake" -P "$work/configured.cmake" 2>&1)
depends=${configured%%|*}
loaded=${configured#*|}
loaded_packages=(libpng16-16 libtiff6 libjpeg62-turbo)
for package in "${loaded_packages[@]}"; do
  [[ ", $depends," == *", $package "* || ", $depends," == *", $package,"* ]] ||
    fail "the configured Depends lack $package: $depends"
  [[ ";$loaded;" == *";$package;"* ]] || fail "$package is not among the packages checked after cpack: $loaded"
done

make_deb with-depends "libc6 (>= 2.34), $depends"
make_deb without-depends
echo "not a package" >"$work/other.tar.gz"
# Packages whose Depends lack one of the loaded libraries' packages, as dpkg-shlibdeps
# alone would leave them.
for package in "${loaded_packages[@]}"; do
  others=libc6
  for other in "${loaded_packages[@]}"; do [ "$other" = "$package" ] || others+=", $other"; done
  make_deb "without-$package" "$others"
done

check() { "$cmake" "-DCPACK_PACKAGE_FILES=$1" -P "$work/check.cmake" >"$work/out" 2>&1; }

check "$work/with-depends.deb" || fail "a package with Depends is refused: $(cat "$work/out")"
[ -f "$work/with-depends.deb" ] || fail "a package with Depends was removed"

if check "$work/other.tar.gz;$work/without-depends.deb"; then
  fail "a package without Depends passes: $(cat "$work/out")"
fi
[ ! -e "$work/without-depends.deb" ] || fail "a package without Depends is left behind"
grep -q "without-depends.deb has no Depends" "$work/out" || fail "no word of the missing Depends: $(cat "$work/out")"
[ -f "$work/other.tar.gz" ] || fail "a file that is not a Debian package was removed"

for package in "${loaded_packages[@]}"; do
  if check "$work/without-$package.deb"; then
    fail "a package without $package in its Depends passes: $(cat "$work/out")"
  fi
  [ ! -e "$work/without-$package.deb" ] || fail "a package without $package is left behind"
  tr -s "\n " "  " <"$work/out" | grep -q "Depends lack $package," || fail "no word of the missing $package: $(cat "$work/out")"
done

# Before packaging: a PATH without dpkg-shlibdeps (nor anything else) stops a DEB run.
mkdir "$work/empty-path"
if PATH=$work/empty-path "$cmake" -DCPACK_GENERATOR=DEB -P "$source_dir/packaging/cpack-requirements.cmake" >"$work/out" 2>&1; then
  fail "packaging goes on without dpkg-shlibdeps"
fi
tr -s "\n " "  " <"$work/out" | grep -q "install the Debian package dpkg-dev" || fail "the missing dpkg-dev is not named: $(cat "$work/out")"
PATH=$work/empty-path "$cmake" -DCPACK_GENERATOR=TGZ -P "$source_dir/packaging/cpack-requirements.cmake" >"$work/out" 2>&1 ||
  fail "a tar archive needs dpkg-shlibdeps: $(cat "$work/out")"

[ $failed -eq 0 ] && echo "package guards: Depends required, with the packages of the loaded libraries; dpkg-dev named when missing"
exit $failed
