# The tests, with Valgrind as CTest's memory checker: `ctest -T memcheck` runs each test under
# it, one process and one report per test (Testing/Temporary/MemoryChecker.*.log). A report
# fails its test: any invalid access, use of uninitialised memory or definite or indirect leak.
# A test that replaces global operator new and delete (every form) to count blocks keeps them:
# Valgrind then intercepts only malloc and free underneath (nouserintercepts), instead of
# pairing its own delete with the test's new and reporting a mismatch. CTest adds the log file.
# Valgrind cannot run sanitized code; the sanitize build checks itself (sanitizer.cmake).
find_program(MEMORYCHECK_COMMAND valgrind DOC "Valgrind, for ctest -T memcheck")
set(MEMORYCHECK_COMMAND_OPTIONS
    "--quiet --error-exitcode=1 --leak-check=full --show-leak-kinds=definite,indirect \
--errors-for-leak-kinds=definite,indirect --soname-synonyms=somalloc=nouserintercepts")
# CTest's module: enable_testing, and the memory checker's settings written for ctest.
include(CTest)
