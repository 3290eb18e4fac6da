# The build options, set only when this project is built on its own.
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE Release)
endif()

# Warnings as errors: CMAKE_COMPILE_WARNING_AS_ERROR, on in the presets (their hidden base).
# The tests: CMake's BUILD_TESTING. Without tests, benchmarks and tools the program alone is
# built, from Bullet, freeglut, GL and Xlib only.
option(BUILD_TESTING "Build the tests" ON)
option(REVIZA1_BENCHMARKS "Build the benchmarks" OFF)
option(REVIZA1_TOOLS
       "Build close-window, find-window, first-frame, height-trace, guide-data and frame-stages"
       ON)
option(REVIZA1_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(REVIZA1_SANITIZE AND NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  message(FATAL_ERROR "REVIZA1_SANITIZE needs GCC or Clang")
endif()
