# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix threads,
# which std::thread and std::mutex need), running what was built under Wine.
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#         -DMIRED_WINDOWS_PREFIXES="<qt>;<libcsv>;..." ...
#
# MIRED_WINDOWS_PREFIXES lists the folders of the Windows libraries built for
# us (scripts/windows-cache prints them); packages and libraries are found
# there and in the mingw-w64 sysroot only, never among the machine's own.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MIRED_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MIRED_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MIRED_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MIRED_MINGW_TRIPLE}-windres)

# The cache variable reaches try_compile projects too.
set(MIRED_WINDOWS_PREFIXES "${MIRED_WINDOWS_PREFIXES}" CACHE STRING
  "Folders of the Windows libraries built for Mired")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MIRED_WINDOWS_PREFIXES)

set(CMAKE_FIND_ROOT_PATH /usr/${MIRED_MINGW_TRIPLE} ${MIRED_WINDOWS_PREFIXES})
set(CMAKE_PREFIX_PATH ${MIRED_WINDOWS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian's wine64 loader is not on PATH (the wine package's "wine" picks the
# loader itself); ctest runs every test executable through it, by wine-run,
# which starts a program again when Wine failed to start it.
find_program(MIRED_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(MIRED_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run ${MIRED_WINE64})
endif()
