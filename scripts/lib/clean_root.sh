# Clean Debian roots for testing on a release other than the host's: made with mmdebstrap from
# the host's own apt sources (apt_sources, in common.sh), entered with chroot, always torn
# down.

# clean_root_create DIR SUITE [PACKAGE...]: a fresh root of SUITE in DIR (which must not exist)
# with apt and the packages given.
clean_root_create() {
  local dir=$1 suite=$2
  shift 2
  command -v mmdebstrap >/dev/null || {
    echo "clean root: mmdebstrap is missing (apt-get install mmdebstrap)" >&2
    return 1
  }
  # mmdebstrap copies the file into the root under its own name.
  local sources
  sources=$(mktemp -d)/debian.sources
  apt_sources deb "$suite" >"$sources" || {
    rm -rf "${sources%/*}"
    return 1
  }
  local include=()
  [ $# -eq 0 ] || include=("--include=$(
    IFS=,
    echo "$*"
  )")
  # --variant=apt: what a minimal installation has, so the scripts inside must install the rest.
  local status=0
  mmdebstrap --quiet --variant=apt "${include[@]}" "$suite" "$dir" "$sources" || status=$?
  rm -rf "${sources%/*}"
  return "$status"
}

# clean_root_mount DIR: what programs inside need: proc, sys, dev (with pts and shm), a private
# tmpfs /tmp, and the host's name resolution for apt.
clean_root_mount() {
  local dir=$1
  mount -t proc proc "$dir/proc"
  mount --rbind /sys "$dir/sys"
  mount --make-rslave "$dir/sys"
  mount --rbind /dev "$dir/dev"
  mount --make-rslave "$dir/dev"
  mount -t tmpfs -o mode=1777 tmpfs "$dir/tmp"
  cp -L /etc/resolv.conf "$dir/etc/resolv.conf"
}

# clean_root_stop DIR: ends every process still running inside the root (a server or test
# that an interrupted or failed run left behind), whose open files would keep the mounts busy.
# Processes are found by their root directory, so nothing of the host's is touched.
clean_root_stop() {
  local dir try proc pids
  dir=$(realpath "$1")
  for try in $(seq 50); do
    pids=()
    for proc in /proc/[0-9]*; do
      [ "$(readlink "$proc/root" 2>/dev/null)" = "$dir" ] && pids+=("${proc#/proc/}")
    done
    [ ${#pids[@]} -eq 0 ] && return 0
    kill -KILL "${pids[@]}" 2>/dev/null || true
    sleep 0.1
  done
  echo "clean root: processes ${pids[*]} still run inside $dir" >&2
}

# clean_root_unmount DIR: undoes clean_root_mount, after ending what still runs inside; safe to
# call more than once and after a partial mount. Slave mounts keep the host's /dev and /sys
# untouched by the recursive unmount.
clean_root_unmount() {
  local dir=$1 m
  clean_root_stop "$dir"
  for m in tmp dev sys proc; do
    mountpoint -q "$dir/$m" && umount -R "$dir/$m"
  done
  return 0
}

# clean_root_run DIR COMMAND...: runs a command inside the root as root, with a plain
# environment (the host's variables, DISPLAY among them, stay outside). REVIZA1_IN_CLEAN_ROOT=1
# tells the scripts inside that they cannot make a clean root of their own there.
clean_root_run() {
  local dir=$1
  shift
  chroot "$dir" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin REVIZA1_IN_CLEAN_ROOT=1 "$@"
}

# clean_root_open SUITE [PACKAGE...]: creates and mounts a root in a new directory, sets
# CLEAN_ROOT to it, and removes it when the shell exits, is interrupted or is terminated.
clean_root_open() {
  [ "$(id -u)" -eq 0 ] || {
    echo "clean root: must run as root (chroot and mount)" >&2
    return 1
  }
  CLEAN_ROOT=$(mktemp -d /var/tmp/reviza1-root.XXXXXX)
  trap 'clean_root_close' EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  clean_root_create "$CLEAN_ROOT/root" "$@"
  CLEAN_ROOT=$CLEAN_ROOT/root
  clean_root_mount "$CLEAN_ROOT"
}

# The exit trap of clean_root_open. Nothing is removed while anything is still mounted below
# the root, so a failed unmount can never delete through a bind mount into the host.
clean_root_close() {
  local status=$?
  [ -n "${CLEAN_ROOT:-}" ] || return "$status"
  local top=${CLEAN_ROOT%/root}
  [ -d "$top/root" ] && clean_root_unmount "$top/root"
  if grep -q " $top/" /proc/self/mounts; then
    echo "clean root: $top is still mounted; left in place" >&2
  else
    rm -rf --one-file-system "$top"
  fi
  CLEAN_ROOT=
  return "$status"
}
