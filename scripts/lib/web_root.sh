# The browser build's clean Debian 13 root, for scripts/package-web, scripts/web and
# scripts/test-web (sourced after common.sh and clean_root.sh). Debian 12's emscripten is too old
# for this program. The root is made once per package list and cached, and the wasm libraries
# built in it (scripts/lib/web-deps) are cached beside it, once per package list and builder;
# remove ~/.cache/reviza1/web to remake both.

# web_build OUT-DIR [--test]: the page's three files in OUT-DIR, built in a fresh copy of the
# root as the invoking user's namespace root; with --test also the headless suites under node,
# OUT-DIR/height-trace.csv and the test page's GL calls, OUT-DIR/calls.txt
# (scripts/lib/web-build).
web_build() {
  local out=$1
  shift
  ensure_packages "${ROOT_PACKAGES[@]}"
  clean_root_ready
  local cache key builder
  cache=${XDG_CACHE_HOME:-$HOME/.cache}/reviza1/web
  key=$(echo "${WEB_ROOT_PACKAGES[*]}" | sha256sum | cut -c1-12)
  builder=$(cat scripts/lib/build-deps scripts/lib/web-deps cmake/emscripten.cmake |
    sha256sum | cut -c1-12)
  local tarball=$cache/root-trixie-$key.tar deps=$cache/deps-trixie-$key-$builder.tar
  mkdir -p "$cache"
  # Made under a name of this run's own and moved into place whole, so that an interrupted run is
  # never taken for a cached one and two runs at once cannot write into each other's;
  # mmdebstrap tells a tarball by its name's ending.
  if [ ! -f "$tarball" ]; then
    echo "web: making a clean Debian 13 root with emscripten, once" >&2
    local partial
    partial=$(mktemp --suffix=.tar "$cache/partial-root.XXXXXX")
    clean_root_tarball "$partial" trixie --include="$(IFS=,; echo "${WEB_ROOT_PACKAGES[*]}")"
    mv "$partial" "$tarball"
  fi
  clean_root_open "$tarball"
  source_tree | clean_root_unpack /src
  if [ -f "$deps" ]; then
    clean_root_unpack /opt/reviza1-web-deps <"$deps"
  else
    echo "web: building Bullet and GoogleTest for wasm from Debian's sources, once" >&2
    clean_root_run /src/scripts/lib/web-deps /opt/reviza1-web-deps
    local partialDeps
    partialDeps=$(mktemp "$deps.XXXXXX")
    clean_root_run tar -c -C /opt/reviza1-web-deps . >"$partialDeps"
    mv "$partialDeps" "$deps"
  fi
  # Built offline: everything it needs is in the root by now.
  clean_root_run --offline /src/scripts/lib/web-build /out "$@" >&2
  mkdir -p "$out"
  clean_root_run tar -c -C /out . | tar -x -C "$out"
  # Gone before anything is served or tested: the root is gigabytes.
  clean_root_close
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
