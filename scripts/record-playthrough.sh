#!/usr/bin/env bash
# Re-records the play-through of the shipped level: builds, runs the play-through bot (the
# hidden test case "[.playbot]") headless, checks that it won in one life, and writes its
# recording, compressed by the engine's own "--compress", to tests/data/playthrough/level.inputs.lz4
# and its trace to tests/data/playthrough/level.trace.yaml. Run it (and commit both files)
# whenever a change alters the simulation on purpose; the same build gives the same bytes.
# Usage: scripts/record-playthrough.sh [preset]   (default: "default")
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
preset="${1:-default}"
build="$root/build/$preset"
cd "$root"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j"${JOBS:-6}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
start=$(date +%s)
if ! PLAYTHROUGH_OUT="$work/out" ALSOFT_DRIVERS=null "$build/quorvex_tests" "[.playbot]"; then
  echo "record-playthrough: the bot did not win the level in one life; nothing written" >&2
  exit 1
fi
echo "record-playthrough: the bot's run took $(( $(date +%s) - start )) s"

# The engine runs its "--compress" command in a working folder of its own.
cp -r "$root/tests/data/engine" "$work/exe"
cp "$work/out/level.inputs.yaml" "$work/exe/level.inputs.yaml"
(cd "$work/exe" && "$build/VarnholtEngineExe" headless=true --compress level.inputs.yaml level.inputs.lz4 --quit >/dev/null)
mkdir -p "$root/tests/data/playthrough"
cp "$work/exe/level.inputs.lz4" "$root/tests/data/playthrough/level.inputs.lz4"
cp "$work/out/level.trace.yaml" "$root/tests/data/playthrough/level.trace.yaml"
echo "record-playthrough: wrote tests/data/playthrough/level.inputs.lz4 ($(stat -c %s "$work/out/level.inputs.yaml") bytes of YAML," \
     "$(stat -c %s "$root/tests/data/playthrough/level.inputs.lz4") packed) and level.trace.yaml ($(wc -l <"$work/out/level.trace.yaml") lines)"
