# Records the input of the game's arena level as a new user would, then replays it. Called by
# CTest:
#   cmake -DEXE=<exe> -DSOURCE_DIR=<repository> -DWORK_DIR=<scratch> -P InputRecordingExeTest.cmake
# The scratch folder mounts the repository's engine and game assets. "--quit 60" must write a
# "temp/inputs.yaml" with one element per fixed update after the first; with the debug
# variable "Inputs/read from file" on, the next run replays it.

include("${CMAKE_CURRENT_LIST_DIR}/../ExeTestSupport.cmake")

qx_require_defined(EXE SOURCE_DIR WORK_DIR)
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(WRITE "${WORK_DIR}/config.yaml"
  "engineRootFolder: ${SOURCE_DIR}/engineRoot\n"
  "enableSettingsSave: false\n"
  "mountAssets:\n  - ${SOURCE_DIR}/engineRoot/assets\n  - ${SOURCE_DIR}/assets\n"
  "mountLibraries:\n  - library\n"
  "godMode: true\n")
file(WRITE "${WORK_DIR}/settings.yaml" "{}\n")
# Frames paced at 30 per second (the debug variables, read with godMode), so the 60 frames
# span about two seconds of fixed updates.
set(pace "dbg_forceFixedFps: true\ndbg_fixedfps: 30\n")
file(WRITE "${WORK_DIR}/dbgvars.yaml" "${pace}")

run_engine(output launchInEditMode=false enableInputsRecording=true scene=levels/arena.asset --quit 60)
expect_absent("${output}" "Failed to load scene")
string(REGEX MATCH "Recorded ([0-9]+) frames of ([0-9]+) fixed updates into 'temp/inputs.yaml'" recorded "${output}")
if(NOT recorded)
  message(FATAL_ERROR "No recording reported:\n${output}")
endif()
set(frames ${CMAKE_MATCH_1})
set(updates ${CMAKE_MATCH_2})
math(EXPR expected "${updates} - 1")
if(NOT frames EQUAL expected OR updates LESS 30)
  message(FATAL_ERROR "${frames} frames for ${updates} fixed updates")
endif()

file(READ "${WORK_DIR}/temp/inputs.yaml" text)
string(REGEX MATCHALL "(^|\n)- " elements "${text}")
list(LENGTH elements count)
if(NOT count EQUAL frames)
  message(FATAL_ERROR "temp/inputs.yaml holds ${count} elements, the run reported ${frames}:\n${text}")
endif()
# Every line is a new element or a key of the element it belongs to.
string(REGEX MATCH "(^|\n)[^- \n]" stray "${text}")
if(stray)
  message(FATAL_ERROR "temp/inputs.yaml has a line outside its elements:\n${text}")
endif()
# The game's input settings name the tables' entries.
foreach(part "mouseState: " "buttonStates:" "Shoot: [false, false, false]" "axisStates:" "MoveX: ")
  string(FIND "${text}" "${part}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "temp/inputs.yaml has no '${part}':\n${text}")
  endif()
endforeach()

# The replay, as the README tells it: the debug variable in dbgvars.yaml, read with godMode.
file(WRITE "${WORK_DIR}/dbgvars.yaml" "${pace}dbg_readInputsFromFile: true\n")
run_engine(output launchInEditMode=false enableInputsRecording=true godMode=true scene=levels/arena.asset --quit 20)
expect_in_order("${output}" "Loading scene 'levels/arena.asset'" "Replaying ${frames} frames of 'temp/inputs.yaml'"
                "Engine Terminated")
expect_absent("${output}" "Recorded ")
