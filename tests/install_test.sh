#!/usr/bin/env bash
# Installs the build into a scratch DESTDIR and checks that the installed program opens its
# window on a private X server and exits with status 0 when the window is closed.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$1
here=$(dirname "$0")
. "$here/../scripts/lib/common.sh"
. "$here/../scripts/lib/window.sh"
load_build "$build"

start_xvfb
root=$(mktemp -d)
on_exit 'rm -rf "$root"'

# /usr as the package has it; DESTDIR keeps the real /usr untouched.
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
for file in usr/bin/reviza1 usr/share/man/man1/reviza1.1 \
  usr/share/applications/invalid.reviza1.ReviZA1.desktop \
  usr/share/metainfo/invalid.reviza1.ReviZA1.metainfo.xml \
  usr/share/icons/hicolor/{16x16,22x22,24x24,32x32,48x48,64x64,128x128}/apps/reviza1.png \
  usr/share/doc/reviza1/{README.md,LICENSE} \
  usr/share/doc/reviza1/docs/{screenshot.png,first-seconds.gif,height.png}; do
  [ -f "$root/$file" ] || {
    echo "not installed: /$file" >&2
    exit 1
  }
done
[ -x "$root/usr/bin/reviza1" ] || {
  echo "/usr/bin/reviza1 is not executable" >&2
  exit 1
}

# Run from an unrelated directory, so nothing is found relative to the build or source tree.
cd "$root"
timeout 60 "$root/usr/bin/reviza1" &
pid=$!
wait_for_window "$pid" >/dev/null
close_window "$pid"
echo "installed reviza1 opened its window and exited with status 0"
