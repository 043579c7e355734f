#!/usr/bin/env bash
# The editor of VarnholtEngineExe in a 1280 x 720 window (under an X display: xvfb-run), driven
# by xdotool like a user: on a level holding a cube it starts in edit mode ("Varnholt Editor - "
# in the window title), a click in the middle of the game view, W and Ctrl+Z are taken, F4
# switches to play mode (" Engine") and F4 again back (" Editor"), and Ctrl+C (SIGINT) ends the
# run with exit code 0. Every wait is a bounded poll.
# Usage: EditorExeTest.sh <exe> <engineRoot> <tools dir> <scratch dir>
set -uo pipefail
exe="$1" root="$2" tools="$3" work="$4"
source "$(dirname "$0")/../ExeTestSupport.sh" || exit 1

rm -rf "$work" && mkdir -p "$work/game/levels" || exit 1
cd "$work" || exit 1
cat > config.yaml <<CONFIG
headless: false
onlyLuaConsoleLogs: false
enableSettingsSave: false
saveImguiSettings: false
engineRootFolder: "$root"
toolsDir: "$tools"
assetConvertionEnabled: true
mountAssets: ["$root/assets", game]
mountLibraries: [library]
CONFIG
cat > game/levels/cube.asset <<LEVEL
Scene\$1:
  gameObjects: [\$2]
GameObject\$2:
  tag: cube
  components: [\$3, \$4]
Transform\$3:
  pos: [0, 0, 5]
MeshRenderer\$4:
  mesh: engine/meshes/cube.gltf\$cube
  material: engine/materials/default.asset\$Material
LEVEL

set -m
"$exe" scene=levels/cube.asset renderer=OpenGL linuxDisplayServer=x11 forcedInitialScreenWidth=1280 \
  forcedInitialScreenHeight=720 > out.txt 2>&1 &
pid=$!

poll grep -q "Engine Inited" out.txt || fail "no 'Engine Inited' while the engine ran (30 s at most)"
poll find_window || fail "no window of the engine's process"
title_is() { xdotool getwindowname "$window" 2>/dev/null | grep -q "^Varnholt $1 - levels/cube.asset"; }
poll title_is Editor || fail "the title does not read 'Varnholt Editor - levels/cube.asset': $(xdotool getwindowname "$window")"
xdotool windowfocus --sync "$window" || fail "xdotool could not focus the window"

# The user's first steps: pick the cube in the game view, the translate tool, an undo.
xdotool mousemove --window "$window" --sync 532 304 click 1 || fail "xdotool could not click"
xdotool key --window "$window" w || fail "xdotool could not press W"
xdotool keydown ctrl && sleep 0.2 && xdotool key z && sleep 0.2 && xdotool keyup ctrl || fail "xdotool could not press Ctrl+Z"

xdotool key --window "$window" F4 || fail "xdotool could not press F4"
poll title_is Engine || fail "F4 did not switch the title to 'Varnholt Engine': $(xdotool getwindowname "$window")"
xdotool key --window "$window" F4 || fail "xdotool could not press F4"
poll title_is Editor || fail "F4 again did not switch the title back: $(xdotool getwindowname "$window")"

stop_with_signal INT
echo "editor: title 'Editor', F4 'Engine', F4 'Editor' again; exit 0"
