# The first command inside clean_root_run's namespaces (sh, given as text): mounts what programs
# in the root need, in this mount namespace only, then enters the root. Arguments: DIR COMMAND...
set -eu
# A normal user's PATH may lack the sbin directories that chroot and ip are in.
PATH=/usr/sbin:/usr/bin:/sbin:/bin
root=$1
shift
mount -t proc proc "$root/proc"
# The host's /sys, read through the user namespace: nothing there is writable from inside.
mount --rbind /sys "$root/sys"
# /dev of its own: the few device files programs use, a private pty instance and shared memory.
# Only those six world-writable character devices are bound in from the host's /dev, one by one,
# never the directory; this runs as the user namespace's root (the user's subordinate ids), so
# through them it can do no more than any user can.
mkdir -p "$root/dev"
mount -t tmpfs -o mode=755 tmpfs "$root/dev"
for node in null zero full random urandom tty; do
  touch "$root/dev/$node"
  mount --bind "/dev/$node" "$root/dev/$node"
done
mkdir "$root/dev/pts" "$root/dev/shm"
mount -t devpts -o newinstance,ptmxmode=0666,mode=620,gid=5 devpts "$root/dev/pts"
ln -s pts/ptmx "$root/dev/ptmx"
ln -s /proc/self/fd "$root/dev/fd"
mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
# A network namespace of its own starts with its loopback down; in the host's, this changes nothing.
if command -v ip >/dev/null; then ip link set lo up 2>/dev/null || true; fi
exec chroot "$root" "$@"
