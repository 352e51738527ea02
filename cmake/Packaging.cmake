# Installing Mired like any desktop program, and its Debian package.
#
#   cmake --build build
#   cmake --install build --prefix /usr/local
#   (cd build && cpack -G DEB)          -> build/mired_<version>_<arch>.deb
#
# Layout below the prefix:
#   bin/mired, bin/mired-cli
#   share/mired/mired.HLP        the help file: the program looks for it beside
#                                its executable, then here
#   share/applications/mired.desktop          opens a save (%f, its MIME type)
#   share/mime/packages/mired.xml             the save's MIME type
#   share/metainfo/org.example.Mired.metainfo.xml   for software centres
#   share/icons/hicolor/<N>x<N>/apps/mired.png      16 to 256 px
#   share/man/man1/mired.1.gz, mired-cli.1.gz from the programs' --help
#   share/bash-completion/completions/mired-cli
#   share/doc/mired/README.md, copyright, changelog.gz
# Included from the top CMakeLists.txt after every folder, so that the targets
# of the other folders are known here.

include(GNUInstallDirs)
# Folders of the usual mode whatever the build's umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Installing and packaging take what the build made and build nothing
# themselves: build first (cmake --build), then install or run cpack. So a
# package made beside running tests never rebuilds the tree under them.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

foreach(program IN ITEMS mired mired-cli)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

set(MIRED_LINUX_DIR ${CMAKE_SOURCE_DIR}/resources/linux)
set(MIRED_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package)
# The release's date, for the metainfo: the version's in CHANGELOG.md.
file(STRINGS ${CMAKE_SOURCE_DIR}/CHANGELOG.md MIRED_RELEASE_LINE
  REGEX "^## \\[${PROJECT_VERSION}\\] - [0-9-]+$" LIMIT_COUNT 1)
string(REGEX REPLACE ".* - " "" MIRED_RELEASE_DATE "${MIRED_RELEASE_LINE}")
if(NOT MIRED_RELEASE_DATE)
  # scripts/release refuses such a tree; a build goes on with today's date.
  message(WARNING "CHANGELOG.md has no entry \"## [${PROJECT_VERSION}] - YYYY-MM-DD\"")
  string(TIMESTAMP MIRED_RELEASE_DATE "%Y-%m-%d" UTC)
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG.md)
if(TARGET mired)
  # The build places the help file beside the executable; install that very
  # file, so the installed help is the one the tests have seen.
  install(FILES ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/mired.HLP
    DESTINATION ${CMAKE_INSTALL_DATADIR}/mired)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/mired.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${MIRED_LINUX_DIR}/mired.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
  configure_file(${MIRED_LINUX_DIR}/org.example.Mired.metainfo.xml
    ${MIRED_PACKAGE_DIR}/org.example.Mired.metainfo.xml @ONLY)
  install(FILES ${MIRED_PACKAGE_DIR}/org.example.Mired.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  foreach(size IN ITEMS 16 24 32 48 64 128 256)
    install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/mired-${size}.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME mired.png)
  endforeach()
endif()
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/resources/notices/copyright
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/mired)

if(NOT WIN32)
  # The manual pages, made by help2man from the programs' own --help and
  # --version (neither needs a display); the changelog in Debian's form from
  # CHANGELOG.md. Both compressed without a time stamp, so that the same
  # commit gives the same bytes. Made by the target mired_package_docs, which
  # the packaging steps build (it is not part of the default build: help2man
  # belongs to the release packages).
  set(MIRED_MAN_PAGES "")
  foreach(program IN ITEMS mired mired-cli)
    if(TARGET ${program})
      set(page ${MIRED_PACKAGE_DIR}/${program}.1.gz)
      if(program STREQUAL "mired")
        set(summary "edit the savedat.tvk saves of the game in windows")
      else()
        set(summary "edit the savedat.tvk saves of the game from scripts")
      endif()
      add_custom_command(OUTPUT ${page}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${MIRED_PACKAGE_DIR}
        COMMAND env LC_ALL=C.UTF-8 help2man --no-info --locale=C.UTF-8 --section=1
                "--name=${summary}" --output=${MIRED_PACKAGE_DIR}/${program}.1 $<TARGET_FILE:${program}>
        COMMAND gzip -9nf ${MIRED_PACKAGE_DIR}/${program}.1
        DEPENDS ${program}
        COMMENT "Making the manual page of ${program}"
        VERBATIM)
      list(APPEND MIRED_MAN_PAGES ${page})
      install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 OPTIONAL)
    endif()
  endforeach()
  set(MIRED_DEBIAN_CHANGELOG ${MIRED_PACKAGE_DIR}/changelog.gz)
  add_custom_command(OUTPUT ${MIRED_DEBIAN_CHANGELOG}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${MIRED_PACKAGE_DIR}
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/debian-changelog ${CMAKE_SOURCE_DIR}/CHANGELOG.md
            ${MIRED_PACKAGE_DIR}/changelog
    COMMAND gzip -9nf ${MIRED_PACKAGE_DIR}/changelog
    DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG.md ${CMAKE_SOURCE_DIR}/scripts/debian-changelog
    COMMENT "Making the Debian changelog"
    VERBATIM)
  add_custom_target(mired_package_docs DEPENDS ${MIRED_MAN_PAGES} ${MIRED_DEBIAN_CHANGELOG})
  install(FILES ${MIRED_DEBIAN_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/mired OPTIONAL)
  if(TARGET mired-cli)
    install(FILES ${MIRED_LINUX_DIR}/mired-cli.bash
      DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME mired-cli)
  endif()
endif()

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
# Files and folders owned by root and of the usual modes whatever the
# build's umask (the control files); the time stamps come from
# SOURCE_DATE_EPOCH when it is set.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the executables link (Qt 6, ICU, libcsv, the C++ runtime)
# come from dpkg-shlibdeps. What it cannot see: the platform plugins Qt
# loads at run time, the Japanese fonts the windows are designed with, and
# Qt's translations of its own texts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-ipafont-gothic, qt6-translations-l10n")

include(CPack)
