#!/bin/bash
# SPDX-License-Identifier: MIT
# What a technician downloads, made from the git checkout this script is in:
#   release.sh release DIST     DIST/ gets the source tarball, the amd64 and arm64 Debian packages,
#                               the web page's zip, the Windows program's zip and SHA256SUMS; the
#                               packages, the page and the Windows program are built from the
#                               tarball itself, unpacked in KRYVON_RELEASE_WORK (build-release/ by
#                               default), with the README's make targets
#   release.sh source DIST      only the source tarball: the tracked files of HEAD (git archive)
#   release.sh web-zip PAGE DIST  only the zip of a built page folder (make web's build-web/)
#   release.sh windows-zip BUILD DIST  only the Windows program's zip, from a build folder of make
#                               windows (build-windows/)
#   release.sh sums DIST        only SHA256SUMS of the five files in DIST
#   release.sh version          the version, as CMakeLists.txt's project() names it
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^project(kryvon VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || {
  echo "release.sh: no version in $root/CMakeLists.txt" >&2
  exit 1
}
tarball=kryvon-$version.tar.gz
web_zip=kryvon-web-$version.zip
windows_zip=kryvon-$version-windows-x64.zip
release_files=("$tarball" "kryvon_$version-1_amd64.deb" "kryvon_$version-1_arm64.deb" "$web_zip"
  "$windows_zip")

# Every time stamp in the zip: SOURCE_DATE_EPOCH, or the release's time that the packages carry.
release_epoch() {
  if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    echo "$SOURCE_DATE_EPOCH"
  else
    sed -n 's/^set(KRYVON_RELEASE_EPOCH \([0-9]*\))/\1/p' "$root/packaging/CMakeLists.txt"
  fi
}

# The same commit gives the same bytes: git archive's entries carry the commit's time, and gzip
# writes no name or time of its own.
make_source() {
  local dist=$1
  mkdir -p "$dist"
  git -C "$root" archive --format=tar --prefix="kryvon-$version/" HEAD | gzip -9n >"$dist/$tarball"
}

# A zip's entries: names sorted, one time, plain modes, no extra fields, so that the same files give
# the same bytes. zip_folder FOLDER ZIP: the files below FOLDER, named from FOLDER's parent.
zip_folder() {
  local folder=$1 zip=$2 epoch
  epoch=$(release_epoch)
  find "$folder" -type d -exec chmod 755 {} + -o -type f -exec chmod 644 {} +
  find "$folder" -exec touch -h -d "@$epoch" {} +
  rm -f "$zip"
  (cd "$(dirname "$folder")" && find "$(basename "$folder")" -type f | LC_ALL=C sort |
    TZ=UTC zip -q -X -D -9 "$zip" -@)
}

# The page's files below one folder kryvon/, for unpacking anywhere on a web server.
make_web_zip() {
  local page dist stage
  page=$(cd "$1" && pwd)
  dist=$(mkdir -p "$2" && cd "$2" && pwd)
  if [ ! -f "$page/kryvon.wasm" ] || [ ! -f "$page/sw.js" ]; then
    echo "release.sh: $page holds no built page (make web)" >&2
    return 1
  fi
  stage=$(mktemp -d)
  cp -R "$page" "$stage/kryvon"
  zip_folder "$stage/kryvon" "$dist/$web_zip"
  rm -rf "$stage"
}

# The Windows program with what goes with it, in one folder for unpacking anywhere: kryvon.exe,
# the README and the licences as text with Windows' line ends (Notepad's), the licences of the
# library linked in (SDL2) and the font's notice.
make_windows_zip() {
  local build dist stage folder library
  build=$(cd "$1" && pwd)
  dist=$(mkdir -p "$2" && cd "$2" && pwd)
  if [ ! -f "$build/kryvon.exe" ] || [ ! -d "$build/licenses" ]; then
    echo "release.sh: $build holds no built Windows program (make windows)" >&2
    return 1
  fi
  stage=$(mktemp -d)
  folder=$stage/kryvon-$version-windows-x64
  mkdir -p "$folder/licences"
  cp "$build/kryvon.exe" "$folder/"
  sed 's/$/\r/' "$root/README.md" >"$folder/README.txt"
  sed 's/$/\r/' "$root/LICENSE" >"$folder/LICENSE.txt"
  sed 's/$/\r/' "$root/LICENSES/Px437-font.txt" >"$folder/licences/Px437-font.txt"
  for library in SDL2; do
    sed 's/\r*$/\r/' "$(find "$build/licenses/$library" -type f | head -n 1)" \
      >"$folder/licences/$library.txt"
  done
  zip_folder "$folder" "$dist/$windows_zip"
  rm -rf "$stage"
}

make_sums() {
  local dist=$1
  (cd "$dist" && sha256sum "${release_files[@]}" >SHA256SUMS)
}

make_release() {
  local dist work sources
  dist=$(mkdir -p "$1" && cd "$1" && pwd)
  work=${KRYVON_RELEASE_WORK:-$root/build-release}
  rm -rf "$work"
  (cd "$dist" && rm -f "${release_files[@]}" SHA256SUMS)
  mkdir -p "$work"
  work=$(cd "$work" && pwd)
  make_source "$dist"
  tar -C "$work" -xzf "$dist/$tarball"
  sources=$work/kryvon-$version
  # make builds, as the README says, and make package packs that build.
  make -C "$sources" BUILD="$work/amd64" all package
  # dpkg-shlibdeps finds the dependencies among the arm64 libraries.
  DEB_HOST_ARCH=arm64 make -C "$sources" BUILD="$work/arm64" \
    CMAKE_FLAGS="-DCMAKE_TOOLCHAIN_FILE=$sources/cmake/aarch64-linux-gnu.cmake" package
  make -C "$sources" WEB_BUILD="$work/wasm" web
  make -C "$sources" WINDOWS_BUILD="$work/windows" windows
  cp "$work/amd64/kryvon_$version-1_amd64.deb" "$work/arm64/kryvon_$version-1_arm64.deb" "$dist/"
  make_web_zip "$sources/build-web" "$dist"
  make_windows_zip "$work/windows" "$dist"
  make_sums "$dist"
  (cd "$dist" && ls -l "${release_files[@]}" SHA256SUMS)
}

case "${1:-}" in
  release) make_release "$2" ;;
  source) make_source "$2" ;;
  web-zip) make_web_zip "$2" "$3" ;;
  windows-zip) make_windows_zip "$2" "$3" ;;
  sums) make_sums "$2" ;;
  version) echo "$version" ;;
  *)
    echo "usage: release.sh release DIST | source DIST | web-zip PAGE DIST | windows-zip BUILD DIST |" \
      "sums DIST | version" >&2
    exit 2
    ;;
esac
