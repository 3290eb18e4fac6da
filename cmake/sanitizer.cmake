# Sanitize builds: every program carries AddressSanitizer and UndefinedBehaviorSanitizer, their
# settings and the leak suppressions, so reports fail a run however it is started.
set(sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined
                   -fno-omit-frame-pointer)
target_compile_options(reviza1_flags INTERFACE ${sanitize_flags})
target_link_options(reviza1_flags INTERFACE ${sanitize_flags})
target_sources(reviza1_flags INTERFACE ${PROJECT_SOURCE_DIR}/sanitizer/sanitizer_defaults.cpp)
target_compile_definitions(
  reviza1_flags INTERFACE REVIZA1_LSAN_SUPPRESSIONS="${PROJECT_SOURCE_DIR}/sanitizer/lsan.supp")

# The suppressions name Mesa's libraries, so Mesa's GL driver must still be loaded when the
# process ends. Mesa 25 links its drivers (libgallium-VERSION.so) into libGLX_mesa, which
# libglvnd keeps loaded until then; its dri/swrast_dri.so is only a link to a stub for the X
# server. Older Mesa opens dri/swrast_dri.so itself and unloads it when the display is closed
# (window close, end of a GL test), so every program with GL keeps that one loaded.
file(GLOB mesa_gallium /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/libgallium-*.so
     /usr/lib64/libgallium-*.so /usr/lib/libgallium-*.so)
if(NOT mesa_gallium)
  find_file(REVIZA1_GL_DRIVER swrast_dri.so PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/dri
            /usr/lib64/dri /usr/lib/dri NO_DEFAULT_PATH)
  if(NOT REVIZA1_GL_DRIVER)
    message(FATAL_ERROR "Mesa's swrast_dri.so not found (Debian package libgl1-mesa-dri)")
  endif()
  target_sources(reviza1_core INTERFACE ${PROJECT_SOURCE_DIR}/sanitizer/keep_gl_driver.cpp)
  target_compile_definitions(reviza1_core INTERFACE REVIZA1_GL_DRIVER="${REVIZA1_GL_DRIVER}")
  target_link_libraries(reviza1_core INTERFACE ${CMAKE_DL_LIBS})
endif()
