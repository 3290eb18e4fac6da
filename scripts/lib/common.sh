# Shared by the scripts: package installation, clean-up at exit, guarded signals, the build's
# paths and a private X server.

# Installs the Debian packages that are missing, quietly when none is; through sudo when not
# root, saying so. Without apt-get, or without root and sudo, it stops before any work with the
# list and the command that installs it. A first argument --no-upgrade leaves the installed
# packages as they are, even where the new ones would rather have newer versions of them.
ensure_packages() {
  local options=()
  if [ "${1:-}" = --no-upgrade ]; then
    options=(--no-upgrade)
    shift
  fi
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if ! command -v apt-get >/dev/null; then
    echo "Please install the equivalents of these Debian packages: ${missing[*]}" >&2
    exit 1
  fi
  as_root "install ${missing[*]}" "apt-get install --no-install-recommends ${missing[*]}"
  "${AS_ROOT[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${AS_ROOT[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
    --no-install-recommends "${options[@]}" "${missing[@]}" >/dev/null
}

# as_root WHAT COMMAND: sets AS_ROOT to the prefix that runs a command as root: nothing for root,
# sudo for a user who may use it (said in one line, with WHAT). Anyone else is told the COMMAND
# to run as root, and the script stops.
as_root() {
  AS_ROOT=()
  [ "$(id -u)" -eq 0 ] && return 0
  if command -v sudo >/dev/null && { sudo -n true 2>/dev/null || [ -t 0 ]; }; then
    AS_ROOT=(sudo)
    echo "Using sudo to $1"
    return 0
  fi
  echo "${0##*/} needs root once to $1. As root, run:" >&2
  echo "  $2" >&2
  echo "then run ${0##*/} again." >&2
  exit 1
}

# apt_sources TYPE [SUITE]: a deb822 sources file with TYPE entries (deb or deb-src) for Debian
# release SUITE (the host's own if not given), made from this machine's active Debian sources
# with the host's release name swapped for SUITE (stable, -updates, -security alike). The mirror is whatever this machine
# already uses, so nothing names one. Comments and the stanzas of other releases are dropped;
# every field of a stanza is kept, continuation lines (an inline key) included.
apt_sources() {
  local type=$1 suite=${2:-} host
  host=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  [ -n "$host" ] || {
    echo "apt sources: /etc/os-release names no release" >&2
    return 1
  }
  suite=${suite:-$host}
  local files=()
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && grep -q "^Suites:.*\b$host\b" "$f" && files+=("$f")
  done
  [ ${#files[@]} -ne 0 ] || {
    echo "apt sources: no deb822 file in /etc/apt/sources.list.d/ lists '$host'" >&2
    return 1
  }
  awk -v host="$host" -v suite="$suite" -v type="$type" '
    function flush() { if (keep && text != "") printf "%s\n", text; text = ""; keep = 0 }
    /^[[:space:]]*$/ { flush(); next }
    /^#/ { next }
    /^Types:/ { $0 = "Types: " type }
    /^Suites:/ { if ($0 ~ "[[:space:]]" host "([[:space:]-]|$)") keep = 1; gsub(host, suite) }
    { text = text $0 "\n" }
    END { flush() }' "${files[@]}"
}

# What building and running the program needs: what the package's build needs
# (debian/control's Build-Depends, without debhelper, which only that build uses, and without
# versions), the compilers, Ninja, which the presets build with, and Mesa's drivers.
mapfile -t BUILD_PACKAGES < <(
  sed -n '/^Build-Depends:/,/^[^[:space:]]*:/{s/^Build-Depends://;/^[^[:space:]]*:/d;p}' \
    "$(dirname "${BASH_SOURCE[0]}")/../../debian/control" |
    tr ',' '\n' | sed 's/(.*)//;s/[[:space:]]//g' | grep -v -e '^$' -e '^debhelper')
BUILD_PACKAGES+=(build-essential ninja-build libgl1-mesa-dri)
# What recording the window without a display needs: the server, xwd and ImageMagick.
RECORD_PACKAGES=(xvfb x11-apps imagemagick)
# What building the package on this machine needs beyond the build's packages, which hold
# debian/control's Build-Depends (dpkg-buildpackage checks them): reprotest's builds, and
# scripts/package's inside a clean root, where sbuild cannot make one.
PACKAGE_PACKAGES=(debhelper dpkg-dev)
# What scripts/check-package needs beyond those: Debian's checkers (hardening-check is in
# devscripts), diffoscope for reprotest to show a difference, and the locale sources reprotest's
# varied locale is compiled from.
PACKAGE_CHECK_PACKAGES=(lintian desktop-file-utils appstream devscripts blhc reprotest
  diffoscope-minimal locales)
# What making and entering clean roots needs (scripts/lib/clean_root.sh): mmdebstrap, newuidmap
# for the id maps, mount; and sbuild and autopkgtest for the package's build and testbeds.
ROOT_PACKAGES=(mmdebstrap uidmap mount sbuild autopkgtest)
# What scripts/pictures needs beyond both, for the guide's plots.
PICTURE_PACKAGES=(gnuplot-nox)
# What building for Windows needs beyond building for Linux: the MinGW cross compiler, the
# Debian source tools for freeglut and Bullet, and GoogleTest's sources for the Windows tests.
WINDOWS_BUILD_PACKAGES=(g++-mingw-w64-x86-64 mingw-w64-tools dpkg-dev libgtest-dev)
# What the quick loop (cmake --workflow --preset dev, set up by scripts/setup) needs beyond the
# build's packages: Ninja, GoogleTest, XTEST for the desktop tests' helpers (built, not run), EGL
# for the harness's projection, a private X server, and apitrace for the traced frames, which
# the tests read through a Python program.
DEV_PACKAGES=(ninja-build libgtest-dev libxtst-dev libegl-dev xvfb apitrace python3)
# What the whole test suite needs beyond the build's and the recording's packages: the quick
# loop's, Google Benchmark, glxinfo, Valgrind, and clang with its format and lint tools.
TEST_PACKAGES=("${DEV_PACKAGES[@]}" libbenchmark-dev libx11-dev mesa-utils valgrind clang
  clang-format clang-tidy)
# What building for arm64 needs in a root with that architecture added (the build's packages for
# arm64, built by the host's cross compiler; the package's own arm64 build has sbuild install
# them from debian/control), and what scripts/test-arm64 needs there beyond it: qemu, this
# architecture's build and quick-loop packages for the harness that drives the emulated program,
# the arm64 test and GL packages, and apitrace's arm64 wrappers for the emulated program's GL
# calls.
ARM64_PACKAGE_PACKAGES=(build-essential crossbuild-essential-arm64 cmake libbullet-dev:arm64
  libglut-dev:arm64 libglu1-mesa-dev:arm64 libx11-dev:arm64)
ARM64_TEST_PACKAGES=(qemu-user-static "${BUILD_PACKAGES[@]}" "${DEV_PACKAGES[@]}"
  libgtest-dev:arm64 libgl1-mesa-dri:arm64 apitrace-tracers:arm64)
# What a user's arm64 root needs beyond the package to run its smoke test here: qemu, and the
# test's own dependencies (debian/tests/control).
ARM64_RUN_PACKAGES=(qemu-user-static python3 python3-xlib xvfb)
# What the browser build's clean Debian 13 root holds (scripts/lib/web_root.sh): emscripten and
# node, the build tools, dpkg-dev for the source packages, GoogleTest's sources and python3 for
# the font.
WEB_ROOT_PACKAGES=(emscripten cmake ninja-build dpkg-dev libgtest-dev nodejs python3
  ca-certificates)
# What scripts/test-web needs on this machine beyond the quick loop's packages: the three
# engines (chromium and WebKitGTK's MiniBrowser with their WebDriver servers, for selenium, and
# Firefox ESR), node for puppeteer-core, which drives Firefox (npm apart: scripts/test-web), and
# PIL for the frames it compares.
WEB_TEST_PACKAGES=(chromium chromium-driver webkit2gtk-driver firefox-esr nodejs
  python3-selenium python3-pil)
# The desktops the desktop tests run the program on: openbox, and Weston with Xwayland.
DESKTOP_PACKAGES=(openbox weston xwayland)
# Everything scripts/test and the scripts it runs install, asked for once before any work starts.
# Inside a clean root (scripts/test-debian) the steps that make roots of their own and the
# Windows tests are left out.
TEST_COMMAND_PACKAGES=("${BUILD_PACKAGES[@]}" "${RECORD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
  "${DESKTOP_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}" "${PACKAGE_CHECK_PACKAGES[@]}")
if [ -z "${REVIZA1_IN_CLEAN_ROOT:-}" ]; then
  TEST_COMMAND_PACKAGES+=("${ROOT_PACKAGES[@]}" "${WINDOWS_BUILD_PACKAGES[@]}" wine
    "${WEB_TEST_PACKAGES[@]}")
fi
# What scripts/bench needs beyond the test suite: the contact-tracking plot and the report
# program (bench/report.py).
BENCH_PACKAGES=(gnuplot-nox python3)

# CTest runs as many tests at once as the machine has processors, as Ninja builds.
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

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

# quiet COMMAND...: runs COMMAND with its output held back, shown only if it fails: the
# libraries' own warnings and progress are not ours to fix.
quiet() {
  local log status=0
  log=$(mktemp)
  "$@" >"$log" 2>&1 || status=$?
  [ "$status" -eq 0 ] || cat "$log" >&2
  rm -f "$log"
  return "$status"
}

# source_tree: the tree as a tar stream on standard output, without the build trees, the
# recordings and the repository, which a package build or a clean root has no use for.
source_tree() { tar -c --exclude=./build --exclude=./out --exclude=./.git .; }

# source_date_epoch: the time a build of this tree is dated (SOURCE_DATE_EPOCH): the last
# commit's, or debian/changelog's in a tree exported without the repository.
source_date_epoch() {
  git log -1 --format=%ct 2>/dev/null || dpkg-parsechangelog --show-field Timestamp
}

# load_build BUILD_DIR: the paths of that build's program and helpers (reviza1_program,
# reviza1_close_window, reviza1_find_window, reviza1_frame_probe, ...), as CMake wrote them.
load_build() {
  if [ ! -f "$1/reviza1-paths.sh" ]; then
    echo "$1/reviza1-paths.sh is missing: configure that build first (cmake --preset ...)" >&2
    exit 1
  fi
  # shellcheck source=/dev/null
  . "$1/reviza1-paths.sh"
}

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

# web_test_modules: sets node_modules to what drives Firefox in the page's tests and benchmark
# (puppeteer-core), as tests/web/package-lock.json pins it, installed once for each lock in the
# cache; made in a directory of this run's own and moved into place whole, so that two runs
# cannot meet half-made. npm runs inside that directory rather than with --prefix, which would
# also move its global configuration (and the certificate settings a machine keeps there) to
# PREFIX/etc/npmrc. The registry's connection has been seen to fail once and work on the next
# try, so it is tried three times.
web_test_modules() {
  # Debian's npm is a package of its own; NodeSource's nodejs has one inside, and conflicts with
  # it.
  command -v npm >/dev/null || ensure_packages npm
  npm_cache=${XDG_CACHE_HOME:-$HOME/.cache}/reviza1/web-test
  node_modules=$npm_cache/node_modules-$(cat tests/web/package.json tests/web/package-lock.json |
    sha256sum | cut -c1-12)
  if [ ! -d "$node_modules" ]; then
    mkdir -p "$npm_cache"
    partial=$(mktemp -d "$npm_cache/partial.XXXXXX")
    on_exit 'rm -rf "$partial"'
    cp tests/web/package.json tests/web/package-lock.json "$partial/"
    for attempt in 1 2 3; do
      (cd "$partial" && npm ci --no-audit --no-fund --loglevel=error) >&2 && break
      [ "$attempt" -lt 3 ] || exit 1
    done
    mv -T "$partial/node_modules" "$node_modules" 2>/dev/null || [ -d "$node_modules" ]
  fi
}
