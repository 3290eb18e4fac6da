#!/usr/bin/env bash
# Inside the browser build's root: builds Bullet and GoogleTest for wasm from Debian's sources
# into PREFIX, and keeps freeglut's font data there for the page's overlay.
# Usage: web/deps.sh PREFIX
set -euo pipefail
. "$(dirname "$0")/../scripts/lib/common.sh"
prefix=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log=$work/log
# The libraries' own warnings and progress are not ours: shown only when a step fails.
quiet() { "$@" >"$log" 2>&1 || { cat "$log" >&2; return 1; }; }

# This release's sources, and Debian 12's for a package whose source this mirror lacks here:
# freeglut 3.4.0 either way, and its font data is upstream's.
apt_sources deb-src >/etc/apt/sources.list.d/deb-src.sources
apt_sources deb-src bookworm >/etc/apt/sources.list.d/deb-src-bookworm.sources
quiet apt-get update
cd "$work"
quiet apt-get source bullet
apt-get source freeglut >"$log" 2>&1 || quiet apt-get source freeglut/bookworm
install -D -m 644 freeglut-*/src/fg_font_data.c "$prefix/src/fg_font_data.c"

# configure SOURCE-DIR [CMAKE-OPTION...]: a static Release build for wasm in SOURCE-DIR/build.
configure() {
  quiet emcmake cmake -S "$1" -B "$1/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "${@:2}"
}
# Bullet: the three libraries the program links and their headers. Debian's patch for its GL
# detection has no GL to find here, and these need none.
bullet_src=$(echo "$work"/bullet-*/)
configure "$bullet_src" -DCMAKE_DISABLE_FIND_PACKAGE_OpenGL=ON -DBUILD_BULLET2_DEMOS=OFF \
  -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_CPU_DEMOS=OFF -DBUILD_EXTRAS=OFF -DBUILD_UNIT_TESTS=OFF \
  -DBUILD_PYBULLET=OFF -DBUILD_BULLET3=OFF -DBUILD_ENET=OFF -DBUILD_CLSOCKET=OFF \
  -DINSTALL_LIBS=ON
bullet_libs=(LinearMath BulletCollision BulletDynamics)
quiet cmake --build "$bullet_src/build" -j "$(nproc)" --target "${bullet_libs[@]}"
for lib in "${bullet_libs[@]}"; do
  quiet cmake -P "$bullet_src/build/src/$lib/cmake_install.cmake"
done
install -D -m 644 -t "$prefix/include/bullet" "$bullet_src"/src/bt*Common.h
# GoogleTest without GoogleMock, from the copy libgtest-dev installs, for the headless suites.
cp -r /usr/src/googletest "$work/googletest"
configure "$work/googletest" -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON
quiet cmake --build "$work/googletest/build" -j "$(nproc)"
quiet cmake --install "$work/googletest/build"
