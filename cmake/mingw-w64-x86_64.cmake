# Cross-compiling for Windows x86-64 with Debian's mingw-w64 GCC (g++-mingw-w64-x86-64).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(triple x86_64-w64-mingw32)
# The POSIX thread model: with the default win32 one GCC 12's libstdc++ has no std::mutex,
# which GoogleTest needs. winpthread is linked in statically with the rest of the runtime.
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)

# Libraries and packages come from the MinGW sysroot and the prefixes named by the caller (the
# static freeglut, Bullet and GoogleTest of scripts/windows-deps), never from the host;
# programs run on the host.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${triple} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs, GoogleTest's discovery among them, run under Wine.
find_program(REVIZA1_WINE wine)
if(REVIZA1_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${REVIZA1_WINE})
endif()
# Listing a suite's tests needs Wine and its prefix, which the test run provides: discover them
# when ctest runs rather than after each build.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
