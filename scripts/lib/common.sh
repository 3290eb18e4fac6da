# What every script shares, each job in its own file: the packages each job needs and their
# installation, this machine's apt sources, clean-up at exit and guarded signals, the tree and
# its builds, and a private X server.
for part in packages apt_sources processes build xvfb; do
  # shellcheck source=/dev/null
  . "$(dirname "${BASH_SOURCE[0]}")/$part.sh"
done
unset part
