# The source tree and the builds: the tree as the roots get it, its date, a build's paths, and
# quiet steps.

# CTest runs as many tests at once as the machine has processors, as Ninja builds.
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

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
