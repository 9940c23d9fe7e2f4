#!/usr/bin/env bash
# scripts/with-xvfb.sh: hands on the command's status, gives it a display that
# answers, leaves nothing running, and fails plainly when Xvfb cannot start.
set -u
script=$1
fail() { echo "FAIL: $*" >&2; exit 1; }

"$script" sh -c 'exit 3'
[ "$?" -eq 3 ] || fail "the command's exit status 3 was not passed on"

pid_file=$(mktemp)
trap 'rm -f "$pid_file"' EXIT
"$script" sh -c 'xdpyinfo >/dev/null && pgrep -n -x Xvfb -P "$PPID" >"$0"' "$pid_file" \
  || fail "the command got no display that answers"
xvfb=$(cat "$pid_file")
[ -n "$xvfb" ] || fail "no Xvfb child seen"
! kill -0 "$xvfb" 2>/dev/null || fail "Xvfb $xvfb still runs after the command"

fake=$(mktemp -d)
trap 'rm -f "$pid_file"; rm -rf "$fake"' EXIT
printf '#!/bin/sh\necho "fatal: server broken" >&2\nexit 1\n' >"$fake/Xvfb"
chmod +x "$fake/Xvfb"
out=$(PATH="$fake:$PATH" "$script" sh -c 'echo ran' 2>&1)
status=$?
[ "$status" -ne 0 ] || fail "a dead Xvfb was not reported"
case $out in *ran*) fail "the command ran without a display" ;; esac
case $out in *"server broken"*) ;; *) fail "Xvfb's own output is missing: $out" ;; esac
echo ok
