# Runs VarnholtEngineExe's built-in test runner in a fresh scratch working folder and checks
# what its user sees. Called by CTest:
#   cmake -DEXE=<exe> -DDATA_DIR=<tests/builtin/data> -DENGINE_ASSETS_DIR=<engine/assets>
#         -DWORK_DIR=<scratch> -DCASE=<case> -P BuiltInRunnerTest.cmake
# The folder gets the harness's configuration files, an empty "testAssets" folder when the
# data has none, and a copy of the engine's assets as "engineAssets" (never the source tree
# itself: engines may write into the folders they mount).
# Cases:
#   list-tests        --list-tests lists the built-in cases and exits 0
#   list-reporters    --list-reporters shows the JSON benchmark reporter and exits 0
#   headless          --run-all-tests "[headless]" runs and passes the headless cases
#   json-empty        a run of test cases with -r jsonBenchmark -o writes the JSON object {}
#   skip-benchmarks   --skip-benchmarks is accepted and leaves the test cases in
#   unknown-option    an option Catch2 does not know exits non-zero and runs nothing
#   not-first         --run-all-tests anywhere but first starts the engine instead

foreach(var EXE DATA_DIR ENGINE_ASSETS_DIR WORK_DIR CASE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(COPY "${DATA_DIR}/" DESTINATION "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/testAssets")
if(IS_DIRECTORY "${ENGINE_ASSETS_DIR}")
  file(COPY "${ENGINE_ASSETS_DIR}/" DESTINATION "${WORK_DIR}/engineAssets")
else()
  file(MAKE_DIRECTORY "${WORK_DIR}/engineAssets")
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

if(CASE STREQUAL "list-tests")
  run_exe(run --list-tests)
  expect_result(run 0)
  expect_contains(run "test/Invoke")
  expect_contains(run "[headless]")
  expect_missing(run "${invoke_end}")
elseif(CASE STREQUAL "list-reporters")
  run_exe(run --list-reporters)
  expect_result(run 0)
  expect_contains(run "jsonbenchmark")
  expect_contains(run "Json reporter for benchmarking")
elseif(CASE STREQUAL "headless")
  run_exe(run --run-all-tests "[headless]")
  expect_result(run 0)
  expect_contains(run "${invoke_end}")
  expect_contains(run "All tests passed")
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
  run_exe(run --list-tests --skip-benchmarks)
  expect_result(run 0)
  expect_contains(run "test/Invoke")
  expect_missing(run "benchmark/")
  run_exe(help --run-all-tests --help)
  expect_result(help 0)
  expect_contains(help "--skip-benchmarks")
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
else()
  message(FATAL_ERROR "Unknown case '${CASE}'")
endif()
