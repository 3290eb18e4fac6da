# The checks of a built Debian package that scripts/check-package runs, one function each, so a
# package built for another architecture can take the ones that apply to it. common.sh and
# clean_root.sh come first.

package_check_fail() {
  echo "check-package: $*" >&2
  exit 1
}

# check_build_log LOG: blhc finds every compile and link in the build log and fails any that
# lacks a hardening flag dpkg-buildflags gives. --bindnow since debian/rules asks for immediate
# binding; not --pie, which GCC in Debian enables by default without a flag.
check_build_log() {
  blhc --bindnow "$1" ||
    package_check_fail "blhc: the compiles and links above lack hardening flags"
  echo "check-package: blhc --bindnow: every compile and link has the hardening flags"
}

# check_reproducible SOURCE: reprotest builds the package twice from copies of the source tree
# SOURCE, the second time with a different build path, time zone (TZ GMT+12 and GMT-14), locale
# (C.UTF-8 and et_EE.UTF-8, whose collation sorts ASCII differently), umask (0022 and 0002),
# HOME, PATH, an extra environment variable, CPUs (1 and more, with as many build jobs), kernel
# personality (setarch) and address layout; the two builds run at different times, so a build
# time that got in would differ too. The .debs must be byte-identical; diffoscope shows what
# differs if not. The other variations need root or extra set-up: another user, another host
# name, a FUSE file-system order, a faked clock.
check_reproducible() {
  local source=$1 dir
  dir=$(mktemp -d)
  on_exit "rm -rf '$dir'"
  # A machine need not have et_EE installed: it is compiled into a directory of its own, which
  # both builds see through LOCPATH.
  mkdir "$dir/locales"
  localedef -i et_EE -f UTF-8 "$dir/locales/et_EE.UTF-8"
  if ! LOCPATH=$dir/locales reprotest --vary=-user_group,-domain_host,-fileordering,-time \
    --vary=locales.locale=et_EE.UTF-8 \
    -c 'DEB_BUILD_OPTIONS=parallel=$(nproc) dpkg-buildpackage -b -us -uc' \
    "$source" '../*.deb' >"$dir/reprotest.log" 2>&1; then
    tail -n 80 "$dir/reprotest.log" >&2
    package_check_fail "reprotest: the varied build differs (above)"
  fi
  echo "check-package: reprotest: two builds byte-identical across build path, time zone," \
    "locale, umask, HOME, PATH, environment, CPUs, kernel personality and address layout"
}

# check_lintian DEB: errors and warnings fail; pedantic and informational tags are shown. What
# is overridden, and why, is in debian/reviza1.lintian-overrides.
check_lintian() {
  lintian --pedantic --display-info --fail-on error,warning "$1"
  echo "check-package: lintian --pedantic: no errors or warnings"
}

# check_foreign_package ARCH DIR: builds the package for another architecture (scripts/package
# --arch ARCH, cross-built by sbuild), runs the checks that apply to it, lintian and blhc on its
# build log, and copies the .deb into DIR. hardening-check reads only this machine's code (blhc
# checks the flags on every compile instead); the files the other checks read are the same in
# every architecture's package.
check_foreign_package() {
  local arch=$1 dir=$2 deb
  ensure_packages lintian blhc
  deb=$(scripts/package --arch "$arch" | tail -n 1)
  check_lintian "$deb"
  check_build_log build/package/build.log
  echo "check-package: $deb: $(stat -c %s "$deb") bytes, Depends: $(dpkg-deb --field "$deb" Depends)"
  cp "$deb" "$dir/"
}

# check_metadata TREE VERSION: the menu entry and the AppStream metainfo of the package unpacked
# in TREE are valid, and the metainfo lists release VERSION.
check_metadata() {
  local tree=$1 version=$2
  desktop-file-validate "$tree"/usr/share/applications/*.desktop
  # The project has no web site, and an invented homepage would send users nowhere. AppStream 1.0
  # (Debian 13) warns of the missing one, which is the only warning taken for information; older
  # validators neither warn of it nor know the tag.
  local overrides=() appstream
  appstream=$(appstreamcli --version | sed -n 's/^AppStream version: //p')
  if dpkg --compare-versions "$appstream" ge 1.0; then
    overrides=(--override=url-homepage-missing=info)
  fi
  appstreamcli validate --no-net "${overrides[@]}" "$tree"/usr/share/metainfo/*.metainfo.xml
  grep -q "<release version=\"$version\"" "$tree"/usr/share/metainfo/*.metainfo.xml ||
    package_check_fail "the metainfo's releases lack $version"
}

# check_hardening TREE: hardening-check reads the program in the package unpacked in TREE. Three
# of its tests cannot pass whatever the flags; for those, blhc has checked the flags on every
# compile (check_build_log):
# - fortify fails a binary whose only fortifiable calls cannot be checked (here memcpy with sizes
#   known only at run time); its manual names that false alarm.
# - control-flow integrity (x86 CET): glibc's start files (Scrt1.o, crti.o) carry no CET note, so
#   the linker drops it from every executable, even an empty main built with -fcf-protection,
#   which dpkg-buildflags gives from Debian 13 on.
# - branch protection, in newer versions, is AArch64's BTI and PAC.
check_hardening() {
  local skip=(--nofortify --nocfprotection)
  # The help is read whole first, whatever its status (1): in a pipe, that status or the SIGPIPE
  # of an early grep -q would read as "no such option" under pipefail.
  local help
  help=$(hardening-check --help 2>&1 || true)
  if grep -q -e --nobranchprotection <<<"$help" &&
    [ "$(dpkg --print-architecture)" != arm64 ]; then
    skip+=(--nobranchprotection)
  fi
  hardening-check "${skip[@]}" "$1/usr/bin/reviza1"
}

# check_readme_links TREE: every relative link of the installed README and of the documents
# beside it, anchors within a document aside, leads to an installed file.
check_readme_links() {
  local docs=$1/usr/share/doc/reviza1 file link count=0
  for file in "$docs"/README.md "$docs"/docs/*.md; do
    while read -r link; do
      [ -e "${file%/*}/$link" ] ||
        package_check_fail "the installed ${file#"$docs"/} links $link, which is not installed"
      count=$((count + 1))
    done < <(grep -oE '\]\([^)#]+' "$file" | sed -E 's/^\]\(//' | grep -vE '^[a-z]+:' | sort -u)
  done
  echo "check-package: the installed README's and docs' $count links all lead to installed files"
}

# The account root runs the testbeds as. autopkgtest-virt-unshare maps the testbed's root to the
# user who runs it (unshare --map-root-user) and then binds /dev and /sys into the testbed: run
# by root, that would be the host's root, with the host's devices. An account of its own, with
# subordinate ids like any user's, keeps the testbed's root an unprivileged one.
TESTBED_ACCOUNT=reviza1-testbed

# check_installs DEB SUITE...: autopkgtest runs debian/tests on a clean testbed of each Debian
# SUITE (a minimal root, clean_root_tarball), where apt installs DEB with its dependencies.
check_installs() {
  local deb=$1 dir suite as=()
  shift
  dir=$(mktemp -d)
  on_exit "rm -rf '$dir'"
  cp "$deb" "$dir/"
  # The tests come from the source tree; the rest of it is not needed there.
  mkdir "$dir/source"
  cp -r debian "$dir/source/"
  for suite in "$@"; do
    clean_root_tarball "$dir/$suite.tar" "$suite"
  done
  if [ "$(id -u)" -eq 0 ]; then
    id "$TESTBED_ACCOUNT" >/dev/null 2>&1 ||
      useradd --system --user-group --home-dir /nonexistent --shell /usr/sbin/nologin \
        "$TESTBED_ACCOUNT"
    add_subordinate_ids "$TESTBED_ACCOUNT"
    chown -R "$TESTBED_ACCOUNT:" "$dir"
    as=(runuser -u "$TESTBED_ACCOUNT" -- env HOME="$dir")
    echo "check-package: autopkgtest runs as $TESTBED_ACCOUNT, not root (see package_checks.sh)"
  fi
  # autopkgtest installs the package through apt, as a dependency of a package of its own, with
  # what the tests name (debian/tests/control). --apt-upgrade updates the package lists first:
  # mmdebstrap leaves none in the tarball.
  local start status summary
  for suite in "$@"; do
    start=$SECONDS
    status=0
    (cd "$dir" && "${as[@]}" autopkgtest --apt-upgrade "./${deb##*/}" ./source/ -- \
      unshare --tarball "$dir/$suite.tar" --release "$suite") >"$dir/$suite.log" 2>&1 ||
      status=$?
    if [ "$status" -ne 0 ]; then
      # From the first test's output on, or the end of the log when no test started.
      sed -n '/ test [^ ]*: \[-/,$p' "$dir/$suite.log" | grep . >&2 ||
        tail -n 40 "$dir/$suite.log" >&2
      package_check_fail "$suite: autopkgtest failed with status $status"
    fi
    summary=$(sed -n '/@@@ summary/,$p' "$dir/$suite.log" | tail -n +2 | tr -s ' \n' ' ')
    echo "check-package: $suite: autopkgtest on a clean testbed in $((SECONDS - start)) s:" \
      "${summary% }"
  done
}
