#!/usr/bin/env bash
# Installs missing packages, builds, and runs the executable from the repository
# root (its default working folder). Arguments are passed to the executable.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh" default
cd "$root"
exec "$root/build/default/VarnholtEngineExe" "$@"
