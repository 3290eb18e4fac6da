# Installation: the program with what a desktop needs to list and show it, its manual page, and
# the README with the pictures it links; the tools and tests stay in the build tree. The Debian
# package (debian/, built by scripts/package) installs exactly this; on Windows CPack zips it.
include(GNUInstallDirs)
if(WIN32)
  # The zip unpacks to one folder holding the program and its two documents side by side.
  install(TARGETS reviza1 RUNTIME DESTINATION .)
  install(FILES README.md LICENSE DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME reviza1)
  set(CPACK_PACKAGE_VENDOR "The ReviZA1 developers")
  include(CPack)
else()
  install(TARGETS reviza1 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES data/reviza1.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES data/invalid.reviza1.ReviZA1.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES data/invalid.reviza1.ReviZA1.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  # The sizes are whichever scripts/pictures drew.
  install(DIRECTORY data/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons FILES_MATCHING
          PATTERN "*.png")
  install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES docs/screenshot.png docs/first-seconds.gif docs/height.png docs/how-it-works.md
                docs/ticks.png docs/interpolation.png docs/frame-stages.png docs/scene.png
                docs/what-if-bouncier.png docs/what-if-deader.png docs/what-if-higher.png
                docs/what-if-tilted.png docs/what-if-heavier.png docs/testing.md
                docs/packaging.md docs/windows.md docs/platforms.md docs/web.md docs/performance.md
                docs/contact_tracking.png DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
endif()
