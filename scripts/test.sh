#!/usr/bin/env bash
# Installs missing packages, builds, and runs every test through CTest.
# Usage: scripts/test.sh [preset]   (presets: default, asan)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
preset="${1:-default}"
"$root/scripts/build.sh" "$preset"
cd "$root"
ctest --preset "$preset" -j"$(nproc)"
