# Runs VarnholtEngineExe in a fresh scratch working folder made from tests/data/engine and
# checks what a user of the executable sees. Called by CTest:
#   cmake -DEXE=<exe> -DDATA_DIR=<tests/data/engine> -DWORK_DIR=<scratch> -DCASE=<case> -P EngineExeTest.cmake
# Cases: "quit" (start-up, three frames, termination, exit code 0), "compress" (a file
# round trip through --compress and --decompress with spaces in the paths, and a missing
# input that leaves an existing output untouched) and "init-failure" (a game library,
# TEST_LIBRARY, whose system runs three render frames under "--quit 3", then fails its Init:
# full termination, exit code -1, no second pass) and "duskwarren" (the game's static library
# named on the command line and in config.yaml).

include("${CMAKE_CURRENT_LIST_DIR}/../ExeTestSupport.cmake")

qx_require_defined(EXE DATA_DIR WORK_DIR CASE)
qx_fresh_work_dir()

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
elseif(CASE STREQUAL "duskwarren")
  # The game's library is part of the executable: named on the command line or in
  # config.yaml, it loads without a search for "libDuskwarren.so".
  run_engine(output libraries=Duskwarren --quit 1)
  expect_in_order("${output}" "Engine Inited" "Engine Terminated")
  expect_absent("${output}" "Trying to load")
  expect_absent("${output}" "Failed to load lib")
  file(APPEND "${WORK_DIR}/config.yaml" "libraries: [Duskwarren]\n")
  run_engine(output --quit 1)
  expect_in_order("${output}" "Engine Inited" "Engine Terminated")
  expect_absent("${output}" "Trying to load")
  expect_absent("${output}" "Failed to load lib")
else()
  message(FATAL_ERROR "Unknown case '${CASE}'")
endif()
