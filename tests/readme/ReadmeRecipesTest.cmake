# Runs recipes of README.md exactly as written, so that the README cannot go stale. Called by
# CTest:
#   cmake -DSOURCE_DIR=<repository> -DBUILD_DIR=<the build under test> -DWORK_DIR=<scratch>
#         -DRECIPES=<names> [-DEXPECT=<regular expressions>] [-DEXPECT_FILE=<path>] -P ReadmeRecipesTest.cmake
# (lists separated by commas)
# A recipe is the ```sh block that follows the line "<!-- recipe: <name> -->" in README.md. The
# recipes run one after another, from a scratch copy of the repository root: its configuration
# files copied, the engine's and the game's assets, the tests' data and the build linked in
# ("build/default" is the build under test), scripts/run.sh and scripts/builtin-tests.sh
# copied, and scripts/build.sh replaced by a stand-in (the build is made already). The run
# must exit 0, its output match every expression of EXPECT, and EXPECT_FILE (relative to the
# scratch root) exist afterwards. RECIPES "run" also starts the
# executable from a root that holds no build folder at all: a configuration names none.
# With -DCHECK_MARKS=ON it runs nothing and checks instead that every ```sh block of README.md
# carries a mark on the line before it: "<!-- recipe: <name> -->" with a name of RECIPES (the
# names CTest runs), "<!-- CI: ... -->" or "<!-- opt-in: ... -->".

cmake_policy(SET CMP0057 NEW)
include("${CMAKE_CURRENT_LIST_DIR}/../ExeTestSupport.cmake")

qx_require_defined(SOURCE_DIR BUILD_DIR WORK_DIR RECIPES)
string(REPLACE "," ";" RECIPES "${RECIPES}")
string(REPLACE "," ";" EXPECT "${EXPECT}")

if(CHECK_MARKS)
  file(STRINGS "${SOURCE_DIR}/README.md" lines)
  set(previous "")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line STREQUAL "```sh")
      if(previous MATCHES "^<!-- recipe: ([a-z-]+) -->$")
        if(NOT CMAKE_MATCH_1 IN_LIST RECIPES)
          message(FATAL_ERROR "README.md:${number}: the recipe '${CMAKE_MATCH_1}' has no CTest entry")
        endif()
      elseif(NOT previous MATCHES "^<!-- (CI|opt-in): .+ -->$")
        message(FATAL_ERROR "README.md:${number}: a recipe without a mark: run it in CTest or mark it opt-in")
      endif()
    endif()
    set(previous "${line}")
  endforeach()
  return()
endif()

qx_fresh_repository_root()
file(COPY "${SOURCE_DIR}/README.md" DESTINATION "${WORK_DIR}")
file(CREATE_LINK "${SOURCE_DIR}/tests" "${WORK_DIR}/tests" SYMBOLIC)
file(COPY "${SOURCE_DIR}/scripts/builtin-tests.sh" DESTINATION "${WORK_DIR}/scripts")

file(READ "${SOURCE_DIR}/README.md" readme)
set(script "set -euo pipefail\n")
foreach(recipe IN LISTS RECIPES)
  string(FIND "${readme}" "<!-- recipe: ${recipe} -->\n```sh\n" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "README.md has no recipe '${recipe}'")
  endif()
  string(SUBSTRING "${readme}" ${start} -1 rest)
  string(FIND "${rest}" "```sh\n" open)
  math(EXPR open "${open} + 6")
  string(SUBSTRING "${rest}" ${open} -1 rest)
  string(FIND "${rest}" "```" close)
  string(SUBSTRING "${rest}" 0 ${close} block)
  string(APPEND script "echo '### recipe ${recipe}'\n${block}")
endforeach()
file(WRITE "${WORK_DIR}/recipes.sh" "${script}")

execute_process(
  COMMAND bash "${WORK_DIR}/recipes.sh"
  WORKING_DIRECTORY "${WORK_DIR}"
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output
  TIMEOUT 600)
if(NOT result STREQUAL "0")
  message(FATAL_ERROR "The recipes ${RECIPES} exited with '${result}':\n${script}\n${output}")
endif()
foreach(expression IN LISTS EXPECT)
  if(NOT output MATCHES "${expression}")
    message(FATAL_ERROR "The recipes ${RECIPES} printed nothing that matches '${expression}':\n${script}\n${output}")
  endif()
endforeach()

if(DEFINED EXPECT_FILE AND NOT EXISTS "${WORK_DIR}/${EXPECT_FILE}")
  message(FATAL_ERROR "The recipes ${RECIPES} wrote no '${EXPECT_FILE}':\n${output}")
endif()

if("run" IN_LIST RECIPES)
  file(REMOVE "${WORK_DIR}/build/default")
  execute_process(
    COMMAND "${BUILD_DIR}/VarnholtEngineExe" headless=true onlyLuaConsoleLogs=false --quit 1
    WORKING_DIRECTORY "${WORK_DIR}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output
    TIMEOUT 120)
  if(NOT result STREQUAL "0" OR output MATCHES "Failed to mount")
    message(FATAL_ERROR "A run from a root without a build folder failed (${result}):\n${output}")
  endif()
endif()
