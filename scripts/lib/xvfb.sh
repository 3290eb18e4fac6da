# A private X server for the scripts that draw.

# Starts Xvfb on a free display number and exports DISPLAY; stops it when the shell exits.
# Fails with Xvfb's own messages if it ends or does not answer within 30 s.
start_xvfb() {
  local fifo log number=
  fifo=$(mktemp -u)
  log=$(mktemp)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -noreset -nolisten tcp 3>"$fifo" >/dev/null 2>"$log" &
  XVFB_PID=$!
  on_exit 'kill_pid "$XVFB_PID"'
  # The server writes its display number once it accepts connections; end of file means it
  # ended first.
  read -r -t 30 number <"$fifo" || true
  rm -f "$fifo"
  if [ -z "$number" ]; then
    echo "Xvfb did not start:" >&2
    cat "$log" >&2
    rm -f "$log"
    exit 1
  fi
  rm -f "$log"
  export DISPLAY=":$number"
}
