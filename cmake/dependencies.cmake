# The libraries the program is built from: GL and GLU, freeglut, Xlib and Bullet.
find_package(OpenGL REQUIRED COMPONENTS OpenGL)
if(WIN32)
  # freeglut's own config: its static target carries FREEGLUT_STATIC and the system libraries
  # freeglut needs, which CMake's GLUT module knows nothing of.
  find_package(FreeGLUT REQUIRED CONFIG)
  add_library(GLUT::GLUT ALIAS FreeGLUT::freeglut_static)
else()
  find_package(GLUT REQUIRED)
  # The program sets its window's class through Xlib.
  find_package(X11 REQUIRED)
endif()

# Debian's BulletConfig.cmake gives paths relative to BULLET_ROOT_DIR and names every Bullet
# library; wrap the three this program uses, single precision, in one target.
find_package(Bullet REQUIRED CONFIG)
add_library(bullet INTERFACE)
foreach(lib BulletDynamics BulletCollision LinearMath)
  find_library(BULLET_${lib}_LIBRARY ${lib} HINTS "${BULLET_ROOT_DIR}/${BULLET_LIBRARY_DIRS}"
               REQUIRED)
  target_link_libraries(bullet INTERFACE "${BULLET_${lib}_LIBRARY}")
endforeach()
target_include_directories(bullet SYSTEM INTERFACE "${BULLET_ROOT_DIR}/${BULLET_INCLUDE_DIR}")
