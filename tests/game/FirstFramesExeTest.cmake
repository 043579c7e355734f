# The game as a new user first sees it: scripts/run.sh started under Xvfb from a scratch copy of
# the repository root (its config.yaml and settings.yaml copied, the engine's and the game's
# assets and the build under test linked in, scripts/build.sh a stand-in, no library yet), in a
# 1280 x 720 window with the editor's default layout, "--make_screenshot" after 120 frames. The
# run must exit 0 after loading "levels/duskwarren.asset" without a failure line, and the picture
# inside the "GameView" window (x 100-966, y 48-560) must show the level's ground in its albedo
# (brown, red over green over blue) all around, the player at the centre (dark pixels the ground
# never has) and the HUD's ammunition display in its yellow in the top right corner: two glyphs,
# the start gun's "30". The picture is kept as first-frames.png in the scratch folder.
# Called by CTest:
#   cmake -DEXE=<exe> -DXVFB_RUN=<xvfb-run> -DSOURCE_DIR=<repository> -DBUILD_DIR=<build under test>
#         -DWORK_DIR=<scratch> -P FirstFramesExeTest.cmake

include("${CMAKE_CURRENT_LIST_DIR}/../ExeTestSupport.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/FirstFramesCheck.cmake")

qx_require_defined(EXE XVFB_RUN SOURCE_DIR BUILD_DIR WORK_DIR)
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
