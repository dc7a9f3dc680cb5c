#!/bin/bash
# SPDX-License-Identifier: MIT
# What a technician downloads: release_test.sh SOURCE_DIR BUILD_DIR makes the release
# (tools/release.sh) from a fresh clone of SOURCE_DIR's commit into a folder outside any git
# checkout, and checks it:
#   - a second clone, in a folder of another name at another time, gives the same tarball bytes;
#   - the packages were built by the README's make in the tarball unpacked outside git, and that
#     program runs a piped session as the build in BUILD_DIR does;
#   - the arm64 package: arm64 in its control, the arm64 libraries its program and window module
#     need in its Depends, an aarch64 program that under qemu-aarch64 gives the same transcript and
#     the same pictures as BUILD_DIR's program, and lintian no worse than for the amd64 package;
#   - the Windows zip holds one folder with kryvon.exe (a 64-bit Windows program), the README and
#     the licences as text, the licences of the libraries linked in and the font's notice;
#   - SHA256SUMS verifies, and fails on a changed file.
# The web page's zip is tests/web/release_page_test.py's. Exit status 77 (skipped) when a tool is
# missing or SOURCE_DIR is no git checkout, except under CI (CI set), where a missing tool fails.
set -euo pipefail
# shellcheck source=SCRIPTDIR/support/script_support.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/script_support.sh"

source_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)

work=$(mktemp -d /tmp/kryvon-release-XXXXXX)
trap 'rm -rf "$work"' EXIT

require git git
require zip zip
require lintian lintian
require file file
require dpkg-shlibdeps dpkg-dev
require aarch64-linux-gnu-g++ g++-aarch64-linux-gnu
require qemu-aarch64 qemu-user
require emcc emscripten
require x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix
[ -e /usr/lib/aarch64-linux-gnu/libSDL2-2.0.so ] ||
  require aarch64-libsdl2-dev libsdl2-dev:arm64
if ! git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1; then
  echo "skipped: $source_dir is no git checkout"
  exit 77
fi

commit=$(git -C "$source_dir" rev-parse HEAD)
version=$("$source_dir/tools/release.sh" version)
amd64_deb=kryvon_$version-1_amd64.deb
arm64_deb=kryvon_$version-1_arm64.deb
tarball=kryvon-$version.tar.gz
windows_zip=kryvon-$version-windows-x64.zip

# clone FOLDER: SOURCE_DIR's commit, as a fresh clone has it.
clone() {
  git clone -q --no-hardlinks "$source_dir" "$1"
  git -C "$1" checkout -q --detach "$commit"
}

clone "$work/clone"
dist=$work/dist
KRYVON_RELEASE_WORK=$work/release "$work/clone/tools/release.sh" release "$dist" \
  >"$work/release.log" 2>&1 || fail "release.sh release: $(tail -n 40 "$work/release.log")"
for file in "$tarball" "$amd64_deb" "$arm64_deb" "kryvon-web-$version.zip" "$windows_zip" \
  SHA256SUMS; do
  [ -s "$dist/$file" ] || fail "the release has no $file: $(ls "$dist")"
done
[ "$(find "$dist" -mindepth 1 | wc -l)" -eq 6 ] || fail "the release holds more: $(ls "$dist")"

# The Windows zip: its files, and a 64-bit Windows program among them.
windows_folder=kryvon-$version-windows-x64
list_zip='import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))'
[ "$(/usr/bin/python3 -c "$list_zip" "$dist/$windows_zip")" = \
  "$(printf "$windows_folder/%s\n" LICENSE.txt README.txt kryvon.exe \
  licences/Px437-font.txt licences/SDL2.txt)" ] ||
  fail "the Windows zip holds other files: $(/usr/bin/python3 -m zipfile -l "$dist/$windows_zip")"
/usr/bin/python3 -m zipfile -e "$dist/$windows_zip" "$work/windows"
file "$work/windows/$windows_folder/kryvon.exe" | grep -q 'PE32+ executable (GUI) x86-64' ||
  fail "kryvon.exe: $(file "$work/windows/$windows_folder/kryvon.exe")"
grep -q $'^# Kryvon\r$' "$work/windows/$windows_folder/README.txt" ||
  fail "README.txt is not the README with Windows' line ends"

# The tarball: the same bytes from another clone, made later in a folder of another name.
sleep 1
clone "$work/second-copy"
"$work/second-copy/tools/release.sh" source "$work/second-dist"
cmp "$dist/$tarball" "$work/second-dist/$tarball" || fail "two clones give different tarballs"
diff -u <(git -C "$source_dir" ls-tree -r --name-only "$commit" | sed "s|^|kryvon-$version/|") \
  <(tar -tzf "$dist/$tarball" | grep -v '/$') || fail "the tarball holds other files than HEAD"

# The unpacked tarball is outside any git checkout, and make built the program there.
sources=$work/release/kryvon-$version
if git -C "$sources" rev-parse --git-dir >/dev/null 2>&1; then
  fail "$sources is inside a git checkout"
fi
grep -q "Entering directory '$sources'" "$work/release.log" || fail "make did not run in $sources"

# transcript BINARY [RUNNER...]: a piped session's transcript, in folder $work/session-NAME.
session=$'1\r12000\r\r2\r20\r150\r\r3\r100\r\r9\r37\r\r5\r2E+36\r\r'
run_session() {
  local name=$1
  shift
  (cd / && printf '%s' "$session" | KRYVON_DISPLAY=none KRYVON_SNAPSHOTS="$work/session-$name" \
    "$@" >"$work/session-$name.txt") || fail "$* ended with status $?"
}
run_session native "$build_dir/kryvon"
grep -q 'Overflow in module KRYVON2A' "$work/session-native.txt" ||
  fail "the session did not reach the overflow report: $(cat "$work/session-native.txt")"
run_session tarball "$work/release/amd64/kryvon"
cmp "$work/session-native.txt" "$work/session-tarball.txt" ||
  fail "the program built from the tarball writes another transcript"
"$work/release/amd64/kryvon" --version | grep -q "$version" || fail "--version does not name $version"

# The arm64 package.
info=$(dpkg-deb -I "$dist/$arm64_deb")
grep -qx ' Architecture: arm64' <<<"$info" || fail "not an arm64 package: $info"
grep -qx " Version: $version-1" <<<"$info" || fail "not version $version-1: $info"
depends=$(sed -n 's/^ Depends: //p' <<<"$info")
depended=$(sed 's/ ([^)]*)//g; s/, /\n/g' <<<"$depends") # the package names alone
unpacked=$work/arm64
dpkg-deb -x "$dist/$arm64_deb" "$unpacked"
for binary in usr/bin/kryvon usr/lib/kryvon/kryvon-window.so; do
  description=$(file -b "$unpacked/$binary")
  case "$description" in
    "ELF 64-bit LSB "*", ARM aarch64,"*) ;;
    *) fail "$binary is: $description" ;;
  esac
  # Each library it needs belongs to an arm64 package that Depends names.
  for library in $(aarch64-linux-gnu-objdump -p "$unpacked/$binary" | awk '$1 == "NEEDED" {print $2}'); do
    owner=$(dpkg -S "/usr/lib/aarch64-linux-gnu/$library" 2>/dev/null || dpkg -S "/lib/aarch64-linux-gnu/$library")
    owner=${owner%%:*}
    grep -qxF "$owner" <<<"$depended" || fail "Depends lacks $owner ($library of $binary): $depends"
  done
done
grep -q 'libsdl2-2.0-0' <<<"$depends" || fail "Depends lacks SDL 2: $depends"
grep -q 'libc6' <<<"$depends" || fail "Depends lacks the C library: $depends"
run_session arm64 qemu-aarch64 -L / "$unpacked/usr/bin/kryvon"
cmp "$work/session-native.txt" "$work/session-arm64.txt" ||
  fail "under qemu-aarch64 the arm64 program writes another transcript: $(diff "$work/session-native.txt" "$work/session-arm64.txt" | head -n 20)"
diff -r "$work/session-native" "$work/session-arm64" ||
  fail "under qemu-aarch64 the arm64 program's pictures differ"
[ "$(find "$work/session-arm64" -name '*.png' | wc -l)" -ge 10 ] || fail "too few pictures"

# lintian: no error, and no tag on the arm64 package that the amd64 one does not have.
tags() {
  lintian "$1" 2>/dev/null | grep -E '^[EW]: ' | sed -E 's/^([EW]): kryvon[^:]*: ([^ ]*).*/\1 \2/' | sort -u
}
lintian --fail-on error "$dist/$arm64_deb" >"$work/lintian.log" 2>&1 ||
  fail "lintian: $(cat "$work/lintian.log")"
extra=$(comm -13 <(tags "$dist/$amd64_deb") <(tags "$dist/$arm64_deb"))
[ -z "$extra" ] || fail "lintian finds on the arm64 package what the amd64 one has not: $extra"

# SHA256SUMS names the five files and verifies; a changed byte fails it.
[ "$(awk '{print $2}' "$dist/SHA256SUMS" | sort)" = "$(printf '%s\n' "$tarball" "$amd64_deb" \
  "$arm64_deb" "kryvon-web-$version.zip" "$windows_zip" | sort)" ] ||
  fail "SHA256SUMS: $(cat "$dist/SHA256SUMS")"
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "sha256sum -c SHA256SUMS"
printf 'x' >>"$dist/$tarball"
if (cd "$dist" && sha256sum --quiet -c SHA256SUMS >/dev/null 2>&1); then
  fail "sha256sum -c passes a changed tarball"
fi
echo "passed: release"
