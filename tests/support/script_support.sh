# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# What the test scripts share, sourced after their `set -euo pipefail`: how a failure is reported,
# and a tool that is missing skips the test (exit status 77), except under CI (CI set), where it
# fails.

trap 'echo "FAILED: line $LINENO: $BASH_COMMAND" >&2' ERR

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# require TOOL PACKAGE
require() {
  command -v "$1" >/dev/null 2>&1 && return 0
  if [ -n "${CI:-}" ]; then
    fail "$1 is not installed (Debian package $2); under CI a missing tool is a failure"
  fi
  echo "skipped: $1 is not installed (Debian package $2)"
  exit 77
}
