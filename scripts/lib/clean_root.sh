# Clean Debian roots, made and entered as the invoking user in user namespaces, root included:
# a root's ids 0 to 65535 are that user's first subordinate ids, so nothing inside acts as, or
# owns files as, the host's root or the user. Mounts exist only in mount namespaces that end with
# their command, so none is ever left below a root, and removing one cannot reach into the host.

# clean_root_ready: gives the user subordinate ids if it has none (add_subordinate_ids), then
# fails with what to change when the kernel still refuses this user a user namespace with them
# mapped.
clean_root_ready() {
  local user
  user=$(id -un)
  add_subordinate_ids "$user"
  in_userns true 2>/dev/null && return 0
  echo "clean root: $user cannot make a user namespace with its subordinate ids:" >&2
  if [ "$(cat /proc/sys/kernel/unprivileged_userns_clone 2>/dev/null)" = 0 ]; then
    echo "  the kernel allows none: sudo sysctl -w kernel.unprivileged_userns_clone=1" >&2
  elif [ "$(cat /proc/sys/user/max_user_namespaces 2>/dev/null)" = 0 ]; then
    echo "  the kernel allows none: sudo sysctl -w user.max_user_namespaces=10000" >&2
  elif [ "$(cat /proc/sys/kernel/apparmor_restrict_unprivileged_userns 2>/dev/null)" = 1 ]; then
    echo "  AppArmor forbids them: sudo sysctl -w kernel.apparmor_restrict_unprivileged_userns=0" >&2
  else
    in_userns true
  fi
  return 1
}

# add_subordinate_ids USER: gives USER, unless it has them, the first free 65536 subordinate user
# and group ids, as useradd does for new users.
add_subordinate_ids() {
  local user=$1
  if [ "$(subordinate_ids /etc/subuid "$user")" != none ] &&
    [ "$(subordinate_ids /etc/subgid "$user")" != none ]; then
    return 0
  fi
  local from
  from=$(cat /etc/subuid /etc/subgid 2>/dev/null |
    awk -F: '$2 + $3 > end { end = $2 + $3 } END { print (end > 100000 ? end : 100000) }')
  local range=$from-$((from + 65535))
  as_root "give $user the subordinate ids $range for its clean roots" \
    "usermod --add-subuids $range --add-subgids $range $user"
  "${AS_ROOT[@]}" usermod --add-subuids "$range" --add-subgids "$range" "$user"
}

# subordinate_ids FILE [USER]: the first of USER's (the invoking user's) 65536 subordinate ids in
# FILE, or "none". Read by name: unshare's own --map-auto takes, for root, the first line whose
# name reads as number 0.
subordinate_ids() {
  awk -F: -v user="${2:-$(id -un)}" '$1 == user && $3 >= 65536 { print $2; found = 1; exit }
    END { if (!found) print "none" }' "$1" 2>/dev/null || echo none
}

# in_userns COMMAND...: runs COMMAND as root of a new user namespace that maps ids 0 to 65535 to
# the user's subordinate ids.
in_userns() {
  unshare --map-users="$(subordinate_ids /etc/subuid),0,65536" \
    --map-groups="$(subordinate_ids /etc/subgid),0,65536" --setuid 0 --setgid 0 "$@"
}

# clean_root_tarball FILE SUITE [MMDEBSTRAP-OPTION...]: a minimal root of Debian SUITE
# (--variant=apt: what a minimal installation has, so whatever runs inside must install the
# rest) as a tarball, from this machine's apt sources.
clean_root_tarball() {
  local file=$1 suite=$2
  shift 2
  local dir status=0
  dir=$(mktemp -d)
  # mmdebstrap copies the file into the root under its own name.
  apt_sources deb "$suite" >"$dir/debian.sources" &&
    mmdebstrap --quiet --mode=unshare --variant=apt "$@" "$suite" "$file" "$dir/debian.sources" ||
    status=$?
  rm -rf "$dir"
  return "$status"
}

# foreign_root_tarball FILE ARCH PACKAGE...: a clean Debian 12 root (clean_root_tarball) with
# ARCH added to its dpkg's architectures beside the host's, and PACKAGEs
# (ARCH's ones named NAME:ARCH) installed while it is made.
foreign_root_tarball() {
  local file=$1 arch=$2
  shift 2
  local packages
  packages=$(IFS=,; echo "$*")
  clean_root_tarball "$file" bookworm --architectures="$(dpkg --print-architecture),$arch" \
    --include="$packages"
}

# clean_root_open TARBALL: unpacks the root into a new directory, which the namespace's root
# makes and owns, sets CLEAN_ROOT to it and removes it when the script exits (on_exit). Device
# files are left out: no user namespace can make them, and entering binds the few programs need.
clean_root_open() {
  CLEAN_ROOT=$(in_userns mktemp -d /var/tmp/reviza1-root.XXXXXX)
  on_exit clean_root_close
  clean_root_unpack / <"$1"
}

# clean_root_unpack DIR: unpacks the tar stream on standard input into DIR inside the root, owned
# as the archive says, by the root's ids.
clean_root_unpack() {
  in_userns sh -c 'mkdir -p "$1" && tar --exclude=./dev -x -C "$1"' - "$CLEAN_ROOT/$1"
}

# clean_root_run [--offline] COMMAND...: runs COMMAND in CLEAN_ROOT as its root, with a plain
# environment (the host's DISPLAY and the rest stay outside), in new mount and pid namespaces:
# every process it starts ends with it. --offline adds a network namespace of its own: X and
# Wayland clients find servers by abstract sockets, which belong to a network namespace, so a
# test inside can reach no server but the ones it started. REVIZA1_IN_CLEAN_ROOT=1 tells the
# scripts inside that they cannot make a root of their own there.
clean_root_run() {
  local namespaces=(--mount --pid --fork --kill-child)
  if [ "$1" = --offline ]; then
    namespaces+=(--net)
    shift
  fi
  # The script is passed as text: the namespace's root need not be able to read the checkout.
  in_userns "${namespaces[@]}" sh -c "$(cat "$(dirname "${BASH_SOURCE[0]}")/enter_root.sh")" \
    enter-root "$CLEAN_ROOT" \
    /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin REVIZA1_IN_CLEAN_ROOT=1 "$@"
}

# The exit action of clean_root_open. Nothing is removed while anything is mounted below the
# root (which only a mount made outside these scripts could be).
clean_root_close() {
  [ -n "${CLEAN_ROOT:-}" ] || return 0
  if grep -q " $CLEAN_ROOT[/ ]" /proc/self/mounts; then
    echo "clean root: $CLEAN_ROOT has a mount below it; left in place" >&2
  else
    in_userns rm -rf --one-file-system "$CLEAN_ROOT"
  fi
  CLEAN_ROOT=
}
