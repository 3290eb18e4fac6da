#!/usr/bin/env bash
# Inside the browser build's root: builds the page with the web preset into OUT-DIR and, with
# --test, runs the headless suites under node (label wasm) and writes height-trace's output,
# run under node, to OUT-DIR/height-trace.csv, and the GL calls of the test page, which records
# them, to OUT-DIR/calls.txt.
# Usage: web/build.sh OUT-DIR [--test]
set -euo pipefail
cd "$(dirname "$0")/.."
out=$1
if [ "${2:-}" = --test ]; then
  cmake --preset web -DREVIZA1_WEB_RECORD_CALLS=ON >/dev/null
  cmake --build --preset web -j "$(nproc)"
else
  cmake --preset web >/dev/null
  cmake --build --preset web -j "$(nproc)" --target reviza1
fi
mkdir -p "$out"
cp build/web/reviza1.html build/web/reviza1.js build/web/reviza1.wasm "$out/"
if [ "${2:-}" = --test ]; then
  ctest --preset web -L wasm -j "$(nproc)"
  node build/web/tools/height-trace.js >"$out/height-trace.csv"
  # 400 ticks: past the separation after the trigger (tick 277), where the native run that these
  # are compared with ends (tests/page_calls_test.cpp).
  node build/web/web/reviza1-calls.js 400 >"$out/calls.txt"
fi
