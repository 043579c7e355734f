# Helpers of the CTest scripts that run VarnholtEngineExe (cmake -P): checking the script's
# -D arguments, making the fresh scratch working folder, running the executable headless and
# matching lines of what it wrote. The including script sets EXE, DATA_DIR and WORK_DIR.

# Fails the script unless every named variable is set.
function(qx_require_defined)
  foreach(var ${ARGN})
    if(NOT DEFINED ${var})
      message(FATAL_ERROR "${var} is not set")
    endif()
  endforeach()
endfunction()

# Makes WORK_DIR afresh, holding a copy of the files of DATA_DIR.
function(qx_fresh_work_dir)
  file(REMOVE_RECURSE "${WORK_DIR}")
  file(MAKE_DIRECTORY "${WORK_DIR}")
  file(COPY "${DATA_DIR}/" DESTINATION "${WORK_DIR}")
endfunction()

# Runs the executable headless with the console log shown; fails the test unless it exits
# with expected_result (0, or 255 for a process that returned -1). Sets out_var to standard
# output followed by standard error.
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
  set(${out_var} "${output}${errors}" PARENT_SCOPE)
endfunction()

# Runs the executable headless; fails the test on a nonzero exit.
function(run_engine out_var)
  run_engine_expecting(0 output ${ARGN})
  set(${out_var} "${output}" PARENT_SCOPE)
endfunction()

# Fails when part appears anywhere in output.
function(expect_absent output part)
  string(FIND "${output}" "${part}" found)
  if(NOT found EQUAL -1)
    message(FATAL_ERROR "Did not expect '${part}' in:\n${output}")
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
