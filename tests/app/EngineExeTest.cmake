# Runs VarnholtEngineExe in a fresh scratch working folder made from tests/data/engine and
# checks what a user of the executable sees. Called by CTest:
#   cmake -DEXE=<exe> -DDATA_DIR=<tests/data/engine> -DWORK_DIR=<scratch> -DCASE=<case> -P EngineExeTest.cmake
# Cases: "quit" (start-up, three frames, termination, exit code 0), "compress" (a file
# round trip through --compress and --decompress with spaces in the paths, and a missing
# input that leaves an existing output untouched) and "init-failure" (a game library,
# TEST_LIBRARY, whose system runs three render frames under "--quit 3", then fails its Init:
# full termination, exit code -1, no second pass) and "duskwarren" (the game's static library
# named on the command line and in config.yaml), "exit-codes" (every failure on the command line
# ends the run with a non-zero exit code and says why) and "config-files" (configuration and
# settings files that do not parse).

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

  run_engine_expecting(1 output --compress "no such file.bin" kept.bin --quit)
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
elseif(CASE STREQUAL "exit-codes")
  file(WRITE "${WORK_DIR}/plain.bin" "not a compressed buffer")
  # Each row: the exit code, a line the run must show, then the arguments ("|" between them).
  set(rows
    "1|Unknown command '--quitt'|--quitt"
    "1|Unknown command '--Quit'|--compress|plain.bin|packed.lz4|--Quit"
    "1|'decompress' command failed to decompress buffer|--decompress|plain.bin|out.bin|--quit"
    "1|command input file 'none.png' not found|--convert_texture|none.png|out.dds|--quit"
    "1|Failed to load scene 'none.asset'|scene=none.asset|--quit|2"
    "0|'launchInEditMode=false' stands after the option '--quit' and is not applied|--quit|1|launchInEditMode=false"
    "0|'--run-all-tests' starts the built-in tests only as the first argument|--quit|1|--run-all-tests")
  foreach(row IN LISTS rows)
    string(REPLACE "|" ";" row "${row}")
    list(POP_FRONT row code line)
    run_engine_expecting(${code} output ${row})
    string(FIND "${output}" "${line}" found)
    if(found EQUAL -1)
      message(FATAL_ERROR "'${row}': expected '${line}' in:\n${output}")
    endif()
    expect_in_order("${output}" "Engine Term started" "Engine Terminated")
  endforeach()
  # An unknown name stops the commands before any runs.
  if(EXISTS "${WORK_DIR}/packed.lz4")
    message(FATAL_ERROR "--compress ran beside an unknown command")
  endif()
elseif(CASE STREQUAL "config-files")
  # A configuration that does not parse stops start-up at its located error (exit code -1).
  file(WRITE "${WORK_DIR}/config.yaml" "headless: true\nmountAssets:\n  - engineRoot/assets\n - assets\n")
  run_engine_expecting(255 output --quit)
  expect_in_order("${output}" "Engine Init started" "Configuration 'config.yaml' did not parse: start-up stops"
                  "Engine Terminated")
  string(FIND "${output}" "config.yaml:4:2: (" located)
  if(located EQUAL -1)
    message(FATAL_ERROR "The parse error is not located:\n${output}")
  endif()
  expect_absent("${output}" "Engine Inited")
  # A list item indented too far is valid YAML, joined to the item before it: pointed out at
  # its line, and the joined folder fails its mount.
  file(WRITE "${WORK_DIR}/config.yaml" "headless: true\nmountAssets:\n  - scenes\n   - assets\n")
  run_engine_expecting(255 output --quit)
  expect_in_order("${output}" "config.yaml:3: the value 'scenes - assets' runs over several lines, joined into one: is a list item indented too far?"
                  "Failed to init 'AssetDatabase' system")

  # A settings file that does not parse is left as it is at exit, and says so once.
  file(WRITE "${WORK_DIR}/config.yaml" "enableSettingsSave: true\n")
  set(settings "# my window\nscreenWidth: 640\nLogFilter: warn\n bad: [\n")
  file(WRITE "${WORK_DIR}/settings.yaml" "${settings}")
  run_engine(output --quit 2)
  expect_count("${output}" "Settings file 'settings.yaml' did not parse: the settings are not saved this run" 1)
  file(READ "${WORK_DIR}/settings.yaml" kept)
  if(NOT kept STREQUAL settings)
    message(FATAL_ERROR "settings.yaml was rewritten:\n${kept}")
  endif()
  # A value of the wrong type names its file, line and key; the file is written back.
  file(WRITE "${WORK_DIR}/settings.yaml" "LogFilter: warn\nscreenWidth: wide\n")
  run_engine(output --quit 2)
  string(FIND "${output}" "settings.yaml:2:ERROR: could not deserialize value of 'screenWidth'" located)
  if(located EQUAL -1)
    message(FATAL_ERROR "The wrong value is not located:\n${output}")
  endif()
  file(READ "${WORK_DIR}/settings.yaml" written)
  string(FIND "${written}" "LogFilter: warn" kept_key)
  if(kept_key EQUAL -1)
    message(FATAL_ERROR "settings.yaml lost its keys:\n${written}")
  endif()
else()
  message(FATAL_ERROR "Unknown case '${CASE}'")
endif()
