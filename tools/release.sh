#!/bin/bash
# SPDX-License-Identifier: MIT
# What a technician downloads, made from the git checkout this script is in:
#   release.sh release DIST     DIST/ gets the source tarball, the amd64 and arm64 Debian packages,
#                               the web page's zip and SHA256SUMS; the packages and the page are
#                               built from the tarball itself, unpacked in KRYVON_RELEASE_WORK
#                               (build-release/ by default), with the README's make targets
#   release.sh source DIST      only the source tarball: the tracked files of HEAD (git archive)
#   release.sh web-zip PAGE DIST  only the zip of a built page folder (make web's build-web/)
#   release.sh sums DIST        only SHA256SUMS of the four files in DIST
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
release_files=("$tarball" "kryvon_$version-1_amd64.deb" "kryvon_$version-1_arm64.deb" "$web_zip")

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

# The page's files below one folder kryvon/, for unpacking anywhere on a web server; names sorted,
# one time, plain modes, no extra fields, so that the same page gives the same bytes.
make_web_zip() {
  local page dist stage epoch
  page=$(cd "$1" && pwd)
  dist=$(mkdir -p "$2" && cd "$2" && pwd)
  if [ ! -f "$page/kryvon.wasm" ] || [ ! -f "$page/sw.js" ]; then
    echo "release.sh: $page holds no built page (make web)" >&2
    return 1
  fi
  stage=$(mktemp -d)
  cp -R "$page" "$stage/kryvon"
  epoch=$(release_epoch)
  find "$stage/kryvon" -type d -exec chmod 755 {} + -o -type f -exec chmod 644 {} +
  find "$stage/kryvon" -exec touch -h -d "@$epoch" {} +
  rm -f "$dist/$web_zip"
  (cd "$stage" && find kryvon -type f | LC_ALL=C sort | TZ=UTC zip -q -X -D -9 "$dist/$web_zip" -@)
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
  cp "$work/amd64/kryvon_$version-1_amd64.deb" "$work/arm64/kryvon_$version-1_arm64.deb" "$dist/"
  make_web_zip "$sources/build-web" "$dist"
  make_sums "$dist"
  (cd "$dist" && ls -l "${release_files[@]}" SHA256SUMS)
}

case "${1:-}" in
  release) make_release "$2" ;;
  source) make_source "$2" ;;
  web-zip) make_web_zip "$2" "$3" ;;
  sums) make_sums "$2" ;;
  version) echo "$version" ;;
  *)
    echo "usage: release.sh release DIST | source DIST | web-zip PAGE DIST | sums DIST | version" >&2
    exit 2
    ;;
esac
