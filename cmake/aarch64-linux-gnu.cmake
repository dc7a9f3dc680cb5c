# SPDX-License-Identifier: MIT
# Cross build for arm64 with Debian's aarch64-linux-gnu compilers against the arm64 libraries of
# Debian's multiarch archive (dpkg --add-architecture arm64: libsdl2-dev:arm64, libpng-dev:arm64 in
# /usr/lib/aarch64-linux-gnu); the programs and tests built here run under qemu-user with those
# libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# Libraries, headers and CMake packages only from the arm64 folders and the shared headers; the
# build machine's programs (cmake, gzip) stay usable.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The arm64 loader and libraries are installed in their multiarch places below /.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /)
# The Debian package is for arm64.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
