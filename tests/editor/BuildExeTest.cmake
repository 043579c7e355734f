# "make_data" run by VarnholtEngineExe in a scratch copy of tests/data/build (its pictures and
# sound copied in, the engine's assets and the build's tools mounted), and the build it makes
# played on its own.
# Called by CTest:
#   cmake -DEXE=<exe> -DSOURCE_DIR=<repository> -DENGINE_ROOT=<engineRoot> -DTOOLS_DIR=<tools>
#         -DWORK_DIR=<scratch> -DCASE=<case> [-DXVFB_RUN=<xvfb-run>] -P BuildExeTest.cmake
# Cases:
#   make-data  "--make_data" builds GameBuilds/test from the default settings and exits 0;
#   unknown    "--make_data nosuch" finds no settings: its line, exit code 255 and no build;
#   failing    "--make_data badname" names a build outside "GameBuilds": its line and 255;
#   play       the build, moved into a scratch folder with nothing beside it, is run under Xvfb
#              as "./Game ... --make_screenshot shot 10 --quit 20": it exits 0, its picture
#              matches the same command run on the sources within 1 per channel, it logs no
#              missing asset the source run does not, and it makes no "library" folder.

include("${CMAKE_CURRENT_LIST_DIR}/../ExeTestSupport.cmake")

qx_require_defined(EXE SOURCE_DIR ENGINE_ROOT TOOLS_DIR WORK_DIR CASE)
set(DATA_DIR "${SOURCE_DIR}/tests/data/build")
qx_fresh_work_dir()
set(textures "${WORK_DIR}/game/textures")
set(pictures "${SOURCE_DIR}/tests/data/texture")
file(COPY_FILE "${pictures}/strip.png" "${textures}/a.png")
file(COPY_FILE "${pictures}/alpha253.png" "${textures}/b.png")
file(COPY_FILE "${pictures}/wall_Normal.png" "${textures}/shared.png")
file(COPY_FILE "${pictures}/strip.png" "${textures}/unused.png")
file(MAKE_DIRECTORY "${WORK_DIR}/game/resources/sounds")
file(COPY_FILE "${SOURCE_DIR}/assets/sounds/bulletHitWall.wav" "${WORK_DIR}/game/resources/sounds/ping.wav")
file(APPEND "${WORK_DIR}/config.yaml"
     "mountAssets: [\"${ENGINE_ROOT}/assets\", game]\nmountLibraries: [library]\n"
     "engineRootFolder: \"${ENGINE_ROOT}\"\ntoolsDir: \"${TOOLS_DIR}\"\nassetConvertionEnabled: true\n")
if(CASE STREQUAL "make-data")
  run_engine(output --make_data --quit)
  expect_in_order("${output}" "Starting to make build" "Build completed" "Output dir: GameBuilds/test" "Engine Terminated")
  foreach(file Game config.yaml settings.yaml shared.zip)
    if(NOT EXISTS "${WORK_DIR}/GameBuilds/test/${file}")
      message(FATAL_ERROR "GameBuilds/test/${file} was not made")
    endif()
  endforeach()
  file(GLOB leftovers "${WORK_DIR}/GameBuilds/.*")
  if(leftovers)
    message(FATAL_ERROR "A build left ${leftovers}")
  endif()
elseif(CASE STREQUAL "unknown")
  run_engine_expecting(255 output --make_data nosuch --quit)
  expect_present("${output}" "Failed to find build settings at path editor_only/buildSettings/nosuch.asset")
  expect_absent("${output}" "Starting to make build")
elseif(CASE STREQUAL "failing")
  run_engine_expecting(255 output --make_data badname --quit)
  expect_present("${output}" "the build name '../outside' is not one folder name")
  expect_absent("${output}" "Build completed")
  if(EXISTS "${WORK_DIR}/outside" OR EXISTS "${WORK_DIR}/GameBuilds/test")
    message(FATAL_ERROR "A refused build wrote something")
  endif()
elseif(CASE STREQUAL "play")
  qx_require_defined(XVFB_RUN)
  run_engine(output --make_data --quit)
  set(width 120)
  set(height 90)
  # The same command in the sources and in the build: the game over the whole window.
  # god mode reads dbgvars.yaml, which hides the editor.
  set(command linuxDisplayServer=x11 headless=false onlyLuaConsoleLogs=false godMode=true forcedInitialScreenWidth=${width}
              forcedInitialScreenHeight=${height} scene=levels/a.asset --make_screenshot shot 10 --quit 20)
  file(WRITE "${WORK_DIR}/dbgvars.yaml" "dbg_hideEditorInPlayMode: true\n")
  execute_process(COMMAND "${XVFB_RUN}" -a -s "-screen 0 1280x720x24" "${EXE}" ${command}
                  WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE result OUTPUT_VARIABLE source_log ERROR_VARIABLE errors TIMEOUT 120)
  set(source_log "${source_log}${errors}")
  if(NOT result STREQUAL "0")
    message(FATAL_ERROR "The source run exited with '${result}'\n${source_log}")
  endif()

  # The build alone: moved out of the working folder, the sources' library out of its reach.
  set(run_dir "${WORK_DIR}-run")
  file(REMOVE_RECURSE "${run_dir}")
  file(MAKE_DIRECTORY "${run_dir}")
  file(RENAME "${WORK_DIR}/GameBuilds/test" "${run_dir}/test")
  file(WRITE "${run_dir}/test/dbgvars.yaml" "dbg_hideEditorInPlayMode: true\n")
  execute_process(COMMAND "${XVFB_RUN}" -a -s "-screen 0 1280x720x24" ./Game ${command}
                  WORKING_DIRECTORY "${run_dir}/test" RESULT_VARIABLE result OUTPUT_VARIABLE build_log ERROR_VARIABLE errors TIMEOUT 120)
  set(build_log "${build_log}${errors}")
  if(NOT result STREQUAL "0")
    message(FATAL_ERROR "The built game exited with '${result}'\n${build_log}")
  endif()
  expect_in_order("${build_log}" "Loading scene 'levels/a.asset'" "Engine Terminated")
  if(EXISTS "${run_dir}/test/library")
    message(FATAL_ERROR "The built game made a 'library' folder")
  endif()
  expect_no_failure_beyond_source("${build_log}" "${source_log}")

  # Both pictures, read back by the executable in the sources' folder, within 1 per channel.
  file(COPY_FILE "${run_dir}/test/shot.png" "${WORK_DIR}/built-shot.png")
  qx_read_back_png(shot.png shot.dds ${width} ${height})
  qx_read_back_png(built-shot.png built-shot.dds ${width} ${height})
  file(READ "${WORK_DIR}/shot.dds" source_hex OFFSET 148 HEX)
  file(READ "${WORK_DIR}/built-shot.dds" build_hex OFFSET 148 HEX)
  set(differing 0)
  if(NOT source_hex STREQUAL build_hex)
    string(LENGTH "${source_hex}" length)
    math(EXPR last "${length} - 2")
    foreach(at RANGE 0 ${last} 2)
      string(SUBSTRING "${source_hex}" ${at} 2 a)
      string(SUBSTRING "${build_hex}" ${at} 2 b)
      if(NOT a STREQUAL b)
        math(EXPR difference "0x${a} - 0x${b}")
        if(difference GREATER 1 OR difference LESS -1)
          math(EXPR differing "${differing} + 1")
        endif()
      endif()
    endforeach()
  endif()
  if(NOT differing EQUAL 0)
    message(FATAL_ERROR "${differing} bytes of the built game's picture differ from the source run's by more than 1")
  endif()
else()
  message(FATAL_ERROR "unknown case '${CASE}'")
endif()
