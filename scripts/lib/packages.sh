# The Debian packages each job needs, one list per job, and their installation.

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
