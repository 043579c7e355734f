# The game as a new user first sees it: scripts/run.sh started under Xvfb from a scratch copy of
# the repository root (its config.yaml and settings.yaml copied, the engine's and the game's
# assets and the build under test linked in, scripts/build.sh a stand-in, no library yet), in a
# 1280 x 720 window with the editor's default layout, "--make_screenshot" after 120 frames. The
# run must exit 0 after loading "levels/duskwarren.asset" without a failure line, and the picture
# inside the "GameView" window (x 100-966, y 48-560) must show the level's ground in its albedo
# (brown, red over green over blue) all around, the player at the centre (dark pixels the ground
# never has) and the HUD's ammunition display in its yellow in the top right corner: two glyphs,
# the start gun's "30". The picture is kept as first-frames.png in the scratch folder.
# Then the game is played by xdotool in a second run with the input recording on
# (FirstFramesPlay.sh): W held for one second of fixed updates must be recorded as "MoveY" 1 in
# 60 frames in a row and carry the player 3 m or more towards +z, the left button held for one
# second must lower the HUD's text by 3 shots or more to below 30 (the Lua console's prints of
# the player's z and the text, before and after) and change its glyphs in the window's picture
# (after-shooting.png), and closing the window must end the run with exit code 0.
# Called by CTest:
#   cmake -DEXE=<exe> -DXVFB_RUN=<xvfb-run> -DXWINDOW=<qx_xwindow> -DSOURCE_DIR=<repository>
#         -DBUILD_DIR=<build under test> -DWORK_DIR=<scratch> -P FirstFramesExeTest.cmake

include("${CMAKE_CURRENT_LIST_DIR}/../ExeTestSupport.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/FirstFramesCheck.cmake")

qx_require_defined(EXE XVFB_RUN XWINDOW SOURCE_DIR BUILD_DIR WORK_DIR)
qx_fresh_repository_root()

set(width 1280)
set(height 720)
execute_process(
  COMMAND "${XVFB_RUN}" -a -s "-screen 0 1280x720x24"
          bash scripts/run.sh linuxDisplayServer=x11 forcedInitialScreenWidth=${width} forcedInitialScreenHeight=${height}
          onlyLuaConsoleLogs=false --make_screenshot first-frames 120 --quit 125
  WORKING_DIRECTORY "${WORK_DIR}"
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors
  TIMEOUT 240)
set(output "${output}${errors}")
if(NOT result STREQUAL "0")
  message(FATAL_ERROR "scripts/run.sh exited with '${result}'\n${output}")
endif()
expect_in_order("${output}" "Using bgfx renderer 'OpenGL'" "Loading scene 'levels/duskwarren.asset'" "Engine Terminated")
foreach(line "Failed to load" "Unknown physics layer" "Unknown axis name" "Unknown button name"
             "Failed to find assets required by bulletSystem")
  expect_absent("${output}" "${line}")
endforeach()

qx_read_back_png(first-frames.png first-frames.dds ${width} ${height})

# The ground all around, the player at the centre, the HUD's "30" in the top right corner.
qx_expect_first_frames(first-frames.dds ${width} 120 940 110 540 460 610 220 360 505 561 255 310 890 962 55 100)

# The play, in the same scratch root (its library made by the first run).
execute_process(
  COMMAND "${XVFB_RUN}" -a -s "-screen 0 1280x720x24"
          bash "${CMAKE_CURRENT_LIST_DIR}/FirstFramesPlay.sh" "${XWINDOW}" linuxDisplayServer=x11
          forcedInitialScreenWidth=${width} forcedInitialScreenHeight=${height} onlyLuaConsoleLogs=false
          enableInputsRecording=true
  WORKING_DIRECTORY "${WORK_DIR}"
  RESULT_VARIABLE result
  OUTPUT_VARIABLE steps
  ERROR_VARIABLE errors
  TIMEOUT 300)
if(NOT result STREQUAL "0")
  message(FATAL_ERROR "The play failed ('${result}'):\n${steps}${errors}")
endif()
file(READ "${WORK_DIR}/out.txt" output)
expect_in_order("${output}" "Loading scene 'levels/duskwarren.asset'" "Engine Term started" "Engine Terminated")
# A recording run's first update leaves the snapshot's named tables empty (so a touch stick's
# live value cannot reach a frame its replay lacks): the game's first lookups of its axes and
# buttons are reported as unknown names there, and only there. The first run checks them.
foreach(line "Failed to load" "Unknown physics layer" "Failed to find assets required by bulletSystem")
  expect_absent("${output}" "${line}")
endforeach()
foreach(name "axis name: MoveX" "axis name: MoveY" "button name: Shoot")
  string(REGEX MATCHALL "Unknown ${name}\n" unknown "${output}")
  list(LENGTH unknown count)
  if(count GREATER 1)
    message(FATAL_ERROR "'Unknown ${name}' logged ${count} times, beyond the recording's first update:\n${output}")
  endif()
endforeach()
message(STATUS "${steps}")

# The console's two prints: before W, and after W and the left button.
string(REGEX MATCHALL "\nplayer z (-?[0-9.e+-]+) ammo ([0-9]+)" prints "${output}")
list(LENGTH prints count)
if(NOT count EQUAL 2)
  message(FATAL_ERROR "Expected two prints of the player's z and the ammunition, found ${count}:\n${output}")
endif()
set(values "")
foreach(print IN LISTS prints)
  string(REGEX MATCH "player z (-?[0-9.e+-]+) ammo ([0-9]+)" print "${print}")
  list(APPEND values ${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
endforeach()
list(GET values 0 z_before)
list(GET values 1 ammo_before)
list(GET values 2 z_after)
list(GET values 3 ammo_after)
# CMake's math is integer: the z in centimetres.
foreach(which before after)
  string(REGEX MATCH "^(-?)([0-9]+)\\.?([0-9]?)([0-9]?)" parts "${z_${which}}")
  set(fraction "${CMAKE_MATCH_3}${CMAKE_MATCH_4}00")
  string(SUBSTRING "${fraction}" 0 2 fraction)
  math(EXPR cm_${which} "${CMAKE_MATCH_1}(${CMAKE_MATCH_2} * 100 + ${fraction})")
endforeach()
math(EXPR walked "${cm_after} - ${cm_before}")
if(walked LESS 300)
  message(FATAL_ERROR "W held for a second moved the player from z ${z_before} to ${z_after}, expected 3 m or more forward")
endif()
math(EXPR shots "${ammo_before} - ${ammo_after}")
if(NOT ammo_after LESS 30 OR shots LESS 3)
  message(FATAL_ERROR "The left button held for a second took the ammunition from ${ammo_before} to ${ammo_after}, "
                      "expected 3 shots or more and below 30")
endif()

# The recording: W held gives "MoveY" 1 (less the 1/65535 of the absent gamepad's centred stick)
# in one second of fixed updates in a row.
file(STRINGS "${WORK_DIR}/temp/inputs.yaml" moves REGEX "^    MoveY: ")
set(run 0)
set(longest 0)
foreach(move IN LISTS moves)
  if(move MATCHES "MoveY: (1|0\\.9999[0-9]*)$")
    math(EXPR run "${run} + 1")
    if(run GREATER longest)
      set(longest ${run})
    endif()
  else()
    set(run 0)
  endif()
endforeach()
if(longest LESS 60)
  message(FATAL_ERROR "The recording holds ${longest} frames in a row with \"MoveY\" 1, expected 60")
endif()

# The window after the shots: the HUD's glyphs are no longer those of "30".
qx_read_back_png(after-shooting.png after-shooting.dds ${width} ${height})
qx_expect_hud_changed(first-frames.dds after-shooting.dds ${width} 890 962 55 100)
message(STATUS "play: z ${z_before} to ${z_after}, ammunition ${ammo_before} to ${ammo_after}, ${longest} frames of \"MoveY\" 1")
