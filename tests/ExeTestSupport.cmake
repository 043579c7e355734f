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

# Fails unless part appears somewhere in output.
function(expect_present output part)
  string(FIND "${output}" "${part}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "Expected '${part}' in:\n${output}")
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

# Fails when a built game's log (build_log) holds a line of a missing asset or a failed load,
# read or mount that the log of the same run on the sources (source_log) does not hold too.
function(expect_no_failure_beyond_source build_log source_log)
  string(REPLACE ";" "," lines "${build_log}")
  string(REPLACE "\n" ";" lines "${lines}")
  foreach(line IN LISTS lines)
    if(line MATCHES "Failed to (find|load|read|mount)|[Mm]issing|no asset")
      string(FIND "${source_log}" "${line}" in_source)
      if(in_source EQUAL -1)
        message(FATAL_ERROR "The built game logged '${line}', the source run did not\n${build_log}")
      endif()
    endif()
  endforeach()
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

# Sets out_var to the big-endian 32-bit number at offset of file (in WORK_DIR).
function(qx_read_u32_be file offset out_var)
  file(READ "${WORK_DIR}/${file}" hex OFFSET ${offset} LIMIT 4 HEX)
  math(EXPR value "0x${hex}")
  set(${out_var} ${value} PARENT_SCOPE)
endfunction()

# Fails unless png (in WORK_DIR) is a PNG file of width x height, then reads it back through the
# executable's own "convert_texture" into the uncompressed RGBA8 DDS file dds (header 148 bytes,
# rows top first).
function(qx_read_back_png png dds width height)
  if(NOT EXISTS "${WORK_DIR}/${png}")
    message(FATAL_ERROR "${png} was not written")
  endif()
  file(READ "${WORK_DIR}/${png}" signature LIMIT 8 HEX)
  if(NOT signature STREQUAL "89504e470d0a1a0a")
    message(FATAL_ERROR "${png} is not a PNG file (${signature})")
  endif()
  qx_read_u32_be(${png} 16 png_width)
  qx_read_u32_be(${png} 20 png_height)
  if(NOT png_width EQUAL width OR NOT png_height EQUAL height)
    message(FATAL_ERROR "${png} is ${png_width} x ${png_height}, expected ${width} x ${height}")
  endif()
  execute_process(
    COMMAND "${EXE}" headless=true onlyLuaConsoleLogs=false --convert_texture ${png} ${dds} --quit
    WORKING_DIRECTORY "${WORK_DIR}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    TIMEOUT 60)
  if(NOT result STREQUAL "0" OR NOT EXISTS "${WORK_DIR}/${dds}")
    message(FATAL_ERROR "${png} could not be read back (${result})\n${output}\n${errors}")
  endif()
  file(SIZE "${WORK_DIR}/${dds}" size)
  math(EXPR expected_size "148 + ${width} * ${height} * 4")
  if(NOT size EQUAL expected_size)
    message(FATAL_ERROR "${dds} holds ${size} bytes, expected ${expected_size}")
  endif()
endfunction()

# Sets out_var to the list of the red, green and blue bytes of the pixels x0 to x1 (excluded)
# of row y of the RGBA8 DDS file dds (in WORK_DIR, width pixels a row), three entries a pixel.
function(qx_dds_row dds width x0 x1 y out_var)
  math(EXPR offset "148 + (${y} * ${width} + ${x0}) * 4")
  math(EXPR length "(${x1} - ${x0}) * 4")
  file(READ "${WORK_DIR}/${dds}" hex OFFSET ${offset} LIMIT ${length} HEX)
  string(REGEX REPLACE "(..)(..)(..).." "0x\\1;0x\\2;0x\\3;" hex "${hex}")
  set(bytes "")
  foreach(byte IN LISTS hex)
    if(NOT byte STREQUAL "")
      math(EXPR value "${byte}")
      list(APPEND bytes ${value})
    endif()
  endforeach()
  set(${out_var} "${bytes}" PARENT_SCOPE)
endfunction()

# Makes WORK_DIR afresh as a copy of the repository root SOURCE_DIR as a new user has it: its
# config.yaml and settings.yaml copied, the engine's and the game's assets linked in, the build
# BUILD_DIR linked as "build/default", scripts/run.sh copied and scripts/build.sh replaced by a
# stand-in (the build is made already).
function(qx_fresh_repository_root)
  file(REMOVE_RECURSE "${WORK_DIR}")
  file(MAKE_DIRECTORY "${WORK_DIR}/scripts" "${WORK_DIR}/build")
  foreach(file config.yaml settings.yaml)
    file(COPY "${SOURCE_DIR}/${file}" DESTINATION "${WORK_DIR}")
  endforeach()
  foreach(folder engineRoot assets)
    file(CREATE_LINK "${SOURCE_DIR}/${folder}" "${WORK_DIR}/${folder}" SYMBOLIC)
  endforeach()
  file(CREATE_LINK "${BUILD_DIR}" "${WORK_DIR}/build/default" SYMBOLIC)
  file(COPY "${SOURCE_DIR}/scripts/run.sh" DESTINATION "${WORK_DIR}/scripts")
  file(WRITE "${WORK_DIR}/scripts/build.sh" "#!/usr/bin/env bash\n# The build under test is made already.\nexit 0\n")
  file(CHMOD "${WORK_DIR}/scripts/build.sh" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endfunction()
