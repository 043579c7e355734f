#!/usr/bin/env bash
# The shipped game played by xdotool like a new user (under an X display: xvfb-run), in the
# scratch repository root made by FirstFramesExeTest.cmake, which checks what this leaves
# behind. scripts/run.sh starts with the given arguments (the input recording on). Once the
# level runs, the Lua console (the "Command" field at the foot of the editor's "Logs" window)
# gets a line that defines q(), which prints "player z <z> ammo <the HUD's ammunition text>",
# and calls it. Then W is held over one second of fixed updates (60 recorded frames with
# "MoveY" 1), the left button over another (60 frames with "Shoot" held) with the mouse ahead of
# the player, the window is captured into "after-shooting.png", q() prints again, and the
# window is asked to close as a window manager's close button does (qx_xwindow close): the run
# must then end with exit code 0. Every wait is a bounded poll; the holds last as many fixed
# updates as a second has, however slowly the machine draws. The program's output is in
# out.txt; a failed step leaves the window's picture in failed-step.png.
# Usage (in the scratch root): FirstFramesPlay.sh <qx_xwindow> <run.sh arguments...>
set -uo pipefail
xwindow="$1"
shift
source "$(dirname "$0")/../ExeTestSupport.sh" || exit 1

# Where the editor's default layout in a 1280 x 720 window puts the console's field, and a point
# of the game view 140 pixels ahead of the player at its centre.
console_x=390 console_y=700
ahead_x=532 ahead_y=150
# The game's fixed updates in one second.
second=60
recording=temp/inputs.yaml

# What the window showed when a step failed.
on_fail() {
  "$xwindow" capture "$pid" failed-step.png && echo "The window at the failure: failed-step.png"
}

rm -f "$recording"
set -m
bash scripts/run.sh "$@" > out.txt 2>&1 &
pid=$!

# The first start converts the engine's and the game's sources into the scratch library.
poll_up_to 180 find_window || fail "no window of the game's process (180 s at most)"
xdotool windowfocus --sync "$window" || fail "xdotool could not focus the window"

# Sets count to the number of recorded frames holding the pattern (grep -E, one line a frame).
count=0
count_frames() {
  count=$(grep -cE "$1" "$recording" 2>/dev/null)
  count=${count:-0}
}
# True once at least $2 frames of the recording hold the pattern $1.
frames_at_least() {
  count_frames "$1"
  [ "$count" -ge "$2" ]
}
# True once out.txt holds $1 lines printed by q().
printed() {
  [ "$(grep -cE 'player z -?[0-9]' out.txt)" -ge "$1" ]
}
# Presses the key $1 (keyboard slot $2, its SDL scancode) until the recording shows it held:
# Dear ImGui reads keys once a frame, and a press and release between two frames would be lost.
tap() {
  local held="^    - $2\$"
  count_frames "$held"
  local wanted=$((count + 1))
  xdotool keydown "$1" || fail "xdotool could not press $1"
  poll frames_at_least "$held" "$wanted" || { xdotool keyup "$1"; fail "$1 held does not reach the recording"; }
  xdotool keyup "$1" || fail "xdotool could not release $1"
}
# Clicks the point x y of the window.
click_at() {
  xdotool mousemove --window "$window" --sync "$1" "$2" click 1 || fail "xdotool could not click at $1 $2"
}
# Holds the input ($1: the xdotool verbs down and up, e.g. "keydown w" "keyup w") until the
# recording holds one second more of frames matching $3.
hold() {
  count_frames "$3"
  local wanted=$((count + second))
  xdotool $1 || fail "xdotool could not $1"
  poll frames_at_least "$3" "$wanted" || { xdotool $2; fail "the recording holds $count of $wanted frames matching '$3'"; }
  xdotool $2 || fail "xdotool could not $2"
}

# The steps begin soon after the level runs: its first wave kills a player who stands still
# some 20 s into the level, sooner when he walks towards it. A click reaches Dear ImGui's windows
# once a frame has laid them out, and a frame runs at most 100 fixed updates: after 240 the
# level has drawn three frames at least.
poll_up_to 180 frames_at_least '^- ' 240 || fail "the level does not record 240 fixed updates (180 s at most)"
click_at "$console_x" "$console_y"
xdotool type --delay 1 's = SceneManager:GetCurrentScene() t = s:FindGameObjectByTag("Player"):GetComponent("Transform") u = s:FindGameObjectByTag("PlayerBulletsUIText"):GetComponent("UIText") function q() print("player z " .. t:GetPosition().z .. " ammo " .. u.text) end q()' ||
  fail "xdotool could not type the line that defines q()"
tap Return 40
poll printed 1 || fail "the console did not print the player's z and the ammunition"

# W, then the left button with the mouse ahead. W alone reads 1 less the 1/65535 of the absent
# gamepad's centred stick.
xdotool mousemove --window "$window" --sync "$ahead_x" "$ahead_y" || fail "xdotool could not move the mouse"
hold "keydown w" "keyup w" "MoveY: (1|0\\.9999[0-9]*)\$"
hold "mousedown 1" "mouseup 1" "Shoot: \\[true"
"$xwindow" capture "$pid" after-shooting.png || fail "the window could not be captured"
# The console's field holds the W's typed meanwhile: Ctrl+A selects them, q() replaces them.
click_at "$console_x" "$console_y"
xdotool keydown ctrl || fail "xdotool could not press Ctrl"
tap a 4
xdotool keyup ctrl || fail "xdotool could not release Ctrl"
xdotool type --delay 1 'q()' || fail "xdotool could not type 'q()'"
tap Return 40
poll printed 2 || fail "the console did not print the player's z and the ammunition a second time"
count_frames '^- '
echo "the level ran $count fixed updates"
"$xwindow" close "$pid" || fail "the window could not be asked to close"
expect_clean_exit "the window was closed"
echo "played: W held, the left button held, the window closed; exit 0"
