# Installing Mired like any desktop program, and its Debian package.
#
#   cmake --build build
#   cmake --install build --prefix /usr/local
#   (cd build && cpack -G DEB)          -> build/mired_<version>_<arch>.deb
#
# Layout below the prefix:
#   bin/mired, bin/mired-cli
#   bin/mired.HLP                the help file: the program looks for it beside
#                                its executable, under the executable's name
#   share/applications/mired.desktop
#   share/icons/hicolor/32x32/apps/mired.png
#   share/doc/mired/README.md
# Included from the top CMakeLists.txt after every folder, so that the targets
# of the other folders are known here.

include(GNUInstallDirs)

# Installing and packaging take what the build made and build nothing
# themselves: build first (cmake --build), then install or run cpack. So a
# package made beside running tests never rebuilds the tree under them.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

foreach(program IN ITEMS mired mired-cli)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

if(TARGET mired)
  # The build places the help file beside the executable; install that very
  # file, so the installed help is the one the tests have seen.
  install(FILES ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/mired.HLP DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_SOURCE_DIR}/resources/mired.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/mired.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/mired)

set(CPACK_PACKAGE_NAME mired)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Mired developers")
set(CPACK_PACKAGE_CONTACT "The Mired developers <mired@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Save editor for the strategy game Tavrokan～Miredal～")
set(CPACK_PACKAGE_DESCRIPTION
  "Mired opens the save file savedat.tvk, lists its countries and warlords by\n"
  "name, changes their numbers and writes the file back, keeping a backup\n"
  "copy (.BAK) beside it. mired-cli does the same from scripts.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the executables link (Qt 6, ICU, libcsv, the C++ runtime)
# come from dpkg-shlibdeps. What it cannot see: the platform plugins Qt
# loads at run time, the Japanese fonts the windows are designed with, and
# Qt's translations of its own texts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-ipafont-gothic, qt6-translations-l10n")

include(CPack)
