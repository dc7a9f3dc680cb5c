#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the Debian packages of the named sets, when missing: tools/install-deps.sh SET...
#   run      building and running the program
#   unit     the unit tier of the tests (make check)
#   test     the whole test suite, with unit (with run and package: the tests build and check the
#            package too)
#   format   the formatting check (make check-format)
#   fuzz     libFuzzer builds (clang)
#   bench    the benchmarks
#   package  the Debian package
#   arm64    the arm64 cross build and its Debian package, the tests run under qemu-user (the
#            arm64 libraries from Debian's multiarch archive)
#   release  the source tarball and the web page's zip (make release)
#   windows  the Windows program cross-built with mingw-w64 (its SDL2 built from Debian's
#            source package: tools/windows-libs.sh), and its tests under Wine
#   web      the web page (WebAssembly)
#   browser  the page's tests and benchmarks in headless Chromium
set -eu

packages_of() {
  case "$1" in
    run) echo "cmake make g++ libsdl2-dev libx11-dev libpng-dev" ;;
    unit) echo "libgtest-dev libgmock-dev kbd console-setup-linux ncurses-term" ;;
    test) echo "$(packages_of unit) libx11-dev xvfb xauth xdotool xclip tmux \
desktop-file-utils appstream lintian man-db" ;;
    format) echo "clang-format git" ;;
    fuzz) echo "clang-16 libclang-rt-16-dev" ;;
    bench) echo "libbenchmark-dev units" ;;
    package) echo "dpkg-dev file" ;;
    arm64)
      echo "cmake make g++-aarch64-linux-gnu libc6-dev-arm64-cross libstdc++-12-dev-arm64-cross" \
        "qemu-user googletest dpkg-dev file libsdl2-dev:arm64 libx11-dev:arm64 libpng-dev:arm64"
      ;;
    release) echo "git gzip zip" ;;
    windows)
      echo "cmake make g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64" \
        "dpkg-dev wine wine64 xvfb xauth xdotool xclip tmux"
      ;;
    web) echo "cmake make emscripten" ;;
    browser) echo "chromium chromium-driver python3-selenium" ;;
    *)
      echo "install-deps.sh: unknown package set '$1' (run, unit, test, format, fuzz, bench, package," \
        "arm64, web, browser, release, windows)" >&2
      return 1
      ;;
  esac
}

[ $# -gt 0 ] || set -- run
packages=""
for set_name in "$@"; do
  packages="$packages $(packages_of "$set_name")"
done

missing=""
for package in $packages; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  case "$status" in
    *"install ok installed"*) ;;
    *) missing="$missing $package" ;;
  esac
done
[ -z "$missing" ] && exit 0

echo "Installing Debian packages:$missing"
if [ "$(id -u)" -eq 0 ]; then
  sudo=""
elif command -v sudo >/dev/null 2>&1; then
  sudo="sudo"
else
  echo "These packages are missing:$missing" >&2
  echo "Install them as root (apt-get install$missing), or install sudo." >&2
  exit 1
fi
# The arm64 libraries come from Debian's multiarch archive.
case "$missing" in
  *:arm64*)
    if ! dpkg --print-foreign-architectures | grep -qx arm64; then
      $sudo dpkg --add-architecture arm64
    fi
    ;;
esac
# Other apt users (an update running in the background) are waited for, not failed on.
$sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 update -qq
# shellcheck disable=SC2086
$sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install -y -qq \
  --no-install-recommends $missing
