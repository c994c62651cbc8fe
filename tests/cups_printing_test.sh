#!/usr/bin/env bash
# The fax file printer in a real CUPS scheduler of its own: a private cupsd, started here
# with its configuration, spool, logs and programs in a temporary directory (as CUPS's own
# test suite does), a queue made from the PPD with the telkfax backend, then jobs sent
# to it with lp. A PDF of two pages, a text file in normal resolution and a PNG image each
# become exactly one fax file in the queue's directory, which telkview reads without a
# fault, with the pages and the resolution asked for, under the name the job's title and
# phone number give; a damaged PDF leaves nothing there, and the backend fails the job.
# The PPD passes cupstestppd, and the backend lists itself as device discovery asks.
#
# A scheduler that does not start is a failure, with its error log: never a skip.
#
#   cups_printing_test.sh --backend=TELKFAX --filter=RASTERTOTELKFAX --telkview=TELKVIEW --ppd=PPD
set -uo pipefail

backend='' filter='' telkview='' ppd='' telk2=''
for argument in "$@"; do
  case $argument in
    --telk2=*) telk2=${argument#*=} ;;
    --backend=*) backend=${argument#*=} ;;
    --filter=*) filter=${argument#*=} ;;
    --telkview=*) telkview=${argument#*=} ;;
    --ppd=*) ppd=${argument#*=} ;;
    *) echo "cups_printing_test.sh: unknown argument $argument" >&2; exit 2 ;;
  esac
done
if [ -z "$filter" ] || [ ! -x "$filter" ]; then
  echo "FAIL: the filter rastertotelkfax is not built (its target is missing from cmake/cups.cmake)"
  exit 1
fi
for program in "$backend" "$telkview" "$telk2"; do
  [ -x "$program" ] || { echo "FAIL: $program is not there"; exit 1; }
done
[ -f "$ppd" ] || { echo "FAIL: no PPD $ppd"; exit 1; }
for tool in cupsd lpadmin lp lpstat lpoptions cupstestppd gs pgmramp pnmtopng; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh test)"; exit 1; }
done
cups_lib=/usr/lib/cups
[ -d "$cups_lib/filter" ] && [ -d "$cups_lib/backend" ] ||
  { echo "FAIL: CUPS's programs are not in $cups_lib (scripts/install-deps.sh test)"; exit 1; }

failed=0
fail() { echo "FAIL: $*"; failed=1; }

work=$(mktemp -d)
cupsd_pid=
stop_cupsd() {
  if [ -n "$cupsd_pid" ]; then
    kill "$cupsd_pid" 2>/dev/null
    wait "$cupsd_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap stop_cupsd EXIT
# The scheduler's children run as its User, who must reach the programs and the queue's
# directory in here.
chmod 0755 "$work"

# --- the PPD as CUPS's checker sees it ---------------------------------------------------
# With the filter where the PPD's *cupsFilter2 line says, under a root of our own. Its
# sizes keep their plain names although they have no margins: the warnings about that
# are expected (see the PPD), any other is not. cupstestppd wants the filter to belong to
# root; run as anyone else, the test leaves the filter to the jobs below.
mkdir -p "$work/root$cups_lib/filter"
cp "$filter" "$work/root$cups_lib/filter/rastertotelkfax"
filter_check=(-R "$work/root")
[ "$(id -u)" -eq 0 ] || filter_check=(-I filters)
if ! cupstestppd -W translations "${filter_check[@]}" "$ppd" >"$work/cupstestppd.out" 2>&1; then
  fail "cupstestppd: $(cat "$work/cupstestppd.out")"
elif unexpected=$(grep WARN "$work/cupstestppd.out" | grep -v 'should be the Adobe standard name ".*\.Fullbleed"'); then
  fail "cupstestppd warns: $unexpected"
fi

# --- a private scheduler -----------------------------------------------------------------
server=$work/cups
faxes=$work/faxes
mkdir -p "$server"/{conf,bin,share,spool/temp,log,cache,state} "$faxes"

# ServerBin: CUPS's own programs, and ours copied in. Copies, not links: the scheduler
# checks, when it runs as root, that the programs it starts and their directories belong
# to root and are writable by no one else, and its User must be able to reach them,
# which a build directory under a private home may not allow.
for kind in backend filter daemon notifier monitor driver cgi-bin; do
  mkdir -p "$server/bin/$kind"
  [ -d "$cups_lib/$kind" ] || continue
  for program in "$cups_lib/$kind"/*; do
    [ -e "$program" ] && ln -s "$program" "$server/bin/$kind/"
  done
done
cp "$backend" "$server/bin/backend/telkfax"
cp "$filter" "$server/bin/filter/rastertotelkfax"
chmod 0755 "$server/bin/backend/telkfax" "$server/bin/filter/rastertotelkfax"
# DataDir: CUPS's MIME types and conversions, banners, character sets and so on.
for item in /usr/share/cups/*; do
  ln -s "$item" "$server/share/"
done

# Who runs the filters and the backend. cupsd started by root (as in CI) runs them as
# its User and Group, and refuses User root (CUPS 2 has no RunAsUser any more): lp, as in
# an installed CUPS, so the backend writes into a directory that lp owns, like the
# package's /var/spool/telkfax, and a world-executable backend runs unprivileged.
# SystemGroup, the administrators' group, must differ from Group ("Group and SystemGroup
# cannot use the same groups"); nobody authenticates here, so root serves. cupsd started
# by anyone else runs everything as that user, and takes no User or Group.
if [ "$(id -u)" -eq 0 ]; then
  user=lp
  getent passwd "$user" >/dev/null || { echo "FAIL: there is no user $user for the scheduler's filters"; exit 1; }
  users="User lp"$'\n'"Group lp"$'\n'"SystemGroup root"
  chown lp:lp "$faxes"
else
  user=$(id -un)
  users=
fi
chmod 0750 "$faxes"

cat >"$server/conf/cups-files.conf" <<EOF
ServerRoot $server/conf
ServerBin $server/bin
DataDir $server/share
RequestRoot $server/spool
TempDir $server/spool/temp
CacheDir $server/cache
StateDir $server/state
ErrorLog $server/log/error_log
AccessLog $server/log/access_log
PageLog $server/log/page_log
Printcap $server/printcap
$users
EOF
# cupsd from a copy: the AppArmor profile of /usr/sbin/cupsd confines it to the
# system's directories, and would keep it from ours.
cp "$(command -v cupsd)" "$server/cupsd"

# start_cupsd: starts the scheduler on a port that is free on this machine and waits
# until it answers; false when it ended, or did not answer within 20 s.
start_cupsd() {
  local port='' candidate
  for _ in $(seq 1 50); do
    candidate=$((20000 + RANDOM % 20000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then
      port=$candidate
      break
    fi
  done
  [ -n "$port" ] || return 1
  # Anyone on this machine may do anything: the scheduler listens only here, and the
  # test manages queues without authenticating.
  cat >"$server/conf/cupsd.conf" <<EOF
LogLevel debug
Listen localhost:$port
Browsing No
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
  "$server/cupsd" -f -c "$server/conf/cupsd.conf" -s "$server/conf/cups-files.conf" \
    >"$server/log/cupsd.out" 2>&1 &
  cupsd_pid=$!
  export CUPS_SERVER=localhost:$port
  # lpstat -r exits 0 whether the scheduler runs or not: its words tell.
  for _ in $(seq 1 100); do
    if ! kill -0 "$cupsd_pid" 2>/dev/null; then
      wait "$cupsd_pid"
      cupsd_pid=
      return 1
    fi
    lpstat -r 2>/dev/null | grep -q "is running" && return 0
    sleep 0.2
  done
  return 1
}
unset PRINTER LPDEST
# A port taken between the check and cupsd's bind ends cupsd: another port then.
started=0
for _ in 1 2 3; do
  if start_cupsd; then
    started=1
    break
  fi
  [ -z "$cupsd_pid" ] || break   # running but not answering: another port will not help
done
scheduler_log() {
  echo "--- cupsd's output:"
  cat "$server/log/cupsd.out"
  echo "--- its errors and warnings (the last 40):"
  grep -E '^[EW] ' "$server/log/error_log" 2>/dev/null | tail -n 40
  echo "--- the end of its log:"
  tail -n 30 "$server/log/error_log" 2>/dev/null
}
# job_log ID: what went wrong with a job, as the scheduler logged it.
job_log() {
  grep -F "[Job $1]" "$server/log/error_log" | grep -E '^[EW] |level=ERROR|stopped with status|crashed|Traceback' | tail -n 20
}
if [ $started -ne 1 ]; then
  echo "FAIL: the private cupsd did not start (at $CUPS_SERVER)"
  scheduler_log
  exit 1
fi

# --- the backend and the queue -----------------------------------------------------------
# Device discovery runs backends without arguments. (The scheduler's own listing,
# lpinfo -v, needs cups-deviced, of the package cups, which the test does without.)
listing=$("$server/bin/backend/telkfax" 2>&1)
[ "$listing" = 'file telkfax "Unknown" "telk2 fax files"' ] || fail "the backend lists itself as: $listing"

# As the README sets it up. stop-printer, the default error policy, would stop the queue
# at the damaged job; abort-job ends just that job.
if ! lpadmin -p fax -E -v "telkfax:$faxes" -P "$ppd" -o print-scaling-default=fit \
     -o printer-error-policy=abort-job >"$work/lpadmin.out" 2>&1; then
  echo "FAIL: lpadmin: $(cat "$work/lpadmin.out")"
  scheduler_log
  exit 1
fi
lpoptions -p fax -l >"$work/options.out" 2>&1
grep -q '^Resolution/Resolution: \*204x196dpi 204x98dpi$' "$work/options.out" ||
  fail "the queue's resolutions: $(cat "$work/options.out")"
grep -q '^PageSize/Media Size: .*A4.*Letter.*Legal' "$work/options.out" ||
  fail "the queue's page sizes: $(cat "$work/options.out")"

# --- the documents -----------------------------------------------------------------------
# A PDF of two A4 pages, made by Ghostscript from PostScript.
cat >"$work/doc.ps" <<'EOF'
%!PS
<< /PageSize [595 842] >> setpagedevice
/Helvetica findfont 24 scalefont setfont
72 760 moveto (First page of the fax) show
4 setlinewidth 72 72 451 640 rectstroke
showpage
72 760 moveto (Second page) show
0.5 setgray 72 400 451 200 rectfill
showpage
EOF
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile="$work/doc.pdf" "$work/doc.ps" ||
  fail "gs cannot make the PDF"
# A short text: one page.
printf 'A fax sent as plain text.\n\nSecond paragraph.\n' >"$work/notes.txt"
# A grey ramp as a PNG image: one page.
pgmramp -lr 600 400 | pnmtopng >"$work/ramp.png" 2>/dev/null || fail "netpbm cannot make the PNG"
# A PDF that no filter can read: a PDF's first line, then nothing of a PDF.
{ echo '%PDF-1.4'; head -c 2000 /dev/zero | tr '\0' 'x'; echo; } >"$work/damaged.pdf"

# submit NAME LP_ARGUMENT...: sends a job, keeps its id in job_ids[NAME].
declare -A job_ids
submit() {
  local name=$1 output
  shift
  if ! output=$(lp -d fax "$@" 2>&1); then
    fail "lp $*: $output"
    return
  fi
  # "request id is fax-7 (1 file(s))"
  job_ids[$name]=$(sed -n 's/^request id is fax-\([0-9]*\) .*/\1/p' <<<"$output")
  [ -n "${job_ids[$name]}" ] || fail "lp $*: no job id in \"$output\""
}
submit pdf -o phone=5551234 "$work/doc.pdf"
submit text -t 'Fax to 555-1234' -o Resolution=204x98dpi "$work/notes.txt"
submit png "$work/ramp.png"
submit damaged "$work/damaged.pdf"
# Two pages of the legibility documents: 10-point serif text, and 50 % grey text.
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/documents/make-documents.sh" "$work/docs" >/dev/null
submit legible -o page-ranges=3,10 "$work/docs/conditions.pdf"

# Every job ends (completed, or aborted by the error policy) within the time limit.
for _ in $(seq 1 600); do
  [ -z "$(lpstat -o fax 2>/dev/null)" ] && break
  sleep 0.2
done
if [ -n "$(lpstat -o fax 2>/dev/null)" ]; then
  fail "jobs still waiting after 120 s: $(lpstat -o fax 2>&1)"
  scheduler_log
fi

# check_fax NAME FILE_NAME PAGES RESOLUTION: the job left exactly the file FILE_NAME,
# mode 0640, which telkview reads without a fault, with PAGES pages in RESOLUTION.
check_fax() {
  local name=$1 expected=$2 pages=$3 resolution=$4 id=${job_ids[$1]:-}
  [ -n "$id" ] || return
  local files=("$faxes/$id"-*)
  if [ ! -e "${files[0]}" ]; then
    fail "$name (job $id): no fax file; the scheduler says:"$'\n'"$(job_log "$id")"
    return
  fi
  if [ ${#files[@]} -ne 1 ]; then
    fail "$name (job $id): ${#files[@]} files: ${files[*]##*/}"
    return
  fi
  local file=${files[0]}
  grep -q "\[Job $id\] Job completed\." "$server/log/error_log" || fail "$name (job $id): the job did not complete"
  [ "${file##*/}" = "$id-$expected" ] || fail "$name (job $id): named ${file##*/}, not $id-$expected"
  [ "$(stat -c %a "$file")" = 640 ] || fail "$name (job $id): mode $(stat -c %a "$file"), not 640"
  [ "$(stat -c %U "$file")" = "$user" ] || fail "$name (job $id): owned by $(stat -c %U "$file"), not $user"
  if ! "$telkview" info "$file" >"$work/info.out" 2>&1; then
    fail "$name (job $id): telkview finds faults: $(grep -i fault "$work/info.out" | head -5)"
    return
  fi
  grep -qx "pages found: $pages" "$work/info.out" ||
    fail "$name (job $id): not $pages pages: $(grep 'pages found' "$work/info.out")"
  grep -q "^resolution: $resolution," "$work/info.out" ||
    fail "$name (job $id): not $resolution resolution: $(grep '^resolution' "$work/info.out")"
}
check_fax pdf 5551234-doc.pdf.fax 2 fine
check_fax text 5551234-Fax_to_555-1234.fax 1 normal
check_fax png ramp.png.fax 1 fine
check_fax legible conditions.pdf.fax 2 fine

# The printed pages read as well under tesseract as the same pages through telk2.
printed=("$faxes/${job_ids[legible]:-none}"-*.fax)
if [ -f "${printed[0]}" ]; then
  sed -n '3s/^3 /1 /p; 10s/^10 /2 /p' "$work/docs/conditions.txt" >"$work/legible.txt"
  "$telkview" png "${printed[0]}" "$work/printed" >/dev/null
  "$telk2" /Q /HR -- "$work/docs/conditions.pdf" "$work/direct.fax" >/dev/null
  "$telkview" png "$work/direct.fax" "$work/all" >/dev/null
  cp "$work/all-3.png" "$work/direct-1.png"
  cp "$work/all-10.png" "$work/direct-2.png"
  bash "$here/documents/measure.sh" "$work/printed" "$work/legible.txt" 2>/dev/null >"$work/printed.words"
  bash "$here/documents/measure.sh" "$work/direct" "$work/legible.txt" 2>/dev/null >"$work/direct.words"
  while read -r name raw _ && read -r _ direct _ <&3; do
    case $name in '#'*) continue ;; esac
    echo "$name: printed $raw %, through telk2 $direct % of the words read"
    awk -v p="$raw" -v d="$direct" 'BEGIN { exit !(p >= 97 && p >= d - 3) }' ||
      fail "$name: printed, $raw % of the words read; through telk2, $direct %"
  done <"$work/printed.words" 3<"$work/direct.words"
  for measured in printed direct; do
    [ "$(grep -vc '^#' "$work/$measured.words")" -eq 2 ] || fail "the $measured pages were not measured"
  done
fi

# The damaged job's filters fail; the backend, given no fax file, fails it too and
# leaves no file, nor a temporary one.
if [ -n "${job_ids[damaged]:-}" ]; then
  id=${job_ids[damaged]}
  damaged_files=("$faxes/$id"-*)
  [ ! -e "${damaged_files[0]}" ] || fail "damaged PDF (job $id) left ${damaged_files[*]##*/}"
  grep -q "\[Job $id\] Backend returned status 1 (failed)" "$server/log/error_log" ||
    fail "damaged PDF (job $id): the backend did not fail it"
fi
leftovers=$(cd "$faxes" && ls -A | grep -v '^[0-9][0-9]*-.*\.fax$')
[ -z "$leftovers" ] || fail "left in the queue's directory besides fax files: $leftovers"
count=$(cd "$faxes" && ls -A | wc -l)
[ "$count" -eq 4 ] || fail "$count files in the queue's directory, not 4: $(ls -A "$faxes")"

if [ $failed -ne 0 ]; then
  scheduler_log
  exit 1
fi
echo "printed through a private cupsd: PDFs, a text and a PNG to one fax file each, a damaged PDF to none"
