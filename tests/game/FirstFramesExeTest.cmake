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

# The ground: every point of a grid over the game view, away from its centre and the HUD's top
# rows, in the ground's brown (lit, its texture's flecks lighter).
set(points 0)
set(brown 0)
set(off "")
foreach(y RANGE 110 540 40)
  qx_dds_row(first-frames.dds ${width} 120 941 ${y} row)
  foreach(x RANGE 120 940 40)
    if(x GREATER 460 AND x LESS 610 AND y GREATER 220 AND y LESS 360)
      continue()
    endif()
    math(EXPR at "(${x} - 120) * 3")
    list(SUBLIST row ${at} 3 rgb)
    list(GET rgb 0 r)
    list(GET rgb 1 g)
    list(GET rgb 2 b)
    math(EXPR points "${points} + 1")
    math(EXPR red_over_blue "${r} - ${b}")
    if(r GREATER g AND g GREATER b AND r GREATER 30 AND r LESS 200 AND NOT red_over_blue LESS 20)
      math(EXPR brown "${brown} + 1")
    else()
      list(APPEND off "(${x}, ${y}): ${r} ${g} ${b}")
    endif()
  endforeach()
endforeach()
math(EXPR wanted "${points} * 9 / 10")
if(brown LESS wanted)
  message(FATAL_ERROR "${brown} of ${points} points of the game view show the ground's brown; off: ${off}")
endif()

# The player at the centre of the view: dark pixels, where the lit ground has none.
set(dark 0)
foreach(y RANGE 255 310)
  qx_dds_row(first-frames.dds ${width} 505 561 ${y} row)
  while(row)
    list(POP_FRONT row r g b)
    math(EXPR sum "${r} + ${g} + ${b}")
    if(sum LESS 45)
      math(EXPR dark "${dark} + 1")
    endif()
  endwhile()
endforeach()
if(dark LESS 40)
  message(FATAL_ERROR "${dark} dark pixels at the centre of the game view, expected the player (40 or more)")
endif()

# The ammunition display: yellow text in the top right corner of the view, in two glyphs (runs
# of columns holding yellow pixels).
set(x0 890)
set(x1 962)
set(columns "")
foreach(x RANGE ${x0} ${x1})
  list(APPEND columns 0)
endforeach()
set(yellow 0)
foreach(y RANGE 55 100)
  qx_dds_row(first-frames.dds ${width} ${x0} ${x1} ${y} row)
  set(x 0)
  while(row)
    list(POP_FRONT row r g b)
    math(EXPR red_over_blue "${r} - ${b}")
    if(r GREATER 200 AND g GREATER 170 AND b GREATER 90 AND b LESS 210 AND red_over_blue GREATER 50)
      math(EXPR yellow "${yellow} + 1")
      list(REMOVE_AT columns ${x})
      list(INSERT columns ${x} 1)
    endif()
    math(EXPR x "${x} + 1")
  endwhile()
endforeach()
set(runs 0)
set(previous 0)
foreach(column IN LISTS columns)
  if(column AND NOT previous)
    math(EXPR runs "${runs} + 1")
  endif()
  set(previous ${column})
endforeach()
if(yellow LESS 60 OR NOT runs EQUAL 2)
  message(FATAL_ERROR "The HUD's corner holds ${yellow} yellow pixels in ${runs} glyphs, expected the two of \"30\"")
endif()
message(STATUS "first frames: ground at ${brown} of ${points} points, ${dark} player pixels, ${yellow} HUD pixels in ${runs} glyphs")
