#!/usr/bin/env bash
# Runs the executable's built-in tests in a scratch folder of their own,
# build/<preset>/builtin-tests, made afresh from tests/builtin/data with a copy of the engine's
# assets: the tests read their configuration files from the folder they run in, and delete and
# remake "library" and "scratchAssets" there. The arguments go to the test runner (Catch2):
#   scripts/builtin-tests.sh "[headless]"
#   xvfb-run -a scripts/builtin-tests.sh "test/*"      # the cases that open a window need a display
# QX_PRESET names the build (default: "default"), which scripts/build.sh must have made.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/${QX_PRESET:-default}"
exe="$build/VarnholtEngineExe"
if [[ ! -x "$exe" ]]; then
  echo "builtin-tests: $exe is missing: build it first (scripts/build.sh ${QX_PRESET:-default})" >&2
  exit 1
fi
work="$build/builtin-tests"
cmake -DEXE="$exe" -DDATA_DIR="$root/tests/builtin/data" -DENGINE_ASSETS_DIR="$root/engineRoot/assets" \
      -DTOOLS_DIR="$build/tools" -DWORK_DIR="$work" -DCASE=prepare -P "$root/tests/builtin/BuiltInRunnerTest.cmake"
cd "$work"
exec "$exe" --run-all-tests "$@"
