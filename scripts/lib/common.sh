# Shared by the scripts: package installation and a private X server.

# Installs the Debian packages that are missing, quietly when none is. On a system without
# apt-get it stops with the list, since package names differ elsewhere.
ensure_packages() {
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
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
}

# What building and running the program needs.
BUILD_PACKAGES=(build-essential cmake libbullet-dev freeglut3-dev libglu1-mesa-dev
  libgl1-mesa-dri)
# What recording the window without a display needs.
RECORD_PACKAGES=(xvfb xauth x11-apps x11-utils xdotool imagemagick)
# What scripts/package needs beyond the build's packages, which hold debian/control's
# Build-Depends (dpkg-buildpackage checks them).
PACKAGE_PACKAGES=(debhelper dpkg-dev)
# What scripts/check-package needs beyond those: Debian's checkers and the clean roots.
PACKAGE_CHECK_PACKAGES=(lintian desktop-file-utils appstream devscripts mmdebstrap)
# What scripts/pictures needs beyond both, for the height plot.
PICTURE_PACKAGES=(gnuplot-nox)
# What the test suite needs beyond both.
TEST_PACKAGES=(libgtest-dev libbenchmark-dev libx11-dev apitrace mesa-utils valgrind
  clang-format clang-tidy)
# What scripts/bench needs beyond the test suite: the contact-tracking plot and reading the
# benchmarks' JSON results.
BENCH_PACKAGES=(gnuplot-nox jq)

# Starts Xvfb on a free display number and exports DISPLAY; stops it when the shell exits.
start_xvfb() {
  local fifo
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -noreset -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  XVFB_PID=$!
  local number
  read -r number <"$fifo"
  rm -f "$fifo"
  export DISPLAY=":$number"
  trap 'kill "$XVFB_PID" 2>/dev/null' EXIT
}
