#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks what a user gets there: every
# program answers --version, every man page renders with no warning from groff, the
# documents are in place, the installed example letter converts, and every switch line
# of the example configuration file is one the converter accepts.
#
# install_test.sh --cmake CMAKE --build BUILD_DIR --version VERSION
#                 --bindir DIR --mandir DIR --docdir DIR --datadir DIR PROGRAM...
set -uo pipefail

while [ $# -gt 0 ]; do
  case $1 in
    --cmake) cmake=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --version) version=$2; shift 2 ;;
    --bindir) bindir=$2; shift 2 ;;
    --mandir) mandir=$2; shift 2 ;;
    --docdir) docdir=$2; shift 2 ;;
    --datadir) datadir=$2; shift 2 ;;
    *) break ;;
  esac
done
programs=("$@")
[ ${#programs[@]} -gt 0 ] || { echo "no programs named" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

if ! "$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  echo "FAIL: cmake --install" >&2
  exit 1
fi

# The settings of the machine running the tests must not reach the programs.
unset PELDA

for program in "${programs[@]}"; do
  binary=$prefix/$bindir/$program
  if [ ! -x "$binary" ]; then
    fail "$program: not installed as $bindir/$program"
  else
    "$binary" --version >"$work/version.out" 2>"$work/version.err" </dev/null
    status=$?
    first=$(head -n 1 "$work/version.out")
    [ $status -eq 0 ] || fail "$program --version: exit status $status, not 0"
    case $first in
      "$program "*"$version"*) ;;
      *) fail "$program --version: first line \"$first\" does not name $program $version" ;;
    esac
  fi

  page=$prefix/$mandir/man1/$program.1.gz
  if [ ! -f "$page" ]; then
    fail "$program: no man page $mandir/man1/$program.1.gz"
  else
    gzip -dc "$page" | groff -man -ww -Tutf8 >"$work/page.out" 2>"$work/page.err"
    [ ! -s "$work/page.err" ] || fail "$program.1: groff warns: $(cat "$work/page.err")"
    # Bold and underlining come as overstrikes or as terminal escapes; the text without them.
    sed -e 's/.\x08//g' -e 's/\x1b\[[0-9;]*m//g' "$work/page.out" >"$work/page.txt"
    grep -q "^NAME" "$work/page.txt" || fail "$program.1: rendered without a NAME section"
    grep -Eq "^ +$program +(-|−|‐) " "$work/page.txt" || fail "$program.1: its NAME line does not name $program"
    grep -q "^SEE ALSO" "$work/page.txt" || fail "$program.1: rendered without SEE ALSO"
  fi
done

for document in README.md copyright changelog.Debian.gz \
  examples/letter.txt examples/letterhead.pcx examples/logo.pcx examples/telk.cnf; do
  [ -s "$prefix/$docdir/$document" ] || fail "documents: $docdir/$document missing or empty"
done

# The example letter converts where it is installed (its names are relative to it),
# with its all-comment telk.cnf read on the way.
telk2=$prefix/$bindir/telk2
if [ -x "$telk2" ] && [ -d "$prefix/$docdir/examples" ]; then
  (cd "$prefix/$docdir/examples" && "$telk2" /Q letter.txt -- "$work/letter.fax") >"$work/letter.out" 2>&1
  status=$?
  [ $status -eq 0 ] || fail "example letter: exit status $status: $(cat "$work/letter.out")"
  grep -q "^Total 1 page(s)\.$" "$work/letter.out" || fail "example letter: no one-page total: $(cat "$work/letter.out")"
fi

# The installed font file is found from any directory, with neither a font file there
# nor PELDA: /F1 (Helvetica) loads without a message, and the fax differs from the
# built-in font's.
font_file=$prefix/$datadir/telk2/TELK.FNT
if [ ! -s "$font_file" ]; then
  fail "the font file $datadir/telk2/TELK.FNT is not installed"
elif [ -x "$telk2" ]; then
  elsewhere=$work/elsewhere
  mkdir "$elsewhere"
  printf 'Dear Mrs. Smith,\n' >"$elsewhere/a.txt"
  (cd "$elsewhere" && "$telk2" /Q a.txt builtin.fax >/dev/null 2>&1)
  (cd "$elsewhere" && "$telk2" /Q /F1 a.txt font.fax) >"$work/font.out" 2>&1
  status=$?
  [ $status -eq 0 ] || fail "/F1 with the installed font file: exit status $status: $(cat "$work/font.out")"
  grep -q "not found" "$work/font.out" && fail "/F1 with the installed font file: $(cat "$work/font.out")"
  (cd "$elsewhere" && "$prefix/$bindir/telkview" info font.fax >/dev/null 2>&1) || fail "/F1: telkview finds faults in the fax file"
  cmp -s "$elsewhere/font.fax" "$elsewhere/builtin.fax" && fail "/F1 and /F0 draw the same: the installed fonts were not loaded"
fi

# Every commented-out switch of the example configuration, switched on at once, is
# accepted: a slip in the example would record status 10. The font switch needs a font
# file, which the installed pdtelkfnt makes from a blank PELDA font file.
config=$prefix/$docdir/examples/telk.cnf
if [ -x "$telk2" ] && [ -f "$config" ]; then
  run=$work/config
  mkdir "$run"
  sed -n 's/^#\([A-Za-z0-9]\)/\1/p' "$config" >"$run/telk.cnf"
  switches=$(wc -l <"$run/telk.cnf")
  [ "$switches" -ge 10 ] || fail "telk.cnf: only $switches switch lines found to check"
  if grep -qi '^fn:' "$run/telk.cnf"; then
    head -c 49152 /dev/zero | tr '\0' '\377' >"$run/pelda.fnt"
    (cd "$run" && "$prefix/$bindir/pdtelkfnt") >"$run/pdtelkfnt.out" 2>&1 ||
      fail "pdtelkfnt on a blank font file: $(cat "$run/pdtelkfnt.out")"
  fi
  printf 'A line of text.\n' >"$run/note.txt"
  (cd "$run" && "$telk2" note.txt note.fax) >"$run/telk2.out" 2>&1
  status=$?
  [ $status -eq 0 ] || fail "telk.cnf with every switch on: exit status $status: $(cat "$run/telk2.out")"
  [ -s "$run/note.fax" ] || fail "telk.cnf with every switch on: no fax file"
fi

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "installed tree checked: ${programs[*]}"
