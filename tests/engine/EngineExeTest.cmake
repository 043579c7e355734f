# Runs VarnholtEngineExe in a fresh scratch working folder made from tests/data/engine and
# checks what a user of the executable sees. Called by CTest:
#   cmake -DEXE=<exe> -DDATA_DIR=<tests/data/engine> -DWORK_DIR=<scratch> -DCASE=<case> -P EngineExeTest.cmake
# Cases: "quit" (start-up, three frames, termination, exit code 0), "compress" (a file
# round trip through --compress and --decompress with spaces in the paths, and a missing
# input that leaves an existing output untouched) and "init-failure" (a game library,
# TEST_LIBRARY, whose system runs three render frames under "--quit 3", then fails its Init:
# full termination, exit code -1, no second pass).

foreach(var EXE DATA_DIR WORK_DIR CASE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(COPY "${DATA_DIR}/" DESTINATION "${WORK_DIR}")

# Runs the executable headless with the console log shown; fails the test unless it exits
# with expected_result (0, or 255 for a process that returned -1).
function(run_engine_expecting expected_result out_var)
  execute_process(
    COMMAND "${EXE}" headless=true onlyLuaConsoleLogs=false ${ARGN}
    WORKING_DIRECTORY "${WORK_DIR}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    TIMEOUT 60)
  if(NOT result STREQUAL "${expected_result}")
    message(FATAL_ERROR "VarnholtEngineExe ${ARGN} exited with '${result}', expected '${expected_result}'\n${output}\n${errors}")
  endif()
  set(${out_var} "${output}" PARENT_SCOPE)
endfunction()

# Runs the executable headless; fails the test on a nonzero exit.
function(run_engine out_var)
  run_engine_expecting(0 output ${ARGN})
  set(${out_var} "${output}" PARENT_SCOPE)
endfunction()

# Fails when line appears in output.
function(expect_absent output line)
  string(FIND "${output}" "${line}\n" found)
  if(NOT found EQUAL -1)
    message(FATAL_ERROR "Did not expect '${line}' in:\n${output}")
  endif()
endfunction()

# Fails unless line appears exactly count times in output.
function(expect_count output line count)
  string(REPLACE ";" "," lines "${output}")
  string(REPLACE "\n" ";" lines "${lines}")
  set(found 0)
  foreach(candidate IN LISTS lines)
    if(candidate STREQUAL line)
      math(EXPR found "${found} + 1")
    endif()
  endforeach()
  if(NOT found EQUAL count)
    message(FATAL_ERROR "Expected '${line}' ${count} times, found ${found} in:\n${output}")
  endif()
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

if(CASE STREQUAL "quit")
  run_engine(output --quit 3)
  expect_in_order("${output}" "Engine Init started" "All systems inited" "Engine Inited" "Engine Term started"
                  "Engine Terminated")
elseif(CASE STREQUAL "compress")
  set(original "")
  foreach(i RANGE 400)
    string(APPEND original "line ${i} of a file that compresses well\n")
  endforeach()
  file(WRITE "${WORK_DIR}/a file.bin" "${original}")
  file(WRITE "${WORK_DIR}/kept.bin" "existing output")

  run_engine(output --compress "a file.bin" "b file.lz4" --quit)
  expect_in_order("${output}" "'compress' success")
  run_engine(output --decompress "b file.lz4" "c file.bin" --quit)
  expect_in_order("${output}" "'decompress' success")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK_DIR}/a file.bin" "${WORK_DIR}/c file.bin"
                  RESULT_VARIABLE different)
  if(NOT different EQUAL 0)
    message(FATAL_ERROR "'c file.bin' differs from 'a file.bin'")
  endif()
  file(SIZE "${WORK_DIR}/b file.lz4" packed)
  file(SIZE "${WORK_DIR}/a file.bin" unpacked)
  if(NOT packed LESS unpacked)
    message(FATAL_ERROR "'b file.lz4' (${packed} bytes) is not smaller than its input (${unpacked} bytes)")
  endif()

  run_engine(output --compress "no such file.bin" kept.bin --quit)
  expect_in_order("${output}" "'compress' command input file 'no such file.bin' not found")
  file(READ "${WORK_DIR}/kept.bin" kept)
  if(NOT kept STREQUAL "existing output")
    message(FATAL_ERROR "kept.bin was changed by a failed command: '${kept}'")
  endif()
elseif(CASE STREQUAL "init-failure")
  if(NOT DEFINED TEST_LIBRARY)
    message(FATAL_ERROR "TEST_LIBRARY is not set")
  endif()
  file(COPY "${TEST_LIBRARY}" DESTINATION "${WORK_DIR}")
  file(APPEND "${WORK_DIR}/config.yaml" "libraries: [QuorvexTestLibrary]\n")

  # The library loads and its system runs with the others when nothing fails; "--quit 3"
  # gives it exactly three render frames.
  run_engine(output quorvexTestLibraryLogFrames=true --quit 3)
  expect_in_order("${output}" "Init QuorvexTestLibrarySystem" "Engine Inited" "QuorvexTestLibrarySystem render update"
                  "Term QuorvexTestLibrarySystem" "Engine Terminated")
  expect_count("${output}" "QuorvexTestLibrarySystem render update" 3)

  run_engine_expecting(255 output quorvexTestLibraryFailInit=true --quit 3)
  expect_in_order("${output}" "Engine Init started" "Init QuorvexTestLibrarySystem"
                  "Failed to init 'QuorvexTestLibrarySystem' system" "Engine Term started"
                  "Term QuorvexTestLibrarySystem" "Term StringsStorageSystem" "Engine Terminated")
  expect_absent("${output}" "Engine Inited")
  expect_absent("${output}" "All systems inited")
  expect_count("${output}" "Engine Init started" 1)
else()
  message(FATAL_ERROR "Unknown case '${CASE}'")
endif()
