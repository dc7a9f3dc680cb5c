#!/bin/bash
# SPDX-License-Identifier: MIT
# SDL2 for the Windows program, static, built with Debian's mingw-w64 from Debian's own source
# package: tools/windows-libs.sh PREFIX
# The sources come through a deb-src entry of the project's own apt configuration (in the cache
# folder, beside the system's, which stays untouched). PREFIX gets include/, lib/ and lib/cmake/;
# a PREFIX that holds a finished build (its stamp file) is kept as it is. The libraries' licences,
# which the program carries with them linked in, go to PREFIX/share/licenses/.
set -euo pipefail

prefix=$1
host=x86_64-w64-mingw32
# Debian 12 (bookworm)'s source package of SDL2 2.26. (The snapshots are encoded by the program
# itself: no image library goes in.)
sources="libsdl2"
stamp="$prefix/built-from-debian-sources-2"
jobs=${JOBS:-4}

mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)
work="$prefix/work"
# apt with a configuration of its own in the cache folder: its source list, package lists and
# downloads there, no lock of the system's, no change to the system's sources.
apt_options=(-o "Dir::Etc::SourceList=$work/apt/sources.list"
  -o "Dir::Etc::SourceParts=$work/apt/parts" -o "Dir::State::Lists=$work/apt/lists"
  -o "Dir::Cache=$work/apt/cache" -o "APT::Sandbox::User=$(id -un)" -o "Debug::NoLocking=1")

# The source package, fetched once: a folder that holds it keeps it.
fetch_sources() {
  if ls "$work/src/libsdl2_"*.dsc >/dev/null 2>&1; then
    return
  fi
  mkdir -p "$work/apt/parts" "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/src"
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg]" \
    "http://deb.debian.org/debian bookworm main" >"$work/apt/sources.list"
  apt-get "${apt_options[@]}" update -qq
  (cd "$work/src" && apt-get "${apt_options[@]}" source -qq --download-only $sources)
}

# The package's unpacked source folder, Debian's patches applied.
unpack() {
  local name=$1 dsc
  dsc=$(ls "$work/src/${name}_"*.dsc)
  rm -rf "$work/src/$name"
  dpkg-source --no-check -x "$dsc" "$work/src/$name" >/dev/null
  echo "$work/src/$name"
}

root=$(cd "$(dirname "$0")/.." && pwd)
toolchain_options=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/x86_64-w64-mingw32.cmake"
  -DKRYVON_WINDOWS_LIBS="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release)

# Only what the window uses: video, events, audio (the bell), the clipboard; no joysticks, sensors,
# haptics or renderers beyond Direct3D and software.
build_sdl() {
  local source
  source=$(unpack libsdl2)
  cmake -S "$source" -B "$work/build/sdl" "${toolchain_options[@]}" -DSDL_SHARED=OFF -DSDL_STATIC=ON \
    -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF \
    -DSDL_SENSOR=OFF -DSDL_POWER=OFF -DSDL_LOCALE=OFF -DSDL_MISC=OFF -DSDL_OPENGLES=OFF \
    -DSDL_VULKAN=OFF -DSDL_RENDER_D3D=ON -DSDL_STATIC_PIC=OFF >/dev/null
  cmake --build "$work/build/sdl" -j "$jobs" >/dev/null
  cmake --install "$work/build/sdl" >/dev/null
}

versions() {
  local name
  for name in $sources; do
    basename "$(ls "$work/src/${name}_"*.dsc)"
  done
}

if [ -f "$stamp" ]; then
  exit 0
fi
echo "Building SDL2 for Windows from Debian's sources in $prefix"
rm -rf "$work/build"
fetch_sources
build_sdl
rm -rf "$work/build" "$work/src"/*/
versions >"$stamp"
cat "$stamp"
