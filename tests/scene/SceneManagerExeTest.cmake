# Runs VarnholtEngineExe with a scene named on the command line, in a fresh scratch working
# folder made from tests/data/engine whose "scenes" folder is mounted as the assets. Called by
# CTest:
#   cmake -DEXE=<exe> -DDATA_DIR=<tests/data/engine> -DWORK_DIR=<scratch> -P SceneManagerExeTest.cmake
# The fixture scene loads for play and for editing, five frames run and the process exits 0;
# a scene that does not exist is reported and leaves the run going on an empty scene.

foreach(var EXE DATA_DIR WORK_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(COPY "${DATA_DIR}/" DESTINATION "${WORK_DIR}")
file(APPEND "${WORK_DIR}/config.yaml" "mountAssets: [scenes]\n")

# Runs the executable headless with the console log shown and the given arguments; fails
# the test unless it exits with 0.
function(run_engine out_var)
  execute_process(
    COMMAND "${EXE}" headless=true onlyLuaConsoleLogs=false ${ARGN}
    WORKING_DIRECTORY "${WORK_DIR}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    TIMEOUT 60)
  if(NOT result STREQUAL "0")
    message(FATAL_ERROR "VarnholtEngineExe ${ARGN} exited with '${result}'\n${output}\n${errors}")
  endif()
  set(${out_var} "${output}${errors}" PARENT_SCOPE)
endfunction()

# Fails unless the lines appear in output in the given order.
function(expect_in_order output)
  set(position -1)
  foreach(line ${ARGN})
    string(FIND "${output}" "${line}\n" found)
    if(found EQUAL -1 OR NOT found GREATER position)
      message(FATAL_ERROR "Expected '${line}' after position ${position} in:\n${output}")
    endif()
    set(position ${found})
  endforeach()
endfunction()

# Fails when part appears anywhere in output.
function(expect_absent output part)
  string(FIND "${output}" "${part}" found)
  if(NOT found EQUAL -1)
    message(FATAL_ERROR "Did not expect '${part}' in:\n${output}")
  endif()
endfunction()

foreach(mode false true)
  run_engine(output launchInEditMode=${mode} scene=levels/arena.asset --quit 5)
  expect_in_order("${output}" "Engine Inited" "Loading scene 'levels/arena.asset'" "Engine Term started"
                  "Loading scene ''" "Engine Terminated")
  expect_absent("${output}" "Failed to load scene")
  expect_absent("${output}" "Asset file not found 'assets/levels/arena.asset'")
endforeach()

run_engine(output launchInEditMode=false scene=levels/none.asset --quit 5)
expect_in_order("${output}" "Loading scene 'levels/none.asset'" "Failed to load scene 'levels/none.asset'"
                "Engine Terminated")
