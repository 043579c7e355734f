#!/usr/bin/env bash
# Installs missing packages, builds, and runs the executable from the repository
# root (its default working folder). Arguments are passed to the executable.
# QX_PRESET names the build to make and run (default: "default", e.g. QX_PRESET=asan).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
preset="${QX_PRESET:-default}"
"$root/scripts/build.sh" "$preset"
build="$root/build/$preset"
# The built-in tests run in a folder of their own.
if [[ "${1:-}" == "--run-all-tests" ]]; then
  shift
  QX_PRESET="$preset" exec "$root/scripts/builtin-tests.sh" "$@"
fi
cd "$root"
# The configuration names no build folder: this build's tools (the shader compiler) and the
# assets it copies (the UI font) come from here, mounted after the configuration's own two
# folders. Later key=value arguments win.
quoted="${build//\'/\'\'}"
exec "$build/VarnholtEngineExe" "toolsDir=$build/tools" \
  "mountAssets=[engineRoot/assets, assets, '$quoted/assets']" "$@"
