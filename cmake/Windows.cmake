# The Windows build's own parts, included from the top CMakeLists.txt after
# every folder when the target is Windows (scripts/windows builds with
# cmake/mingw-w64-x86_64.cmake):
#
# - resources of both programs: icon, version information and the manifest
#   (UTF-8 as the ANSI code page, long paths, no elevation); mired.exe is a
#   GUI-subsystem program
# - the DLLs the programs and tests load (Qt, its plugins, the mingw-w64
#   runtime), copied beside the executables at configure time, since tests
#   are run under Wine as soon as they are linked, to list their cases
# - the target mired_windows_packages: the portable folder
#   Mired-<version>-win64/, its zip, and the NSIS installer
#   Mired-<version>-setup.exe, all in the build folder

enable_language(RC)

set(MIRED_WINDOWS_DIR ${PROJECT_SOURCE_DIR}/resources/windows)
configure_file(${MIRED_WINDOWS_DIR}/mired.manifest ${PROJECT_BINARY_DIR}/windows/mired.manifest @ONLY)

# Icon, manifest and version information for the executable Target.
function(mired_windows_resources Target Description WithIcon)
  set(MIRED_RC_NAME ${Target})
  set(MIRED_RC_FILE ${Target}.exe)
  set(MIRED_RC_DESCRIPTION ${Description})
  set(MIRED_RC_MANIFEST ${PROJECT_BINARY_DIR}/windows/mired.manifest)
  set(MIRED_RC_ICON "")
  if(WithIcon)
    set(MIRED_RC_ICON "1 ICON \"${PROJECT_SOURCE_DIR}/resources/mired.ico\"")
  endif()
  set(Rc ${PROJECT_BINARY_DIR}/windows/${Target}.rc)
  configure_file(${MIRED_WINDOWS_DIR}/program.rc.in ${Rc} @ONLY)
  target_sources(${Target} PRIVATE ${Rc})
endfunction()

if(TARGET mired)
  set_target_properties(mired PROPERTIES WIN32_EXECUTABLE ON)
  mired_windows_resources(mired "Mired, the save editor" ON)
endif()
if(TARGET mired-cli)
  mired_windows_resources(mired-cli "Mired from the command line" OFF)
  # The C++, gcc and thread runtimes linked in (-static: every library
  # from its archive; the system's are import libraries all the same):
  # every DLL a program loads costs its start, under Wine most of it, and
  # mired-cli hands no C++ object to a DLL. mired.exe shares the runtimes
  # with Qt's DLLs, so it keeps them as DLLs beside it.
  #
  # Sections at whole pages in the file, as in memory: Wine maps such an
  # image from the file and touches only the pages that run, where an image
  # packed at 512 bytes is read whole into fresh memory at every start
  # (1.8 MB for mired-cli). Windows takes either.
  target_link_options(mired-cli PRIVATE -static -Wl,--file-alignment=4096)
endif()
# No link time in the executables' headers: one commit, one program.
foreach(Program IN ITEMS mired mired-cli)
  if(TARGET ${Program})
    target_link_options(${Program} PRIVATE -Wl,--no-insert-timestamp)
  endif()
endforeach()

# The runtime beside the executables.
get_filename_component(MIRED_MINGW_GCC_DIR ${CMAKE_CXX_COMPILER} DIRECTORY)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
  OUTPUT_VARIABLE MIRED_LIBSTDCXX OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libgcc_s_seh-1.dll
  OUTPUT_VARIABLE MIRED_LIBGCC OUTPUT_STRIP_TRAILING_WHITESPACE)
find_file(MIRED_LIBWINPTHREAD libwinpthread-1.dll
  PATHS /usr/${MIRED_MINGW_TRIPLE}/lib /usr/${MIRED_MINGW_TRIPLE}/bin REQUIRED
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
set(MIRED_RUNTIME_DLLS ${MIRED_LIBSTDCXX} ${MIRED_LIBGCC} ${MIRED_LIBWINPTHREAD})
foreach(Dll IN LISTS MIRED_RUNTIME_DLLS)
  if(NOT EXISTS ${Dll})
    message(FATAL_ERROR "The mingw-w64 runtime ${Dll} is missing")
  endif()
endforeach()

get_target_property(MIRED_QT_CORE_DLL Qt6::Core IMPORTED_LOCATION_RELEASE)
get_filename_component(MIRED_QT_BIN ${MIRED_QT_CORE_DLL} DIRECTORY)
get_filename_component(MIRED_QT_PREFIX ${MIRED_QT_BIN} DIRECTORY)
set(MIRED_QT_DLLS Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll)
# The plugins the programs load: the Windows platform and style, the ICO
# reader for the icon; the tests also drive windows offscreen.
set(MIRED_QT_PLUGINS
  platforms/qwindows.dll
  styles/qwindowsvistastyle.dll
  imageformats/qico.dll)

foreach(Dll IN LISTS MIRED_RUNTIME_DLLS)
  file(COPY ${Dll} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
endforeach()
foreach(Dll IN LISTS MIRED_QT_DLLS ITEMS Qt6Test.dll)
  file(COPY ${MIRED_QT_BIN}/${Dll} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
endforeach()
foreach(Plugin IN LISTS MIRED_QT_PLUGINS ITEMS platforms/qoffscreen.dll)
  get_filename_component(Folder ${Plugin} DIRECTORY)
  file(COPY ${MIRED_QT_PREFIX}/plugins/${Plugin}
    DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${Folder})
endforeach()

# Qt's own texts (the edit boxes' menus) in Japanese, from Debian's
# qt6-translations-l10n, beside the programs, where the application looks.
find_file(MIRED_QT_TRANSLATION qtbase_ja.qm PATHS /usr/share/qt6/translations REQUIRED
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
file(COPY ${MIRED_QT_TRANSLATION} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})

# The portable folder, zipped, and the installer made from it.
set(MIRED_PORTABLE_NAME Mired-${PROJECT_VERSION}-win64)
set(MIRED_PORTABLE_DIR ${PROJECT_BINARY_DIR}/${MIRED_PORTABLE_NAME})
set(MIRED_ZIP_FILE ${PROJECT_BINARY_DIR}/${MIRED_PORTABLE_NAME}.zip)
set(MIRED_SETUP_FILE ${PROJECT_BINARY_DIR}/Mired-${PROJECT_VERSION}-setup.exe)
set(MIRED_ICON_FILE ${PROJECT_SOURCE_DIR}/resources/mired.ico)

# The licence texts of what the folder carries, taken from Debian's own
# copies: licenses/<name>.txt from each path.
set(MIRED_LICENSE_TEXTS
  LGPL-3 /usr/share/common-licenses/LGPL-3
  GPL-3 /usr/share/common-licenses/GPL-3
  LGPL-2.1 /usr/share/common-licenses/LGPL-2.1
  CLI11 /usr/share/doc/libcli11-dev/copyright
  nlohmann-json /usr/share/doc/nlohmann-json3-dev/copyright
  GCC-exception-3.1 /usr/share/doc/gcc-mingw-w64-base/copyright
  winpthreads /usr/share/doc/mingw-w64-common/copyright)
set(MIRED_LICENSE_FILES "")
set(MIRED_LICENSE_COPIES "")
set(MIRED_LICENSE_SOURCES "")
list(LENGTH MIRED_LICENSE_TEXTS Count)
math(EXPR Last "${Count} - 1")
foreach(I RANGE 0 ${Last} 2)
  math(EXPR J "${I} + 1")
  list(GET MIRED_LICENSE_TEXTS ${I} Name)
  list(GET MIRED_LICENSE_TEXTS ${J} From)
  if(NOT EXISTS ${From})
    message(FATAL_ERROR "The licence text ${From} is missing")
  endif()
  list(APPEND MIRED_LICENSE_FILES licenses/${Name}.txt)
  list(APPEND MIRED_LICENSE_SOURCES ${From})
  list(APPEND MIRED_LICENSE_COPIES
    COMMAND ${CMAKE_COMMAND} -E copy ${From} ${MIRED_PORTABLE_DIR}/licenses/${Name}.txt)
endforeach()

# README-ja.html: the guide in Japanese, the help's own content, for a
# player who looks into the folder before starting the program.
set(MIRED_PORTABLE_FILES mired.exe mired-cli.exe mired.HLP README.md README-ja.html LICENSE.txt
  THIRD-PARTY-NOTICES.txt qtbase_ja.qm ${MIRED_QT_DLLS} ${MIRED_QT_PLUGINS} ${MIRED_LICENSE_FILES})
foreach(Dll IN LISTS MIRED_RUNTIME_DLLS)
  get_filename_component(Name ${Dll} NAME)
  list(APPEND MIRED_PORTABLE_FILES ${Name})
endforeach()
# The uninstaller removes what was installed and the folders it made, and
# nothing else a user may have put there.
set(MIRED_UNINSTALL_FILES "")
set(MIRED_UNINSTALL_FOLDERS "")
foreach(File IN LISTS MIRED_PORTABLE_FILES)
  string(REPLACE "/" "\\" WindowsName ${File})
  string(APPEND MIRED_UNINSTALL_FILES "  Delete \"$INSTDIR\\${WindowsName}\"\n")
  get_filename_component(Folder ${File} DIRECTORY)
  if(Folder)
    list(APPEND MIRED_UNINSTALL_FOLDERS ${Folder})
  endif()
endforeach()
list(REMOVE_DUPLICATES MIRED_UNINSTALL_FOLDERS)
foreach(Folder IN LISTS MIRED_UNINSTALL_FOLDERS)
  string(APPEND MIRED_UNINSTALL_FILES "  RMDir \"$INSTDIR\\${Folder}\"\n")
endforeach()
configure_file(${MIRED_WINDOWS_DIR}/installer.nsi.in ${PROJECT_BINARY_DIR}/windows/installer.nsi @ONLY)

# Every program and DLL of the folder stripped of its symbols and debug
# information (Debian's runtime DLLs carry theirs: libstdc++-6.dll alone is
# 24 MB with it, 2 MB without). A Release build has no debug information of
# its own to keep apart.
# One strip per file: binutils' strip, given several PE files, writes the
# later ones with the file alignment of the first (mired-cli.exe's pages
# became 512 bytes again).
set(MIRED_STRIP_COMMANDS "")
foreach(File IN LISTS MIRED_PORTABLE_FILES)
  if(File MATCHES "\\.(exe|dll)$")
    list(APPEND MIRED_STRIP_COMMANDS COMMAND ${CMAKE_STRIP} --strip-unneeded
         ${MIRED_PORTABLE_DIR}/${File})
  endif()
endforeach()

find_program(MIRED_MAKENSIS makensis NO_CMAKE_FIND_ROOT_PATH)
set(Copy ${CMAKE_COMMAND} -E copy)
set(Out ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
# Made again only when something in them changed: compressing the installer
# takes most of a minute.
add_custom_command(OUTPUT ${MIRED_ZIP_FILE} ${MIRED_SETUP_FILE}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${MIRED_PORTABLE_DIR} ${MIRED_ZIP_FILE} ${MIRED_SETUP_FILE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${MIRED_PORTABLE_DIR}/platforms
          ${MIRED_PORTABLE_DIR}/styles ${MIRED_PORTABLE_DIR}/imageformats
          ${MIRED_PORTABLE_DIR}/licenses
  COMMAND ${Copy} $<TARGET_FILE:mired> $<TARGET_FILE:mired-cli> ${Out}/mired.HLP
          ${MIRED_RUNTIME_DLLS} ${MIRED_PORTABLE_DIR}
  COMMAND ${Copy} ${PROJECT_SOURCE_DIR}/README.md ${MIRED_PORTABLE_DIR}
  COMMAND ${Copy} ${PROJECT_SOURCE_DIR}/LICENSE ${MIRED_PORTABLE_DIR}/LICENSE.txt
  COMMAND ${Copy} ${Out}/mired.HLP ${MIRED_PORTABLE_DIR}/README-ja.html
  COMMAND ${Copy} ${PROJECT_SOURCE_DIR}/resources/notices/THIRD-PARTY-NOTICES.txt
          ${MIRED_PORTABLE_DIR}
  ${MIRED_LICENSE_COPIES}
  COMMAND ${CMAKE_COMMAND} -DFrom=${Out} -DTo=${MIRED_PORTABLE_DIR}
          "-DFiles=${MIRED_QT_DLLS};${MIRED_QT_PLUGINS};qtbase_ja.qm"
          -P ${PROJECT_SOURCE_DIR}/cmake/CopyFiles.cmake
  ${MIRED_STRIP_COMMANDS}
  # The zip holds the folder itself, so that it unpacks into one folder; its
  # entries in a fixed order with the time of SOURCE_DATE_EPOCH (the commit's,
  # as scripts/release sets it), so that one commit gives one zip.
  COMMAND ${CMAKE_COMMAND} -E chdir ${PROJECT_BINARY_DIR} ${CMAKE_COMMAND}
          -DFolder=${MIRED_PORTABLE_NAME} -DZip=${MIRED_ZIP_FILE} -P ${PROJECT_SOURCE_DIR}/cmake/Zip.cmake
  COMMAND ${MIRED_MAKENSIS} -V2 -NOCD -INPUTCHARSET UTF8 ${PROJECT_BINARY_DIR}/windows/installer.nsi
  DEPENDS mired mired-cli mired_help ${Out}/mired.HLP ${MIRED_RUNTIME_DLLS}
          ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
          ${PROJECT_SOURCE_DIR}/resources/notices/THIRD-PARTY-NOTICES.txt ${MIRED_LICENSE_SOURCES}
          ${PROJECT_SOURCE_DIR}/cmake/Zip.cmake
          ${PROJECT_BINARY_DIR}/windows/installer.nsi ${MIRED_ICON_FILE}
  COMMENT "Making ${MIRED_PORTABLE_NAME}.zip and Mired-${PROJECT_VERSION}-setup.exe"
  VERBATIM)
add_custom_target(mired_windows_packages DEPENDS ${MIRED_ZIP_FILE} ${MIRED_SETUP_FILE})
