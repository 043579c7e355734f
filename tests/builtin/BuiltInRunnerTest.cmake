# Runs VarnholtEngineExe's built-in test runner in a fresh scratch working folder and checks
# what its user sees. Called by CTest:
#   cmake -DEXE=<exe> -DDATA_DIR=<tests/builtin/data> -DENGINE_ASSETS_DIR=<engineRoot/assets>
#         -DTOOLS_DIR=<the build's tools> -DWORK_DIR=<scratch> -DCASE=<case> -P BuiltInRunnerTest.cmake
# The folder gets the harness's configuration files, an empty "assets" folder when the
# data has none, and a copy of the engine's assets as "engineAssets" (never the source tree
# itself: engines may write into the folders they mount). The configurations that mount that
# copy convert it into "library" with the build's own tools (the shader compiler) and the
# shader includes of the engine root.
# Cases:
#   list-tests        --list-tests lists every built-in case once, in order, and exits 0
#   list-reporters    --list-reporters shows the JSON benchmark reporter and exits 0
#   headless          "[headless]" selects exactly the six headless cases, which run and pass
#   json-empty        a run of test cases with -r jsonBenchmark -o writes the JSON object {}
#   skip-benchmarks   --skip-benchmarks is accepted and keeps every case, benchmarks included
#   json-benchmarks   "benchmark/functions" with -r jsonBenchmark -o writes one meanNs per benchmark
#   skip-octree       "benchmark/octree" with --skip-benchmarks checks its octree and times nothing
#   unknown-option    an option Catch2 does not know exits non-zero and runs nothing
#   not-first         --run-all-tests anywhere but first starts the engine instead
#   windowless        every test case that opens no window, without a display (under the
#                     sanitizer build, with leak checks, which the GL driver rules out under
#                     xvfb-run)
#   gui               --run-all-tests "test/*" under xvfb-run (-DXVFB_RUN=<xvfb-run>): every
#                     test case, those that open a window included, passes
#   elsewhere         in a folder without the harness's files (a game's folder with its own
#                     "library"): one line says where to run the tests, nothing runs, exit 1,
#                     the folder keeps its "library"; listing still works there
#   prepare           only makes the folder (scripts/builtin-tests.sh runs the tests in it)

include("${CMAKE_CURRENT_LIST_DIR}/../ExeTestSupport.cmake")

qx_require_defined(EXE DATA_DIR ENGINE_ASSETS_DIR WORK_DIR CASE)
qx_fresh_work_dir()
file(MAKE_DIRECTORY "${WORK_DIR}/assets")
if(IS_DIRECTORY "${ENGINE_ASSETS_DIR}")
  file(COPY "${ENGINE_ASSETS_DIR}/" DESTINATION "${WORK_DIR}/engineAssets")
else()
  file(MAKE_DIRECTORY "${WORK_DIR}/engineAssets")
endif()
if(DEFINED TOOLS_DIR)
  foreach(config config_with_engine_assets.yaml config_with_engine_assets_only.yaml)
    if(EXISTS "${WORK_DIR}/${config}")
      # The engine root names the shaders' include folder of the engine's assets.
      get_filename_component(engine_root "${ENGINE_ASSETS_DIR}" DIRECTORY)
      file(APPEND "${WORK_DIR}/${config}" "toolsDir: \"${TOOLS_DIR}\"\nengineRootFolder: \"${engine_root}\"\n")
    endif()
  endforeach()
endif()

# Runs the executable with the arguments; sets <prefix>_result and <prefix>_output (standard
# output and standard error together).
function(run_exe prefix)
  execute_process(
    COMMAND "${EXE}" ${ARGN}
    WORKING_DIRECTORY "${WORK_DIR}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output
    TIMEOUT 120)
  set(${prefix}_result "${result}" PARENT_SCOPE)
  set(${prefix}_output "${output}" PARENT_SCOPE)
endfunction()

function(expect_result prefix expected)
  if(NOT "${${prefix}_result}" STREQUAL "${expected}")
    message(FATAL_ERROR "Expected exit code '${expected}', got '${${prefix}_result}':\n${${prefix}_output}")
  endif()
endfunction()

function(expect_nonzero prefix)
  if("${${prefix}_result}" STREQUAL "0")
    message(FATAL_ERROR "Expected a non-zero exit code:\n${${prefix}_output}")
  endif()
endfunction()

function(expect_contains prefix text)
  string(FIND "${${prefix}_output}" "${text}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "Expected '${text}' in:\n${${prefix}_output}")
  endif()
endfunction()

function(expect_missing prefix text)
  string(FIND "${${prefix}_output}" "${text}" found)
  if(NOT found EQUAL -1)
    message(FATAL_ERROR "Did not expect '${text}' in:\n${${prefix}_output}")
  endif()
endfunction()

set(invoke_end "-----------------function invoke test ended-----------------")

if(CASE STREQUAL "prepare")
  return()
endif()

# The registered cases in the order the runner lists and runs them.
set(all_cases
  "test/empty"
  "test/Engine Startup with engine and test assets"
  "test/Engine Startup headless with engine and test assets"
  "test/Engine Startup with no assets"
  "test/Engine Startup headless with no assets"
  "test/Open empty scene"
  "test/Deserialization"
  "test/Inspector edits"
  "test/scene creation"
  "test/Open engine without config"
  "test/Open engine without config headless"
  "test/Add game object to scene"
  "benchmark/empty engine"
  "benchmark/scene operations"
  "benchmark/startup"
  "benchmark/serialization"
  "benchmark/functions"
  "benchmark/octree"
  "test/Reload engine"
  "test/Cfg params"
  "test/game object inheritance"
  "test/Scene loading"
  "test/Instantiate"
  "test/Invoke")

if(CASE STREQUAL "list-tests")
  run_exe(run --list-tests)
  expect_result(run 0)
  expect_contains(run "[headless]")
  expect_missing(run "${invoke_end}")
  # Every case, once, in table order.
  set(previous -1)
  foreach(name IN LISTS all_cases)
    string(FIND "${run_output}" "  ${name}\n" position)
    if(position EQUAL -1 OR NOT position GREATER previous)
      message(FATAL_ERROR "'${name}' is missing or out of order in:\n${run_output}")
    endif()
    set(previous ${position})
  endforeach()
  list(LENGTH all_cases case_count)
  expect_contains(run "${case_count} test cases")
elseif(CASE STREQUAL "list-reporters")
  run_exe(run --list-reporters)
  expect_result(run 0)
  expect_contains(run "jsonbenchmark")
  expect_contains(run "Json reporter for benchmarking")
elseif(CASE STREQUAL "headless")
  run_exe(run --run-all-tests "[headless]" --list-test-names-only)
  expect_result(run 0)
  string(STRIP "${run_output}" selected)
  string(REPLACE "\n" ";" selected "${selected}")
  set(expected_headless "test/Reload engine" "test/Cfg params" "test/game object inheritance" "test/Scene loading"
      "test/Instantiate" "test/Invoke")
  if(NOT selected STREQUAL expected_headless)
    message(FATAL_ERROR "\"[headless]\" selects '${selected}', expected '${expected_headless}'")
  endif()
  run_exe(run --run-all-tests "[headless]")
  expect_result(run 0)
  expect_contains(run "${invoke_end}")
  expect_contains(run "All tests passed")
  expect_contains(run "in 6 test cases")
elseif(CASE STREQUAL "json-empty")
  run_exe(run --run-all-tests "[headless]" -r jsonBenchmark -o bench.json)
  expect_result(run 0)
  if(NOT EXISTS "${WORK_DIR}/bench.json")
    message(FATAL_ERROR "bench.json was not written:\n${run_output}")
  endif()
  file(READ "${WORK_DIR}/bench.json" json)
  string(JSON type ERROR_VARIABLE json_error TYPE "${json}")
  if(json_error OR NOT type STREQUAL "OBJECT")
    message(FATAL_ERROR "bench.json is not a JSON object (${json_error}): '${json}'")
  endif()
  string(JSON members LENGTH "${json}")
  if(NOT members EQUAL 0)
    message(FATAL_ERROR "bench.json holds ${members} members after a run without benchmarks: '${json}'")
  endif()
  # The test cases' own output is not the reporter's business.
  string(FIND "${json}" "test/Invoke" found)
  if(NOT found EQUAL -1)
    message(FATAL_ERROR "bench.json reports a test case: '${json}'")
  endif()
elseif(CASE STREQUAL "skip-benchmarks")
  # Skipped benchmarks still run their cases' set-up and checks: the cases stay listed.
  run_exe(run --list-tests --skip-benchmarks)
  expect_result(run 0)
  expect_contains(run "test/Invoke")
  expect_contains(run "benchmark/octree")
  run_exe(help --run-all-tests --help)
  expect_result(help 0)
  expect_contains(help "--skip-benchmarks")
elseif(CASE STREQUAL "json-benchmarks")
  # Few samples and resamples: the entry checks the document, not the numbers.
  run_exe(run --run-all-tests "benchmark/functions" -r jsonBenchmark -o bench.json
          --benchmark-samples 3 --benchmark-resamples 10 --benchmark-warmup-time 1)
  expect_result(run 0)
  if(NOT EXISTS "${WORK_DIR}/bench.json")
    message(FATAL_ERROR "bench.json was not written:\n${run_output}")
  endif()
  file(READ "${WORK_DIR}/bench.json" json)
  string(JSON type ERROR_VARIABLE json_error TYPE "${json}")
  if(json_error OR NOT type STREQUAL "OBJECT")
    message(FATAL_ERROR "bench.json is not a JSON object (${json_error}): '${json}'")
  endif()
  # The benchmarks of the case, in the order they ran, each with exactly one number.
  set(expected_names "string_view hash 1" "string_view hash 2" "find add 1" "find add 2")
  list(LENGTH expected_names expected_count)
  string(JSON members LENGTH "${json}")
  if(NOT members EQUAL expected_count)
    message(FATAL_ERROR "bench.json holds ${members} members, expected ${expected_count}: '${json}'")
  endif()
  # CMake's JSON reader sorts members by key, so the order is read from the text.
  set(previous -1)
  foreach(name IN LISTS expected_names)
    string(FIND "${json}" "\"${name}\"" position)
    if(position EQUAL -1 OR NOT position GREATER previous)
      message(FATAL_ERROR "'${name}' is missing or out of order in bench.json: '${json}'")
    endif()
    set(previous ${position})
    string(JSON keys LENGTH "${json}" "${name}")
    string(JSON key MEMBER "${json}" "${name}" 0)
    string(JSON mean_type ERROR_VARIABLE mean_error TYPE "${json}" "${name}" meanNs)
    if(NOT keys EQUAL 1 OR NOT key STREQUAL "meanNs" OR mean_error OR NOT mean_type STREQUAL "NUMBER")
      message(FATAL_ERROR "'${name}' in bench.json is not {\"meanNs\": <number>}: '${json}'")
    endif()
    string(JSON mean GET "${json}" "${name}" meanNs)
    if(NOT mean GREATER 0)
      message(FATAL_ERROR "'${name}' has the mean '${mean}' ns in bench.json: '${json}'")
    endif()
  endforeach()
elseif(CASE STREQUAL "skip-octree")
  # Set-up and the count check run (one assertion); no benchmark starts.
  run_exe(run --run-all-tests "benchmark/octree" --skip-benchmarks)
  expect_result(run 0)
  expect_contains(run "All tests passed (1 assertion in 1 test case)")
  expect_missing(run "benchmark name")
  expect_missing(run "tree insert")
  # Nothing is timed, so the JSON reporter has nothing to write.
  run_exe(json --run-all-tests "benchmark/functions" --skip-benchmarks -r jsonBenchmark -o skip.json)
  expect_result(json 0)
  file(READ "${WORK_DIR}/skip.json" skip_json)
  string(JSON skip_members ERROR_VARIABLE skip_error LENGTH "${skip_json}")
  if(skip_error OR NOT skip_members EQUAL 0)
    message(FATAL_ERROR "A skipped run wrote benchmarks (${skip_error}): '${skip_json}'")
  endif()
elseif(CASE STREQUAL "unknown-option")
  run_exe(run --run-all-tests --no-such-option "[headless]")
  expect_nonzero(run)
  expect_missing(run "function invoke test")
  expect_missing(run "Engine Init started")
elseif(CASE STREQUAL "not-first")
  run_exe(run headless=true --config_path config_no_assets.yaml --quit --run-all-tests)
  expect_result(run 0)
  expect_contains(run "Engine Inited")
  expect_missing(run "function invoke test")
elseif(CASE STREQUAL "elsewhere")
  # A game's working folder: its configuration and converted assets, none of the harness's files.
  set(game "${WORK_DIR}/game")
  file(MAKE_DIRECTORY "${game}/library" "${game}/scratchAssets")
  file(WRITE "${game}/config.yaml" "mountLibraries: [library]\n")
  file(WRITE "${game}/library/converted.bin" "the game's")
  set(saved_dir "${WORK_DIR}")
  set(WORK_DIR "${game}")
  run_exe(run --run-all-tests "test/*")
  expect_result(run 1)
  expect_contains(run "The built-in tests run in a folder that holds their configuration files, and '${game}' has no "
                      "'config_no_assets.yaml': run them with scripts/builtin-tests.sh")
  expect_missing(run "Engine Init started")
  expect_missing(run "test cases")
  if(NOT EXISTS "${game}/library/converted.bin" OR NOT IS_DIRECTORY "${game}/scratchAssets")
    message(FATAL_ERROR "The game's folders were touched")
  endif()
  run_exe(list --list-tests)
  expect_result(list 0)
  expect_contains(list "test/Invoke")
  # The harness's files beside someone else's "library": the engine cases fail, nothing is deleted.
  file(COPY "${DATA_DIR}/" DESTINATION "${game}")
  run_exe(run --run-all-tests "test/Reload engine")
  expect_nonzero(run)
  expect_contains(run "'library' in '${game}' was not made by the built-in tests")
  if(NOT EXISTS "${game}/library/converted.bin")
    message(FATAL_ERROR "The game's library was deleted")
  endif()
  set(WORK_DIR "${saved_dir}")
elseif(CASE STREQUAL "windowless")
  run_exe(run --run-all-tests "test/*" "~test/Engine Startup with engine and test assets"
          "~test/Engine Startup with no assets" "~test/Inspector edits" "~test/scene creation"
          "~test/Open engine without config")
  expect_result(run 0)
  expect_contains(run "All tests passed")
  expect_contains(run "in 13 test cases")
elseif(CASE STREQUAL "gui")
  qx_require_defined(XVFB_RUN)
  execute_process(
    COMMAND "${XVFB_RUN}" -a -s "-screen 0 1280x720x24" "${EXE}" --run-all-tests "test/*"
    WORKING_DIRECTORY "${WORK_DIR}"
    RESULT_VARIABLE gui_result
    OUTPUT_VARIABLE gui_output
    ERROR_VARIABLE gui_output
    TIMEOUT 600)
  set(run_result "${gui_result}")
  set(run_output "${gui_output}")
  expect_result(run 0)
  expect_contains(run "All tests passed")
  # Every test case of the list, those that open a window included (18).
  expect_contains(run "in 18 test cases")
  expect_contains(run "${invoke_end}")
else()
  message(FATAL_ERROR "Unknown case '${CASE}'")
endif()
