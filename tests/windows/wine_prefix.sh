#!/bin/bash
# SPDX-License-Identifier: MIT
# The Wine prefix the Windows program's tests run in, a folder of their own:
#   wine_prefix.sh make PREFIX     a fresh prefix, made before the first test
#   wine_prefix.sh remove PREFIX   after the last: its wineserver ended, no process of it left
#                                  running (each one still there fails the test and is killed),
#                                  the folder removed
set -euo pipefail

action=$1
prefix=$2
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# The processes that run in the prefix: Wine's programs and wineserver carry WINEPREFIX.
in_prefix() {
  local environ
  for environ in /proc/[0-9]*/environ; do
    if tr '\0' '\n' <"$environ" 2>/dev/null | grep -qxF "WINEPREFIX=$prefix"; then
      basename "$(dirname "$environ")"
    fi
  done
}

case "$action" in
  make)
    rm -rf "$prefix"
    mkdir -p "$prefix"
    # No window of Wine's own: the first start makes the prefix, without a display.
    env -u DISPLAY -u WAYLAND_DISPLAY /usr/lib/wine/wine64 wineboot --init
    wineserver --wait
    ;;
  remove)
    wineserver --kill 2>/dev/null || true
    left=""
    for _ in $(seq 100); do
      left=$(in_prefix)
      [ -z "$left" ] && break
      sleep 0.1
    done
    rm -rf "$prefix"
    if [ -n "$left" ]; then
      for pid in $left; do
        echo "still running in the Wine prefix: $pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)" >&2
        kill -9 "$pid" 2>/dev/null || true
      done
      exit 1
    fi
    ;;
  *)
    echo "usage: wine_prefix.sh make|remove PREFIX" >&2
    exit 2
    ;;
esac
