#!/usr/bin/env bash
# The launch as a user starts it, counted: the built program itself (bin/lumiq, its real run
# loop and its SDL2 screen) started on a virtual X server of this script's own, as from a
# desktop, in fresh home, settings and runtime folders, against bin/first_paint, the floor (one
# plain SDL2 window painted with Cairo and Pango). Printed:
#   - instructions to the first window's first paint, whole process and main thread, of the
#     program and of the floor, and their ratio: callgrind's totals of the dump the program
#     makes as its first window's pixels reach the X server (LUMIQ_EXIT_AFTER_FIRST_PAINT,
#     platform/screen/SdlFirstPaint.h), one fresh start each;
#   - the page faults (minor and major) of each to the same paint, from getrusage at that
#     moment, medians of LUMIQ_BENCH_RUNS (5) starts without valgrind, after a warm-up start;
#   - the launch to the main view as a user signs in: once the login window is painted the
#     script types the demo user's name, a Tab, the password and Return through XTest, and the
#     program ends at the main view's first paint (LUMIQ_EXIT_AFTER_FIRST_PAINT=main): the
#     main thread's and the whole process's instructions to that paint under callgrind, and
#     the page faults without it. Time passes on the real clock here (the demo's second of
#     sign-in and its server's half second, the caret and the spinner's frames), so this count
#     moves by a few hundred thousand instructions from one start to the next.
#   - the disk syncs (fsync, fdatasync, syncfs, sync_file_range, msync) the program's threads
#     make before the first window's paint and before the main view's, counted by strace in
#     one start each way (skipped when strace is not installed).
# The program's process is the lowest process id callgrind names (a process it forks is
# counted apart and left out); its thread 1 is the main thread.
# LUMIQ_BENCH_DISPLAY (":N") names the display to start the X server on; LUMIQ_CALLGRIND_KEEP
# names a folder to keep callgrind's files in (for callgrind_annotate).
set -euo pipefail

build=${LUMIQ_BUILD_DIR:?LUMIQ_BUILD_DIR must name a release build}
runs=${LUMIQ_BENCH_RUNS:-5}
program=$build/bin/lumiq
floor=$build/bin/first_paint
for tool in Xvfb valgrind xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "launch_counts: $tool is not installed; skipped"
    exit 0
  fi
done
for p in "$program" "$floor"; do
  if [ ! -x "$p" ]; then
    echo "launch_counts: $p is not built"
    exit 1
  fi
done

. "$(dirname "$0")/xvfb_display.bash"
scratch=$(mktemp -d)
xvfb_pid=
started_pid=
cleanup() {
  stop_pid "$started_pid"
  stop_pid "$xvfb_pid"
  rm -rf "$scratch"
}
trap cleanup EXIT

if ! start_xvfb; then
  echo "launch_counts: Xvfb could not be started; skipped"
  exit 0
fi

# Starts "$@" in the background as from a desktop, in fresh folders, its output in $scratch/out;
# sets started_pid.
start() {
  local mode=$1
  shift
  rm -rf "$scratch/run"
  mkdir -p "$scratch/run/home" "$scratch/run/config" "$scratch/run/data" "$scratch/run/runtime"
  chmod 700 "$scratch/run/runtime"
  : >"$scratch/out"
  (cd "$scratch/run" && exec env HOME="$scratch/run/home" XDG_CONFIG_HOME="$scratch/run/config" \
    XDG_DATA_HOME="$scratch/run/data" XDG_RUNTIME_DIR="$scratch/run/runtime" DISPLAY="$display" \
    SDL_VIDEODRIVER=x11 LUMIQ_EXIT_AFTER_FIRST_PAINT="$mode" "$@" \
    >"$scratch/out" 2>"$scratch/err" </dev/null) &
  started_pid=$!
}

# Waits (up to $1 seconds) for the started process's $2-th report line; false when it did not come.
await_report() {
  local limit=$1 count=$2 i
  for i in $(seq 1 $((limit * 20))); do
    [ "$(grep -c '^first-paint-ms=' "$scratch/out")" -ge "$count" ] && return 0
    kill -0 "$started_pid" 2>/dev/null || break
    sleep 0.05
  done
  [ "$(grep -c '^first-paint-ms=' "$scratch/out")" -ge "$count" ]
}

finish() {
  local limit=$1 i
  for i in $(seq 1 $((limit * 20))); do
    kill -0 "$started_pid" 2>/dev/null || break
    sleep 0.05
  done
  kill "$started_pid" 2>/dev/null || true
  wait "$started_pid" 2>/dev/null || true
  started_pid=
}

# The sign-in a user makes in the login window: a click in the name field, the name, a click in
# the password field, the password and Return (the fields' places in the window are the
# login view's, as the product's bundle lays it out).
sign_in() {
  local window
  local pid=$started_pid
  # Under strace the program is the tracer's child.
  [ -z "$(pgrep -P "$pid" -x lumiq)" ] || pid=$(pgrep -P "$pid" -x lumiq | head -n 1)
  window=$(DISPLAY="$display" xdotool search --sync --onlyvisible --pid "$pid" | head -n 1)
  DISPLAY="$display" xdotool mousemove --window "$window" 250 120 click 1
  DISPLAY="$display" xdotool type --delay 40 alice
  DISPLAY="$display" xdotool mousemove --window "$window" 250 148 click 1
  DISPLAY="$display" xdotool type --delay 40 wonderland
  DISPLAY="$display" xdotool key Return
}

# The page faults of the last report line.
faults() { sed -n 's/^first-paint-ms=.* page-faults=\([0-9]*\)$/\1/p' "$scratch/out" | tail -n 1; }
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { m = int((NR + 1) / 2); if (NR % 2) print v[m]; else print (v[m] + v[m + 1]) / 2 }'; }

# One start's instructions under callgrind, to the dumps at the reported paints:
# "<whole process> <main thread>".
counted() {
  local mode=$1 reports=$2 limit=$3
  shift 3
  local out=$scratch/cg
  rm -rf "$out"
  mkdir -p "$out"
  start "$mode" valgrind --tool=callgrind --separate-threads=yes --callgrind-out-file="$out/cg.%p" "$@"
  if ! await_report "$limit" 1; then
    echo "launch_counts: no first paint from $*" >&2
    return 1
  fi
  [ "$mode" = main ] && sign_in
  if ! await_report "$limit" "$reports"; then
    echo "launch_counts: no main view's paint from $*" >&2
    return 1
  fi
  finish "$limit"
  [ -z "${LUMIQ_CALLGRIND_KEEP:-}" ] || { mkdir -p "$LUMIQ_CALLGRIND_KEEP/$(basename "$1")-$mode"; cp "$out"/cg.* "$LUMIQ_CALLGRIND_KEEP/$(basename "$1")-$mode"; }
  local pid
  pid=$(ls "$out" | sed -n 's/^cg\.\([0-9]*\)[.-].*/\1/p' | sort -n | head -n 1)
  # The main thread's counts are its dumps at the reported paints ("first-paint"; a dump is
  # the calling thread's alone), those after the last one (the exit) left out. The other
  # threads are counted to the end of the process, which ends at the last reported paint.
  local f total=0 main=0 ir
  for f in "$out/cg.$pid".*-01 "$out/cg.$pid"-*; do
    [ -e "$f" ] || continue
    case "$f" in
      *.[0-9]*-01) grep -q '^desc: Trigger: Client Request: first-paint$' "$f" || continue ;;
      "$out/cg.$pid-01") continue ;;
    esac
    ir=$(sed -n 's/^totals: \([0-9]*\).*/\1/p' "$f" | head -n 1)
    [ -n "$ir" ] || continue
    total=$((total + ir))
    case "$f" in *-01) main=$((main + ir)) ;; esac
  done
  echo "$total $main"
}

echo "display $display (Xvfb 1280x800x24), load $(cut -d' ' -f1-3 /proc/loadavg)"

# Page faults to the first window's paint, medians without valgrind.
for who in floor program; do
  p=$floor
  [ "$who" = program ] && p=$program
  values=()
  for i in $(seq 0 "$runs"); do
    start 1 "$p"
    finish 20
    v=$(faults)
    [ -n "$v" ] || { echo "launch_counts: no first paint from $p"; exit 1; }
    [ "$i" -gt 0 ] && values+=("$v")
  done
  eval "${who}_faults=$(median "${values[@]}")"
done

read -r f_all f_main <<<"$(counted 1 1 300 "$floor")"
read -r p_all p_main <<<"$(counted 1 1 300 "$program")"
awk -v pa="$p_all" -v pm="$p_main" -v fa="$f_all" -v fm="$f_main" -v pf="$program_faults" -v ff="$floor_faults" 'BEGIN {
  printf "first window, instructions to the first paint: lumiq %.1f M (main thread %.1f M), floor %.1f M (main thread %.1f M): %.3fx (main thread %.3fx)\n", pa / 1e6, pm / 1e6, fa / 1e6, fm / 1e6, pa / fa, pm / fm
  printf "first window, page faults to the first paint (medians): lumiq %d, floor %d: %.2fx\n", pf, ff, pf / ff }'

# The disk syncs before each paint: "<before the first paint> <before the main view's paint>"
# ("-" where the start did not get there).
syncs() {
  local mode=$1 out=$scratch/strace
  rm -f "$out"
  start "$mode" strace -f -qq -o "$out" -e trace=fsync,fdatasync,syncfs,sync_file_range,msync,write \
    -e signal=none "$program"
  await_report 60 1 || { echo "- -"; return; }
  if [ "$mode" = main ]; then
    sign_in
    await_report 60 2 || { finish 20; echo "- -"; return; }
  fi
  finish 20
  awk -v mode="$mode" '
    /write\(1, "first-paint-ms=/ { paints++; if (paints == 1) first = syncs; else if (paints == 2) main = syncs; next }
    / (fsync|fdatasync|syncfs|sync_file_range|msync)\(/ { syncs++ }
    END { if (paints < 1) print "- -"; else print first + 0, (mode == "main" && paints >= 2) ? main + 0 : "-" }' "$out"
}
if command -v strace >/dev/null; then
  read -r s_first _ <<<"$(syncs 1)"
  read -r _ s_main <<<"$(syncs main)"
  echo "disk syncs before the first window's paint: $s_first; before the main view's, signed in through the screen: $s_main"
else
  echo "disk syncs: strace is not installed; skipped"
fi

# The launch to the main view, signed in through the screen.
read -r m_all m_main <<<"$(counted main 2 600 "$program")"
values=()
for i in $(seq 1 "$runs"); do
  start main "$program"
  await_report 20 1 || { echo "launch_counts: no first paint from $program"; exit 1; }
  sign_in
  await_report 20 2 || { echo "launch_counts: no main view's paint from $program"; exit 1; }
  finish 20
  values+=("$(faults)")
done
awk -v a="$m_all" -v m="$m_main" -v f="$(median "${values[@]}")" 'BEGIN {
  printf "launch to the main view, signed in through the screen: main thread %.1f M, whole process %.1f M; page faults %d (median)\n", m / 1e6, a / 1e6, f }'
