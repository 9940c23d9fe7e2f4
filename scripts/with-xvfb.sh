#!/usr/bin/env bash
# Runs a command with its own Xvfb display and a window manager on it, then
# tears both down. Exits with the command's status.
#   scripts/with-xvfb.sh COMMAND [ARGS...]
set -euo pipefail

if [ "$#" -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGS...]" >&2
  exit 2
fi

xvfb_pid=""
wm_pid=""
xvfb_log=$(mktemp "${TMPDIR:-/tmp}/with-xvfb.XXXXXX")
cleanup() {
  # Only what this script started; a process that is already gone is fine.
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  # Xvfb removes its lock and socket on the way out; the next run may want them.
  wait 2>/dev/null || true
  rm -f "$xvfb_log"
}
trap cleanup EXIT

display_answers() {
  DISPLAY="$1" xdpyinfo >/dev/null 2>&1
}

# Another run may take the same number between our check and Xvfb's start;
# Xvfb then dies at once and the next number is tried.
started=""
for n in $(seq 90 140); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$xvfb_log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 100); do
    if display_answers ":$n"; then
      started=":$n"
      break
    fi
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$started" ] && break
  if kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "with-xvfb: Xvfb on :$n did not answer within 10 s:" >&2
    cat "$xvfb_log" >&2
    exit 1
  fi
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
  last_failure=$(cat "$xvfb_log")
done

if [ -z "$started" ]; then
  echo "with-xvfb: no display could be started on :90 to :140" >&2
  [ -n "${last_failure:-}" ] && echo "last Xvfb output: $last_failure" >&2
  exit 1
fi

DISPLAY=$started openbox >/dev/null 2>&1 &
wm_pid=$!
export DISPLAY=$started

set +e
"$@"
status=$?
set -e
exit "$status"
