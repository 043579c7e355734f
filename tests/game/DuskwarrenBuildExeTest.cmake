# The shipped game's build made from the command line and played from its folder alone, under
# Xvfb. In a scratch copy of the repository's content (assets/, engineRoot/assets, the build's
# copied font folder, config.yaml and settings.yaml), "make_data" runs headless three times: the
# default settings cold, again with the library current (it must convert no shader or texture), and the
# folder form ("make_data folder"). The same play command then runs on the sources; the two
# builds are moved into a fresh folder, the sources deleted, and each build runs it as "./Game":
# exit 0, the level's first frames (the ground, the player, the HUD's "30") over the whole
# window, no missing-asset or failed-load line the source run lacks, and no "library" folder.
# Called by CTest:
#   cmake -DEXE=<exe> -DXVFB_RUN=<xvfb-run> -DSOURCE_DIR=<repository> -DBUILD_DIR=<build under test>
#         -DWORK_DIR=<scratch> -P DuskwarrenBuildExeTest.cmake

include("${CMAKE_CURRENT_LIST_DIR}/../ExeTestSupport.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/FirstFramesCheck.cmake")

qx_require_defined(EXE XVFB_RUN SOURCE_DIR BUILD_DIR WORK_DIR)
set(sources "${WORK_DIR}/sources")
set(played "${WORK_DIR}/played")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${sources}/engineRoot" "${played}")
file(COPY "${SOURCE_DIR}/assets" DESTINATION "${sources}")
file(COPY "${SOURCE_DIR}/engineRoot/assets" DESTINATION "${sources}/engineRoot")
file(COPY "${BUILD_DIR}/assets/" DESTINATION "${sources}/fonts")
file(COPY "${SOURCE_DIR}/config.yaml" "${SOURCE_DIR}/settings.yaml" DESTINATION "${sources}")
# What scripts/run.sh passes: the build's tools and its copied font folder.
set(mounts toolsDir=${BUILD_DIR}/tools "mountAssets=[engineRoot/assets, assets, fonts]")

# Runs "make_data" with the arguments in the sources; sets out_var to its log.
function(make_data out_var)
  set(WORK_DIR "${sources}")
  run_engine(output ${mounts} --make_data ${ARGN} --quit)
  set(${out_var} "${output}" PARENT_SCOPE)
endfunction()

# Sets out_var to every library file with its time stamp, but for the scripts' bytecode, which
# the Lua importer compiles afresh at every import (from memory, in well under a millisecond).
function(library_stamps out_var)
  file(GLOB_RECURSE files "${sources}/library/*")
  list(FILTER files EXCLUDE REGEX "\\.lua/bytecode$")
  set(stamps "")
  foreach(file IN LISTS files)
    file(TIMESTAMP "${file}" stamp "%s")
    list(APPEND stamps "${file}@${stamp}")
  endforeach()
  set(${out_var} "${stamps}" PARENT_SCOPE)
endfunction()

string(TIMESTAMP started "%s")
make_data(log)
string(TIMESTAMP cold_done "%s")
library_stamps(before)
make_data(log)
string(TIMESTAMP warm_done "%s")
library_stamps(after)
if(NOT before STREQUAL after)
  message(FATAL_ERROR "A second make_data with the library current converted again")
endif()
make_data(folder_log folder)
math(EXPR cold "${cold_done} - ${started}")
math(EXPR warm "${warm_done} - ${cold_done}")
message(STATUS "make_data: cold ${cold} s, warm ${warm} s (whole runs, start-up included)")

# The build folder: the executable, the configuration for the archive alone, the settings.
set(build "${sources}/GameBuilds/duskwarren")
foreach(file Game config.yaml settings.yaml shared.zip dbgvars.yaml)
  if(NOT EXISTS "${build}/${file}")
    message(FATAL_ERROR "GameBuilds/duskwarren/${file} was not made")
  endif()
endforeach()
file(READ "${build}/config.yaml" config)
foreach(part "mountData:\n  - shared.zip\n" "mountAssets: []\n" "mountLibraries: []\n" "knownScenes:\n  - \"levels/duskwarren.asset\"\n"
             "assetConvertionEnabled: false\n" "godMode: true\n")
  expect_present("${config}" "${part}")
endforeach()
# The player's build hides the editor that its executable holds.
file(READ "${build}/dbgvars.yaml" dbgvars)
expect_present("${dbgvars}" "dbg_hideEditorInPlayMode: true\n")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar tf shared.zip WORKING_DIRECTORY "${build}" OUTPUT_VARIABLE entries RESULT_VARIABLE listed)
if(NOT listed STREQUAL "0")
  message(FATAL_ERROR "shared.zip cannot be listed")
endif()
foreach(wanted "assets/levels/duskwarren.asset\n" "assets/textures/bloodSplat.png.meta\n" "library/textures/ground.png/"
               "library/engine/shaders/mesh.asset/" "library/engine/meshes/cube.gltf/" "assets/resources/fonts/visitor1.ttf\n")
  expect_present("${entries}" "${wanted}")
endforeach()
if(entries MATCHES "\\.(png|jpg|gltf|glb|blend|fs|vs|sc)\n")
  message(FATAL_ERROR "shared.zip holds a source file: ${CMAKE_MATCH_0}")
endif()
file(SIZE "${build}/shared.zip" archive_size)
message(STATUS "shared.zip: ${archive_size} bytes")

# Plays the level in a 1280 x 720 window, 120 frames; sets out_var to the log. A build hides the
# editor by its own files; the sources are given the same debug variables.
set(width 1280)
set(height 720)
function(play folder program out_var)
  execute_process(COMMAND "${XVFB_RUN}" -a -s "-screen 0 1280x720x24" "${program}" ${ARGN} linuxDisplayServer=x11
                          onlyLuaConsoleLogs=false forcedInitialScreenWidth=${width} forcedInitialScreenHeight=${height}
                          --make_screenshot shot 120 --quit 130
                  WORKING_DIRECTORY "${folder}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 300)
  if(NOT result STREQUAL "0")
    message(FATAL_ERROR "${program} in ${folder} exited with '${result}'\n${output}${errors}")
  endif()
  expect_in_order("${output}${errors}" "Loading scene 'levels/duskwarren.asset'" "Engine Terminated")
  set(${out_var} "${output}${errors}" PARENT_SCOPE)
endfunction()

file(WRITE "${sources}/dbgvars.yaml" "dbg_hideEditorInPlayMode: true\n")
play("${sources}" "${EXE}" source_log ${mounts} godMode=true)
file(RENAME "${build}" "${played}/duskwarren")
file(RENAME "${sources}/GameBuilds/duskwarren-folder" "${played}/duskwarren-folder")
file(REMOVE_RECURSE "${sources}")

foreach(name duskwarren duskwarren-folder)
  set(folder "${played}/${name}")
  play("${folder}" ./Game build_log)
  if(EXISTS "${folder}/library")
    message(FATAL_ERROR "${name} made a 'library' folder")
  endif()
  expect_no_failure_beyond_source("${build_log}" "${source_log}")
  # The whole window: the ground inside the red edge of a hurt player, the player at the
  # centre, the HUD in the top right corner.
  set(WORK_DIR "${folder}")
  qx_read_back_png(shot.png shot.dds ${width} ${height})
  qx_expect_first_frames(shot.dds ${width} 160 1120 100 620 480 800 150 400 612 668 300 360 1204 1276 7 52)
endforeach()
