#!/usr/bin/env bash
# Installs missing packages, builds, and runs the executable from the repository
# root (its default working folder). Arguments are passed to the executable.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh" default
cd "$root"
exe="$root/build/default/VarnholtEngineExe"
# The built-in test runner takes the command line as it is.
if [[ "${1:-}" == "--run-all-tests" ]]; then
  exec "$exe" "$@"
fi
# The tools (the shader compiler) of this build; a later toolsDir=... on the command line wins.
exec "$exe" "toolsDir=$root/build/default/tools" "$@"
