# Runs VarnholtEngineExe with a 320 x 240 window under Xvfb on a level whose environment has the
# sky colour sRGB (0.5, 0.25, 1) and post-processing off, with "--make_screenshot", in a fresh
# scratch working folder made from tests/data/screenshot that mounts the engine's assets, with
# the editor hidden.
# Called by CTest:
#   cmake -DEXE=<exe> -DXVFB_RUN=<xvfb-run> -DDATA_DIR=<tests/data/screenshot> -DENGINE_ROOT=<engineRoot>
#         -DTOOLS_DIR=<tools> -DWORK_DIR=<scratch> -DCASE=<case> -P ScreenshotExeTest.cmake
# Cases: shot (a delay of 2 frames), no-delay (one argument only: nothing), letters (the delay
# "abc" counts as 0), editor (a 1280 x 720 window with the editor shown: the sky inside the
# tiled "GameView" window, ImGui's background around it).

include("${CMAKE_CURRENT_LIST_DIR}/../ExeTestSupport.cmake")

qx_require_defined(EXE XVFB_RUN DATA_DIR ENGINE_ROOT TOOLS_DIR WORK_DIR CASE)
qx_fresh_work_dir()
file(WRITE "${WORK_DIR}/config.yaml"
     "headless: false\nonlyLuaConsoleLogs: false\nenableSettingsSave: false\n"
     "engineRootFolder: \"${ENGINE_ROOT}\"\ntoolsDir: \"${TOOLS_DIR}\"\nassetConvertionEnabled: true\n"
     "mountAssets: [\"${ENGINE_ROOT}/assets\", scenes]\nmountLibraries: [library]\ngodMode: true\n")
# The editor's ground grid off (bit 3 of the default 26): the shots look at the sky alone.
file(WRITE "${WORK_DIR}/settings.yaml" "debugDrawFlags: 18\n")
set(width 320)
set(height 240)
if(CASE STREQUAL "editor")
  set(width 1280)
  set(height 720)
else()
  # The bare game over the whole window: the editor is hidden through its debug variable.
  file(WRITE "${WORK_DIR}/dbgvars.yaml" "dbg_hideEditorInPlayMode: true\n")
endif()

# Runs the level in the window (width x height) for six frames with the command's arguments.
function(run_window)
  execute_process(
    COMMAND "${XVFB_RUN}" -a -s "-screen 0 1280x720x24"
            "${EXE}" scene=levels/sky.asset linuxDisplayServer=x11 forcedInitialScreenWidth=${width} forcedInitialScreenHeight=${height}
            ${ARGN} --quit 6
    WORKING_DIRECTORY "${WORK_DIR}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    TIMEOUT 120)
  if(NOT result STREQUAL "0")
    message(FATAL_ERROR "VarnholtEngineExe ${ARGN} exited with '${result}'\n${output}\n${errors}")
  endif()
  expect_in_order("${output}${errors}" "Using bgfx renderer 'OpenGL'" "Loading scene 'levels/sky.asset'" "Engine Terminated")
  expect_absent("${output}${errors}" "Failed to load scene")
endfunction()

# Reads shot.png (width x height) back into shot.dds.
function(read_back_shot)
  qx_read_back_png(shot.png shot.dds ${width} ${height})
endfunction()

# Sets out_var to TRUE when pixel (x, y) of shot.dds is the sky colour in linear, (55, 13, 255)
# as bytes, within 1; else to the pixel's bytes.
function(pixel_is_sky x y out_var)
  math(EXPR offset "148 + (${y} * ${width} + ${x}) * 4")
  file(READ "${WORK_DIR}/shot.dds" hex OFFSET ${offset} LIMIT 3 HEX)
  set(expected 55 13 255)
  set(sky TRUE)
  set(bytes "")
  foreach(channel 0 1 2)
    math(EXPR at "${channel} * 2")
    string(SUBSTRING "${hex}" ${at} 2 byte)
    math(EXPR value "0x${byte}")
    list(APPEND bytes ${value})
    list(GET expected ${channel} want)
    math(EXPR difference "${value} - ${want}")
    if(difference GREATER 1 OR difference LESS -1)
      set(sky FALSE)
    endif()
  endforeach()
  if(sky)
    set(${out_var} TRUE PARENT_SCOPE)
  else()
    set(${out_var} "${bytes}" PARENT_SCOPE)
  endif()
endfunction()

# Fails unless each point ("x;y") of shot.dds shows the sky (want_sky TRUE) or does not (FALSE).
function(expect_points want_sky)
  foreach(point ${ARGN})
    string(REPLACE "," ";" point "${point}")
    list(GET point 0 x)
    list(GET point 1 y)
    pixel_is_sky(${x} ${y} sky)
    if(want_sky AND NOT sky STREQUAL "TRUE")
      message(FATAL_ERROR "shot.png pixel (${x}, ${y}) is ${sky}, expected 55 13 255 (the sky colour in linear)")
    elseif(NOT want_sky AND sky STREQUAL "TRUE")
      message(FATAL_ERROR "shot.png pixel (${x}, ${y}) shows the sky, expected none")
    endif()
  endforeach()
endfunction()

# Fails unless shot.png is a picture of the sky colour in its corners and centre.
function(expect_sky_shot)
  read_back_shot()
  math(EXPR right "${width} - 1")
  math(EXPR bottom "${height} - 1")
  math(EXPR centre_x "${width} / 2")
  math(EXPR centre_y "${height} / 2")
  expect_points(TRUE "0,0" "${right},0" "0,${bottom}" "${right},${bottom}" "${centre_x},${centre_y}")
endfunction()

# Fails unless the sky fills the middle of the "GameView" window of the default layout
# (x 100-966, y below the menu bar to 560 in a 1280 x 720 window) and the areas of the asset
# browser (left) and the outliner and inspector (right), where no window is open, show
# ImGui's background.
function(expect_editor_shot)
  read_back_shot()
  expect_points(TRUE "533,300" "200,200" "880,500")
  expect_points(FALSE "40,400" "1200,400" "1000,650" "40,700")
endfunction()

if(CASE STREQUAL "shot")
  run_window(--make_screenshot shot 2)
  expect_sky_shot()
elseif(CASE STREQUAL "no-delay")
  run_window(--make_screenshot shot)
  file(GLOB written "${WORK_DIR}/*.png")
  if(written)
    message(FATAL_ERROR "make_screenshot with one argument wrote ${written}")
  endif()
elseif(CASE STREQUAL "letters")
  run_window(--make_screenshot shot abc)
  expect_sky_shot()
elseif(CASE STREQUAL "editor")
  run_window(--make_screenshot shot 2)
  expect_editor_shot()
else()
  message(FATAL_ERROR "unknown case '${CASE}'")
endif()
