#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs fuzz targets for a bounded time each, from a temporary copy of the committed seed corpus and
# regression inputs, so that nothing new lands in the repository. What a target finds is left in
# BUILD/findings/TARGET/ and fails the run: once fixed, copy it to fuzz/regressions/TARGET/.
# Usage: fuzz/run.sh BUILD SECONDS TARGET...
set -eu
build=$1
seconds=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM

failed=""
for target in "$@"; do
  mkdir -p "$work/$target" "$build/findings/$target"
  for input in "$here/corpus/$target"/* "$here/regressions/$target"/*; do
    if [ -f "$input" ]; then cp "$input" "$work/$target/"; fi
  done
  log="$build/findings/$target.log"
  printf 'fuzz_%s for %s s: ' "$target" "$seconds"
  if "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$target/" "$work/$target" > "$log" 2>&1; then
    sed -n 's/^stat::number_of_executed_units: *\([0-9]*\)/\1 runs, nothing found/p' "$log"
  else
    echo "FOUND A FAULT"
    tail -n 60 "$log"
    failed="$failed $target"
  fi
done
if [ -n "$failed" ]; then
  echo "fuzzing found faults in:$failed (inputs in $build/findings/)" >&2
  exit 1
fi
