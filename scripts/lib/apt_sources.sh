# This machine's apt sources, rewritten for another release or for source packages.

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
