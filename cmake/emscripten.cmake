# Toolchain of the browser build (the web preset): Debian's emscripten, with the prefix of the
# libraries scripts/package-web builds for it (REVIZA1_WEB_DEPS) searched as well.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
list(APPEND CMAKE_FIND_ROOT_PATH "$ENV{REVIZA1_WEB_DEPS}")
# Programs run under node end when main returns, with its status: the tests' results.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-sEXIT_RUNTIME=1")
