# SPDX-License-Identifier: MIT
# Cross build for 64-bit Windows with Debian's mingw-w64 compilers (the POSIX thread model, which
# std::thread needs), against the static SDL2 that tools/windows-libs.sh builds from Debian's
# source package into KRYVON_WINDOWS_LIBS. The programs built here run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(KRYVON_WINDOWS_LIBS "$ENV{HOME}/.cache/kryvon/windows-x64" CACHE PATH
  "SDL2 built for Windows (tools/windows-libs.sh)")
# Libraries, headers and CMake packages only from mingw-w64's folder and those libraries; the
# build machine's programs (cmake, wine) stay usable.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${KRYVON_WINDOWS_LIBS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
