#!/usr/bin/env bash
# A run ends through the engine's normal termination when it is sent SIGINT (Ctrl+C) or
# SIGTERM: the executable starts headless in a fresh scratch folder made from DATA_DIR, the
# signal is sent once it has logged "Engine Inited", and it must exit 0 after "Engine Term
# started" and "Engine Terminated". With "modifiers" it starts with a 320 x 240 window instead
# (under an X display: xvfb-run), where Dear ImGui's SDL binding takes the key events too, and
# before the signal xdotool holds Shift and Alt and presses Enter (the full-screen toggle): the
# renderer must log that it goes full screen, then the keys are released. Every wait is a
# bounded poll.
# Usage: SignalExeTest.sh <exe> <data dir> <scratch dir> <INT|TERM> [modifiers]
set -uo pipefail
exe="$1" data="$2" work="$3" signal="$4" mode="${5:-}"
source "$(dirname "$0")/../ExeTestSupport.sh" || exit 1

rm -rf "$work" && mkdir -p "$work" && cp -r "$data"/. "$work"/ || exit 1
cd "$work" || exit 1

if [ "$mode" = "modifiers" ]; then
  arguments=(headless=false renderer=OpenGL linuxDisplayServer=x11 forcedInitialScreenWidth=320 forcedInitialScreenHeight=240)
else
  arguments=(headless=true)
fi

# Job control gives the background program default signal dispositions (a non-interactive
# shell would start it with SIGINT ignored).
set -m
"$exe" "${arguments[@]}" onlyLuaConsoleLogs=false > out.txt 2>&1 &
pid=$!

poll grep -q "Engine Inited" out.txt || fail "no 'Engine Inited' while the engine ran (30 s at most)"

if [ "$mode" = "modifiers" ]; then
  poll find_window || fail "no window of the engine's process"
  xdotool windowfocus --sync "$window" || fail "xdotool could not focus the window"
  xdotool keydown shift keydown alt key Return || fail "xdotool could not press the keys"
  poll grep -q "SetFullScreen 1" out.txt || fail "Alt+Enter with Shift held did not switch to full screen"
  # The releases reach the engine before the quit event the signal becomes.
  xdotool keyup alt keyup shift || fail "xdotool could not release the keys"
fi

stop_with_signal "$signal"

started=$(grep -n "Engine Term started" out.txt | head -n 1 | cut -d: -f1)
ended=$(grep -n "Engine Terminated" out.txt | head -n 1 | cut -d: -f1)
[ -n "$started" ] || fail "no 'Engine Term started' after SIG$signal"
[ -n "$ended" ] || fail "no 'Engine Terminated' after SIG$signal"
[ "$started" -lt "$ended" ] || fail "'Engine Terminated' before 'Engine Term started'"
echo "SIG$signal${mode:+ ($mode)}: clean termination, exit 0"
