# Cross-compiling for Debian arm64 as aarch64-linux-gnu.cmake does, without contracting a*b+c
# into one fused instruction, which GCC does by default on arm64 and x86-64's baseline cannot:
# every float operation then rounds as on x86-64, so the scene steps to the same floats. For the
# exact arm64 build of the program and of the Bullet it links (scripts/test-arm64).
include(${CMAKE_CURRENT_LIST_DIR}/aarch64-linux-gnu.cmake)
set(CMAKE_C_FLAGS_INIT -ffp-contract=off)
set(CMAKE_CXX_FLAGS_INIT -ffp-contract=off)
