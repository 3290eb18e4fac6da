# The language level and the compile and link options every target of the project shares.
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

# reviza1_flags: what every target of the project links for them. The warning flags are spelled
# the GCC and Clang way.
add_library(reviza1_flags INTERFACE)
target_compile_options(reviza1_flags
                       INTERFACE "$<$<CXX_COMPILER_ID:GNU,Clang,AppleClang>:-Wall;-Wextra;-Wpedantic>")
# MinGW's C and C++ runtimes linked in, so that the .exe needs only DLLs every Windows has.
if(MINGW)
  target_link_options(reviza1_flags INTERFACE -static)
endif()
