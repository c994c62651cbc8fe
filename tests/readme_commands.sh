#!/usr/bin/env bash
# Runs the commands of README.md as a new user would: from the root of a fresh copy of the
# clone, with the built programs in build/. A block is run when the comment line before
# it says that this script runs it. A block of shell commands must succeed as a whole; a
# transcript ("$ command" lines, each followed by what it prints) must print exactly what
# it shows. The files of the clone must come out unchanged: the commands write only files
# of their own.
#
#   readme_commands.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source_dir=$(cd "$1" && pwd) || exit 2
build_dir=$(cd "$2" && pwd) || exit 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
clone=$work/clone
mkdir "$clone"
cp -r "$source_dir/README.md" "$source_dir/examples" "$source_dir/scripts" "$source_dir/docs" "$clone/"
ln -s "$build_dir" "$clone/build"
(cd "$clone" && find README.md examples scripts docs -type f -exec md5sum {} + | sort) >"$work/before"

failed=0
fail() { echo "FAIL: $*"; failed=1; }

# Splits the README into the blocks to run: work/block-N.sh or work/block-N.console.
awk -v dir="$work" '
  /^<!-- tests\/readme_commands\.sh runs/ { marked = 1; next }
  marked && /^```(sh|console)$/ { n++; kind = substr($0, 4); file = dir "/block-" n "." kind
                                   inside = 1; marked = 0; next }
  inside && /^```$/ { inside = 0; close(file); next }
  inside { print > file }
  { marked = 0 }
' "$source_dir/README.md"

blocks=0
for n in $(seq 1 1000); do
  block=$(ls "$work/block-$n".* 2>/dev/null) || break
  blocks=$((blocks + 1))
  case $block in
    *.sh)
      if ! (cd "$clone" && bash -euo pipefail "$block" >"$work/output" 2>&1); then
        fail "README block failed:"; cat "$block"; echo "--- it printed:"; cat "$work/output"
      fi ;;
    *.console)
      # Each "$ " line is a command; the lines up to the next one are what it prints.
      command="" expected=""
      run_command() {
        [ -n "$command" ] || return 0
        actual=$(cd "$clone" && bash -c "$command" 2>&1)
        [ "$actual" = "$expected" ] || { fail "README transcript differs for: $command"; diff <(echo "$expected") <(echo "$actual"); }
      }
      while IFS= read -r line; do
        if [[ $line == '$ '* ]]; then
          run_command
          command=${line#\$ } expected=""
        else
          expected+=${expected:+$'\n'}$line
        fi
      done <"$block"
      run_command ;;
  esac
done

# Every file of the source tree that the README names is there: a script, an example or a
# page that was renamed or removed fails here, not in a user's hands. A pattern must match
# something; a placeholder (<target>) is left alone, and so is a directory that the tools
# make and git ignores (fuzz/corpus-work/).
named=$(grep -oE '(^|[^A-Za-z0-9_./-])(scripts|examples|docs|bench|fuzz|tests|packaging|cmake|programs|lib)/[^][ `)("'"'"',;:]*' \
          "$source_dir/README.md" | sed -E 's/^[^a-z]//' | sort -u)
paths=0
while IFS= read -r path; do
  [ -n "$path" ] || continue
  paths=$((paths + 1))
  case $path in
    *'<'*) continue ;;
    *'*'*) compgen -G "$source_dir/$path" >/dev/null || fail "README names $path, which matches no file" ;;
    *)
      [ -e "$source_dir/$path" ] ||
        grep -qxF -e "/$path" -e "$path" "$source_dir/.gitignore" 2>/dev/null ||
        fail "README names $path, which does not exist" ;;
  esac
done <<<"$named"
[ "$paths" -gt 0 ] || fail "no path of the source tree found in the README"

(cd "$clone" && find README.md examples scripts docs -type f -exec md5sum {} + | sort) >"$work/after"
diff "$work/before" "$work/after" >/dev/null || { fail "README commands changed files of the clone:"; diff "$work/before" "$work/after"; }
[ "$blocks" -gt 0 ] || fail "no README block was run"
[ $failed -eq 0 ] && echo "README: $blocks blocks of commands run from a fresh copy of the clone, all as shown; $paths paths named, all there"
exit $failed
