#!/bin/bash
# SPDX-License-Identifier: MIT
# The program as a desktop gets it: package_test.sh CHECK SOURCE_DIR BUILD_DIR, CHECK one of
#   desktop-files  the launcher, the AppStream metadata and the manual page pass Debian's validators
#   install        a staged install (DESTDIR) holds exactly the expected files and runs
#   package        the Debian package: lintian, its control fields and files, unpacked it runs,
#                  and started as its launcher starts it, it shows the window and takes its keys
#   reproducible   two builds from two source folders give the same binary and package bytes
# Exit status 77 (skipped) when a tool is missing, except under CI (CI set), where that fails.
set -euo pipefail
# shellcheck source=SCRIPTDIR/support/script_support.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/script_support.sh"

check=$1
source_dir=$(cd "$2" && pwd)
build_dir=$(cd "$3" && pwd)
app_id=org.kryvon.Kryvon
deb_name=kryvon_2.00-1_amd64.deb

work=$(mktemp -d /tmp/kryvon-package-XXXXXX)
cleanup() {
  if [ -n "${xvfb_pid:-}" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  if [ -n "${program_pid:-}" ]; then kill "$program_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The files every install holds, below its prefix.
expected_files() {
  cat <<EOF
bin/kryvon
lib/kryvon/kryvon-window.so
share/applications/$app_id.desktop
share/doc/kryvon/LICENSE
share/doc/kryvon/Px437-font.txt
share/doc/kryvon/README.md
share/doc/kryvon/changelog.Debian.gz
share/doc/kryvon/copyright
EOF
  for size in 16 32 48 64 128 256; do
    echo "share/icons/hicolor/${size}x${size}/apps/$app_id.png"
  done
  cat <<EOF
share/man/man1/kryvon.1.gz
share/metainfo/$app_id.metainfo.xml
EOF
}

# A piped session with the installed binary: choice 1 converts 12000 BTU per hour.
check_piped_session() {
  local binary=$1 output
  output=$(cd / && printf '1\r12000\r\r10\r\r' | KRYVON_DISPLAY=none "$binary") ||
    fail "$binary exited with status $?"
  grep -q 'BTUs Coverted to Watts = 3514.44 watts' <<<"$output" ||
    fail "$binary did not show the conversion; it wrote: $output"
}

# The icon files are PNG pictures of their folder's size.
check_icons() {
  local root=$1 size description
  for size in 16 32 48 64 128 256; do
    description=$(file -b "$root/share/icons/hicolor/${size}x${size}/apps/$app_id.png")
    case "$description" in
      "PNG image data, $size x $size, "*) ;;
      *) fail "the ${size}x$size icon is: $description" ;;
    esac
  done
}

check_man_page() {
  local page=$1 warnings text
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man --warnings -l $page: $warnings"
  text=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
  for heading in NAME SYNOPSIS DESCRIPTION KEYS ENVIRONMENT "EXIT STATUS" EXAMPLES FILES \
    "SEE ALSO"; do
    grep -qx "$heading" <<<"$text" || fail "$page has no $heading section"
  done
  grep -q "kryvon - full-screen calculator" <<<"$text" || fail "$page: NAME is not kryvon's"
}

# The program started as a desktop starts its launcher's Exec line: standard input /dev/null,
# output nowhere, on an X display. The window must come up, wait at the menu for its own keys, and
# take them: 10 and Enter show the closing screen, Enter there ends the program with status 0.
check_launcher() {
  local desktop_file=$1 bin_dir=$2 exec_line display_number snapshots window status
  require Xvfb xvfb
  require xdotool xdotool
  exec_line=$(sed -n 's/^Exec=//p' "$desktop_file")
  [ "$exec_line" = kryvon ] || fail "the launcher runs '$exec_line', not kryvon"
  exec 3>"$work/xvfb-display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  display_number=
  for _ in $(seq 100); do
    display_number=$(cat "$work/xvfb-display")
    [ -n "$display_number" ] && break
    sleep 0.05
  done
  [ -n "$display_number" ] || fail "Xvfb did not start"
  export DISPLAY=":$display_number"
  snapshots=$work/launcher-snapshots
  (cd / && exec env -u KRYVON_DISPLAY PATH="$bin_dir:/usr/bin:/bin" \
    KRYVON_SNAPSHOTS="$snapshots" $exec_line </dev/null >/dev/null 2>"$work/launcher-stderr") &
  program_pid=$!
  screens() { find "$snapshots" -name '*.png' 2>/dev/null | wc -l; }
  wait_for_screens() {
    for _ in $(seq 200); do
      [ "$(screens)" -ge "$1" ] && return 0
      kill -0 "$program_pid" 2>/dev/null || fail "the program ended: $(cat "$work/launcher-stderr")"
      sleep 0.05
    done
    fail "the program showed fewer than $1 screens"
  }
  wait_for_screens 1
  sleep 1
  kill -0 "$program_pid" 2>/dev/null || fail "the program did not wait at the menu"
  [ "$(screens)" -eq 1 ] || fail "the program went on from the menu without a key"
  window=$(xdotool search --name '^Kryvon Calculator$' 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] || fail "no window called Kryvon Calculator"
  xdotool windowfocus --sync "$window"
  xdotool type --delay 30 10
  xdotool key Return
  wait_for_screens 2
  xdotool key Return
  for _ in $(seq 100); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.05
  done
  status=0
  wait "$program_pid" || status=$?
  program_pid=
  [ "$status" -eq 0 ] || fail "the program ended with status $status"
  # The menu, the closing screen, and the picture before the end.
  [ "$(screens)" -eq 3 ] || fail "the program showed $(screens) screens, not 3"
}

# A Debian package from the build folder's install rules, into folder $2.
make_package() {
  local build=$1 output=$2
  require dpkg-shlibdeps dpkg-dev
  require file file
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$output" >"$work/cpack.log" 2>&1 ||
    fail "cpack: $(cat "$work/cpack.log")"
  [ -f "$output/$deb_name" ] || fail "cpack made no $deb_name: $(ls "$output")"
}

case "$check" in
  desktop-files)
    require desktop-file-validate desktop-file-utils
    require appstreamcli appstream
    require man man-db
    report=$(desktop-file-validate "$source_dir/packaging/$app_id.desktop" 2>&1) ||
      fail "desktop-file-validate: $report"
    [ -z "$report" ] || fail "desktop-file-validate: $report"
    report=$(appstreamcli validate --no-net "$source_dir/packaging/$app_id.metainfo.xml" 2>&1) ||
      fail "appstreamcli validate: $report"
    if grep -E '^(E|W):' <<<"$report"; then fail "appstreamcli validate: $report"; fi
    check_man_page "$source_dir/packaging/kryvon.1"
    ;;

  install)
    require file file
    stage=$work/stage
    DESTDIR=$stage cmake --install "$build_dir" --prefix /opt/kryvon >"$work/install.log" ||
      fail "cmake --install: $(cat "$work/install.log")"
    diff -u <(expected_files | LC_ALL=C sort) <(cd "$stage/opt/kryvon" && find . -type f -o -type l |
      sed 's|^\./||' | LC_ALL=C sort) || fail "the staged install holds other files (diff above)"
    [ "$(find "$stage" -mindepth 1 -maxdepth 1)" = "$stage/opt" ] ||
      fail "the staged install wrote outside its prefix"
    check_piped_session "$stage/opt/kryvon/bin/kryvon"
    check_icons "$stage/opt/kryvon"
    ;;

  package)
    require lintian lintian
    require man man-db
    (unset SOURCE_DATE_EPOCH && make_package "$build_dir" "$work/package")
    deb=$work/package/$deb_name
    # No lintian error; its warnings go to the log.
    lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 ||
      fail "lintian: $(cat "$work/lintian.log")"
    grep -v 'running with root privileges' "$work/lintian.log" || true
    # The window module is private to the program, no public library: no ldconfig calls, and no
    # maintainer scripts at all.
    if grep 'maintscript-calls-ldconfig' "$work/lintian.log"; then fail "lintian (above)"; fi
    control_files=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -v '/$' | LC_ALL=C sort | xargs)
    [ "$control_files" = "./control ./md5sums" ] ||
      fail "the package's control part holds $control_files"
    # Without SOURCE_DATE_EPOCH from the builder, every file has the release's time.
    times=$(dpkg-deb --fsys-tarfile "$deb" | TZ=UTC tar -tv --full-time | awk '{print $4, $5}' |
      sort -u)
    [ "$times" = "2026-12-23 12:00:00" ] || fail "the package's files have the times $times"
    info=$(dpkg-deb -f "$deb")
    for field in "Package: kryvon" "Version: 2.00-1" "Architecture: amd64" "Section: math" \
      "Priority: optional"; do
      grep -qx "$field" <<<"$info" || fail "the package's control has no '$field': $info"
    done
    grep -q '^Maintainer: .* <.*@.*>$' <<<"$info" || fail "no maintainer address: $info"
    grep -q '^Depends: .*libsdl2-2.0-0' <<<"$info" || fail "Depends lacks SDL 2: $info"
    grep -q '^Description: full-screen calculator' <<<"$info" || fail "no description: $info"
    [ "$(grep -c '^ ' <<<"$info")" -ge 3 ] || fail "no long description: $info"
    diff -u <(expected_files | sed 's|^|./usr/|' | LC_ALL=C sort) \
      <(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | LC_ALL=C sort) ||
      fail "the package holds other files (diff above)"
    unpacked=$work/unpacked
    dpkg-deb -x "$deb" "$unpacked"
    strip -o "$work/kryvon.stripped" "$build_dir/kryvon"
    cmp "$work/kryvon.stripped" "$unpacked/usr/bin/kryvon" ||
      fail "the package's binary is not the built one, stripped"
    check_piped_session "$unpacked/usr/bin/kryvon"
    check_man_page "$unpacked/usr/share/man/man1/kryvon.1.gz"
    check_icons "$unpacked/usr"
    check_launcher "$unpacked/usr/share/applications/$app_id.desktop" "$unpacked/usr/bin"
    ;;

  reproducible)
    # Copies of the sources (tracked and new files, not the ignored build folders) in two
    # folders of different names and times, each built in a build folder of a different name.
    export SOURCE_DATE_EPOCH=1700000000
    for copy in first second-copy; do
      mkdir -p "$work/$copy/kryvon-sources"
      if git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1; then
        git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
          tar -C "$source_dir" --null --ignore-failed-read -T - -cf - 2>/dev/null |
          tar -C "$work/$copy/kryvon-sources" -xf -
      else
        tar -C "$source_dir" --exclude='./build*' -cf - . | tar -C "$work/$copy/kryvon-sources" -xf -
      fi
    done
    find "$work/second-copy" -exec touch -h -d '2001-02-03 04:05:06' {} +
    for copy in first:build second-copy:out; do
      sources=$work/${copy%%:*}/kryvon-sources
      build=$sources/${copy##*:}
      cmake -S "$sources" -B "$build" -DCMAKE_BUILD_TYPE=Release >"$work/configure.log" 2>&1 ||
        fail "configure: $(cat "$work/configure.log")"
      cmake --build "$build" -j "$(nproc)" >"$work/build.log" 2>&1 ||
        fail "build: $(cat "$work/build.log")"
      make_package "$build" "$build/package"
      sleep 1 # the second build's files are made at other times
    done
    first=$work/first/kryvon-sources/build
    second=$work/second-copy/kryvon-sources/out
    cmp "$first/kryvon" "$second/kryvon" || fail "the two binaries differ"
    cmp "$first/package/$deb_name" "$second/package/$deb_name" || fail "the two packages differ"
    ;;

  *)
    fail "unknown check $check"
    ;;
esac
echo "passed: $check"
