#!/usr/bin/env bash
# A windowless run ends through the engine's normal termination when it is sent SIGINT (Ctrl+C)
# or SIGTERM: the executable starts headless in a fresh scratch folder made from DATA_DIR, the
# signal is sent once it has logged "Engine Inited", and it must exit 0 after "Engine Term
# started" and "Engine Terminated". Every wait is a bounded poll.
# Usage: SignalExeTest.sh <exe> <data dir> <scratch dir> <INT|TERM>
set -uo pipefail
exe="$1" data="$2" work="$3" signal="$4"

rm -rf "$work" && mkdir -p "$work" && cp -r "$data"/. "$work"/ || exit 1
cd "$work" || exit 1

# Job control gives the background program default signal dispositions (a non-interactive
# shell would start it with SIGINT ignored).
set -m
"$exe" headless=true onlyLuaConsoleLogs=false > out.txt 2>&1 &
pid=$!

fail() {
  echo "FAIL: $*"
  echo "--- output ---"
  cat out.txt
  kill -9 "$pid" 2>/dev/null
  exit 1
}

# Up to 30 s for the start-up to finish.
for _ in $(seq 600); do
  grep -q "Engine Inited" out.txt && break
  kill -0 "$pid" 2>/dev/null || fail "the engine ended before it logged 'Engine Inited'"
  sleep 0.05
done
grep -q "Engine Inited" out.txt || fail "no 'Engine Inited' within 30 s"

kill -s "$signal" "$pid"

# Up to 30 s for the termination.
for _ in $(seq 600); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
kill -0 "$pid" 2>/dev/null && fail "still running 30 s after SIG$signal"
wait "$pid"
status=$?
[ "$status" -eq 0 ] || fail "exit status $status after SIG$signal, expected 0"

started=$(grep -n "Engine Term started" out.txt | head -n 1 | cut -d: -f1)
ended=$(grep -n "Engine Terminated" out.txt | head -n 1 | cut -d: -f1)
[ -n "$started" ] || fail "no 'Engine Term started' after SIG$signal"
[ -n "$ended" ] || fail "no 'Engine Terminated' after SIG$signal"
[ "$started" -lt "$ended" ] || fail "'Engine Terminated' before 'Engine Term started'"
echo "SIG$signal: clean termination, exit 0"
