#!/usr/bin/env bash
# Modifier keys in a run with a window, where Dear ImGui's SDL binding takes the key events
# too: under an X display (xvfb-run), the executable opens a 320 x 240 window in a fresh
# scratch folder made from DATA_DIR; xdotool holds Shift and Alt and presses Enter (the
# full-screen toggle), the renderer must then log that it goes full screen, and after the keys
# are released SIGINT must end the run with exit code 0 after "Engine Term started" and "Engine Terminated".
# Every wait is a bounded poll.
# Usage: ModifierKeysExeTest.sh <exe> <data dir> <scratch dir>
set -uo pipefail
exe="$1" data="$2" work="$3"

rm -rf "$work" && mkdir -p "$work" && cp -r "$data"/. "$work"/ || exit 1
cd "$work" || exit 1

set -m
"$exe" headless=false renderer=OpenGL linuxDisplayServer=x11 onlyLuaConsoleLogs=false \
  forcedInitialScreenWidth=320 forcedInitialScreenHeight=240 > out.txt 2>&1 &
pid=$!

fail() {
  echo "FAIL: $*"
  echo "--- output ---"
  cat out.txt
  kill -9 "$pid" 2>/dev/null
  exit 1
}

# Polls the command given as arguments every 50 ms, up to 30 s, while the engine runs.
poll() {
  for _ in $(seq 600); do
    "$@" && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

poll grep -q "Engine Inited" out.txt || fail "no 'Engine Inited' while the engine ran"
window=""
find_window() { window=$(xdotool search --pid "$pid" 2>/dev/null | head -n 1); [ -n "$window" ]; }
poll find_window || fail "no window of the engine's process"
xdotool windowfocus --sync "$window" || fail "xdotool could not focus the window"

xdotool keydown shift keydown alt key Return || fail "xdotool could not press the keys"
poll grep -q "SetFullScreen 1" out.txt || fail "Alt+Enter with Shift held did not switch to full screen"
xdotool keyup alt keyup shift || fail "xdotool could not release the keys"

# The releases are taken before the quit event that SIGINT becomes.
kill -s INT "$pid"
for _ in $(seq 600); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
kill -0 "$pid" 2>/dev/null && fail "still running 30 s after SIGINT"
wait "$pid"
status=$?
[ "$status" -eq 0 ] || fail "exit status $status, expected 0"

started=$(grep -n "Engine Term started" out.txt | head -n 1 | cut -d: -f1)
ended=$(grep -n "Engine Terminated" out.txt | head -n 1 | cut -d: -f1)
[ -n "$started" ] || fail "no 'Engine Term started'"
[ -n "$ended" ] || fail "no 'Engine Terminated'"
[ "$started" -lt "$ended" ] || fail "'Engine Terminated' before 'Engine Term started'"
echo "Shift and Alt held, Alt+Enter, SIGINT: clean termination, exit 0"
