# Shared by scripts/run, scripts/pictures, scripts/bench and tests/recording: finds the
# program's window on the current display, records it, and closes it the way a window manager's
# close button does; writes frames as a GIF. The build's find-window, first-frame and
# close-window know the program's title; common.sh and the build's paths (load_build) come
# first.

# wait_for_window PID: prints the window's id once it exists; fails after 10 s or when the
# program PID has ended.
wait_for_window() {
  local pid=$1 id _
  for _ in $(seq 100); do
    if id=$("$reviza1_find_window"); then
      echo "$id"
      return 0
    fi
    alive "$pid" || break
    sleep 0.1
  done
  echo "The program's window did not appear." >&2
  return 1
}

# close_window PID: asks the window to close and fails unless the program PID then exits with
# status 0 within 10 s.
close_window() {
  local pid=$1 status=0 _
  is_pid "$pid" || return 1
  "$reviza1_close_window"
  for _ in $(seq 100); do
    alive "$pid" || break
    sleep 0.1
  done
  if alive "$pid"; then
    echo "reviza1 did not end within 10 s of its window being closed." >&2
    return 1
  fi
  wait "$pid" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "reviza1 exited with status $status after its window was closed." >&2
    return 1
  fi
}

# write_gif GIF FRAME...: the frames as a looping GIF, 0.2 s each.
write_gif() {
  local gif=$1
  shift
  # A shared 64-colour palette and frame differencing keep the GIF small: the grey background
  # and the still objects then cost almost nothing per frame. A frame of greys alone (a black
  # or grey first one) is read and quantized as a grey image, and the differencing paints every
  # later frame onto the first one's canvas, which would turn them all grey; -type TrueColor
  # keeps each frame in RGB up to the GIF's palette. A GIF holds no dates, so the same frames
  # give the same file.
  convert -delay 20 -loop 0 "$@" +dither -colors 64 -type TrueColor -layers Optimize "$gif"
}

# record_window DIR: runs the build's program for about eight seconds from its first frame,
# grabs its window every 0.2 s into DIR/frames/NNN.png, writes DIR/first-seconds.gif and
# DIR/last-frame.png, then closes the window.
record_window() {
  local dir=$1
  local frames=40 period=0.2
  rm -rf "$dir/frames"
  mkdir -p "$dir/frames"

  # The timeout only bounds a program that ignores the close request; a good run never meets it.
  timeout 60 "$reviza1_program" &
  local pid=$! id
  # Grabs start at the first frame: before it the window holds no picture of the program's.
  if ! id=$(wait_for_window "$pid") || ! "$reviza1_first_frame"; then
    kill_pid "$pid"
    return 1
  fi

  # Each grab is scheduled against the start time, so slow grabs do not stretch the recording.
  # xwd is fast enough for that; the conversion to PNG happens afterwards.
  local start i wait
  start=$(date +%s.%N)
  for ((i = 0; i < frames; ++i)); do
    wait=$(awk -v s="$start" -v i="$i" -v p="$period" -v n="$(date +%s.%N)" \
      'BEGIN { w = s + i * p - n; if (w < 0) w = 0; print w }')
    sleep "$wait"
    xwd -silent -id "$id" >"$dir/frames/$(printf %03d "$i").xwd"
  done
  close_window "$pid"

  local frame
  for frame in "$dir"/frames/*.xwd; do
    convert "xwd:$frame" "${frame%.xwd}.png"
    rm "$frame"
  done
  cp "$dir/frames/$(printf %03d $((frames - 1))).png" "$dir/last-frame.png"
  write_gif "$dir/first-seconds.gif" "$dir"/frames/*.png
}
