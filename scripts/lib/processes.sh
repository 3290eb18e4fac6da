# Clean-up at exit and signals sent only to real process ids.

# on_exit COMMAND: runs COMMAND (a string for eval) when the script exits, the last one
# registered first. A failing command does not change the script's exit status.
REVIZA1_ON_EXIT=()
on_exit() {
  REVIZA1_ON_EXIT=("$1" "${REVIZA1_ON_EXIT[@]}")
  trap run_on_exit EXIT
}
run_on_exit() {
  local status=$? command
  for command in "${REVIZA1_ON_EXIT[@]}"; do eval "$command" || true; done
  exit "$status"
}

# is_pid VALUE: whether VALUE is a process id a signal may go to. kill with an empty value
# fails, but 0 signals the shell's own process group and -1 every process the user may
# signal, so nothing else is ever passed on.
is_pid() { [[ ${1:-} =~ ^[1-9][0-9]*$ ]]; }
# kill_pid PID: SIGTERM to PID if it is one, quietly; fails if nothing was signalled.
kill_pid() { is_pid "${1:-}" && kill "$1" 2>/dev/null; }
# alive PID: whether PID is a process id and that process still runs.
alive() { is_pid "${1:-}" && kill -0 "$1" 2>/dev/null; }
