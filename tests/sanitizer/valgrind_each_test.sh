#!/usr/bin/env bash
# Runs every test of a GoogleTest executable under Valgrind's memcheck, each in its own process
# as ctest runs them (the tests rely on fresh program globals). Fails on any invalid access, use
# of uninitialised memory or definite or indirect leak.
# A test that replaces global operator new and delete (every form) to count blocks keeps them:
# Valgrind then intercepts only malloc and free underneath (nouserintercepts), instead of
# pairing its own delete with the test's new and reporting a mismatch.
# Usage: valgrind_each_test.sh TEST_EXECUTABLE
set -euo pipefail
executable=$1

# --gtest_list_tests prints "Suite." lines followed by indented test names; parameterised tests
# carry a "# GetParam() = ..." comment after the name.
mapfile -t tests < <("$executable" --gtest_list_tests | awk '
  /^[^ ]/ { suite = $1; next }
  { print suite $1 }')
[ ${#tests[@]} -gt 0 ] || {
  echo "no tests listed by $executable" >&2
  exit 1
}

failed=()
for test in "${tests[@]}"; do
  if ! valgrind --quiet --error-exitcode=1 --leak-check=full \
    --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect \
    --soname-synonyms=somalloc=nouserintercepts "$executable" --gtest_filter="$test"; then
    failed+=("$test")
  fi
done
echo "${#tests[@]} tests of $(basename "$executable") run under memcheck, ${#failed[@]} failed"
if [ ${#failed[@]} -gt 0 ]; then
  printf 'failed: %s\n' "${failed[@]}" >&2
  exit 1
fi
