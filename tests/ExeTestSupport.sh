# Helpers of the shell tests that run VarnholtEngineExe in the background (sourced): the script
# sets pid to the program's process id and has it write out.txt in the working folder. Every
# wait is a bounded poll.

# Prints the failure and the program's output, kills the program and fails the script.
fail() {
  echo "FAIL: $*"
  echo "--- output ---"
  cat out.txt
  kill -9 "$pid" 2>/dev/null
  exit 1
}

# Runs the command given as arguments every 50 ms, up to 30 s, while the engine runs.
poll() {
  for _ in $(seq 600); do
    "$@" && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

# Sets window to the X11 id of the program's first window; false while it has none.
window=""
find_window() {
  window=$(xdotool search --pid "$pid" 2>/dev/null | head -n 1)
  [ -n "$window" ]
}

# Sends the signal (INT or TERM) and fails unless the program ends within 30 s with exit code 0.
stop_with_signal() {
  kill -s "$1" "$pid"
  for _ in $(seq 600); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$pid" 2>/dev/null && fail "still running 30 s after SIG$1"
  wait "$pid"
  local status=$?
  [ "$status" -eq 0 ] || fail "exit status $status after SIG$1, expected 0"
}
