# Sourced by the start-up benches: starts a virtual X server on a display nobody uses and sets
# `display` (":N") and `xvfb_pid`, or leaves `display` empty when none could be started.
# LUMIQ_BENCH_DISPLAY (":N") asks for that display number. The caller stops `xvfb_pid`
# (`stop_pid`).
start_xvfb() {
  display=
  xvfb_pid=
  local candidates n
  if [ -n "${LUMIQ_BENCH_DISPLAY:-}" ]; then
    candidates=${LUMIQ_BENCH_DISPLAY#:}
  else
    candidates=$(seq $((200 + $$ % 300)) 7 $((200 + $$ % 300 + 140)))
  fi
  # Xvfb exits when another server took the display meanwhile.
  for n in $candidates; do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 1000); do
      [ -S "/tmp/.X11-unix/X$n" ] && break
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.01
    done
    if [ -S "/tmp/.X11-unix/X$n" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
      display=":$n"
      return 0
    fi
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
  done
  return 1
}

# Ends a process the script started, if any, and waits for it.
stop_pid() {
  [ -n "${1:-}" ] || return 0
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
