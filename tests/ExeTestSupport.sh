# Helpers of the shell tests that run VarnholtEngineExe in the background (sourced): the script
# sets pid to the program's process id and has it write out.txt in the working folder. Every
# wait is a bounded poll.

# Prints the failure and the program's output, kills the program and fails the script. A
# script may define on_fail, run first (to keep a picture of the window, say).
fail() {
  echo "FAIL: $*"
  declare -F on_fail >/dev/null && on_fail
  echo "--- output ---"
  cat out.txt
  kill -9 "$pid" 2>/dev/null
  exit 1
}

# Runs the command given after the number of seconds every 50 ms, up to that many seconds,
# while the engine runs.
poll_up_to() {
  local seconds="$1"
  shift
  for _ in $(seq $((seconds * 20))); do
    "$@" && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

# Runs the command given as arguments every 50 ms, up to 30 s, while the engine runs.
poll() {
  poll_up_to 30 "$@"
}

# Sets window to the X11 id of the program's first window; false while it has none.
window=""
find_window() {
  window=$(xdotool search --pid "$pid" 2>/dev/null | head -n 1)
  [ -n "$window" ]
}

# Fails unless the program ends within 30 s with exit code 0; what names the cause in messages.
expect_clean_exit() {
  for _ in $(seq 600); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$pid" 2>/dev/null && fail "still running 30 s after $1"
  wait "$pid"
  local status=$?
  [ "$status" -eq 0 ] || fail "exit status $status after $1, expected 0"
}

# Sends the signal (INT or TERM) and fails unless the program ends within 30 s with exit code 0.
stop_with_signal() {
  kill -s "$1" "$pid"
  expect_clean_exit "SIG$1"
}
