# Cross-compiling for Debian arm64 with Debian's cross GCC (crossbuild-essential-arm64), against
# the arm64 libraries of a multiarch system (libbullet-dev:arm64 and the others).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(triple aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${triple}-gcc)
set(CMAKE_CXX_COMPILER ${triple}-g++)
# Multiarch: the arm64 libraries and package configs sit in /usr/lib/aarch64-linux-gnu beside
# the host's, and the headers in /usr/include are shared. Naming the directory keeps every
# search in it rather than in the host's /usr/lib/x86_64-linux-gnu.
set(CMAKE_LIBRARY_ARCHITECTURE ${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# Test programs, GoogleTest's discovery among them, run under qemu's user-mode emulator, named
# explicitly rather than through the kernel's binfmt_misc, which this build never relies on;
# -L / finds the arm64 loader and libraries where multiarch put them.
find_program(REVIZA1_QEMU_AARCH64 qemu-aarch64-static)
if(REVIZA1_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${REVIZA1_QEMU_AARCH64} -L /)
endif()
