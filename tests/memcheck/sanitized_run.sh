#!/usr/bin/env bash
# The sanitize build's program on a private X server: it runs past the sphere's trips into and
# out of the trigger, is closed like a user would close it, and must end with status 0 and no
# sanitizer report on its standard error.
# Usage: sanitized_run.sh BUILD_DIR
set -euo pipefail
here=$(dirname "$0")
. "$here/../../scripts/lib/common.sh"
. "$here/../../scripts/lib/window.sh"
load_build "$1"

# The sphere enters the trigger at tick 258 and last leaves it at tick 314 (tools/height_trace);
# frames follow ticks one for one, so 400 frames cover both events with every contact path.
frames=400

start_xvfb
work=$(mktemp -d)
on_exit 'rm -rf "$work"'

# The timeout only bounds a program that ignores the close request; a good run never meets it.
timeout 120 env REVIZA1_FRAME_LOG="$work/frames" LD_PRELOAD="$reviza1_frame_probe" \
  "$reviza1_program" 2>"$work/stderr" &
pid=$!
wait_for_window "$pid" >/dev/null || {
  cat "$work/stderr" >&2
  exit 1
}
for _ in $(seq 600); do
  [ -f "$work/frames" ] && [ "$(wc -l <"$work/frames")" -ge "$frames" ] && break
  alive "$pid" || break
  sleep 0.1
done
drawn=$(wc -l <"$work/frames" 2>/dev/null || echo 0)
status=0
close_window "$pid" || status=1

if grep -qE 'ERROR: AddressSanitizer|runtime error|LeakSanitizer' "$work/stderr"; then
  status=1
fi
if [ "$status" -ne 0 ] || [ "$drawn" -lt "$frames" ]; then
  echo "sanitized run failed after $drawn frames; its standard error:" >&2
  cat "$work/stderr" >&2
  exit 1
fi
echo "sanitized reviza1 drew $drawn frames and exited with status 0, no sanitizer report"
