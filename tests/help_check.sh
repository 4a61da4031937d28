#!/usr/bin/env bash
# Every program of the build's bench/ and cloud/server/ folders answers --help
# with its usage and ends with status 0, without starting work and without a
# display; a program that starts working instead is stopped after a few seconds
# and fails.
#   tests/help_check.sh BUILD_DIR
set -uo pipefail
build="$1"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
failed=0
count=0
for program in "$build"/bench/* "$build"/cloud/server/*; do
  [[ -f $program && -x $program && $program != *.so* ]] || continue
  count=$((count + 1))
  start=$(date +%s%N)
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY timeout -k 1 5 "$program" --help > "$out" 2>&1 < /dev/null || status=$?
  ms=$(( ($(date +%s%N) - start) / 1000000 ))
  if [[ $status -ne 0 ]]; then
    echo "FAIL ${program#"$build"/} --help: status $status after $ms ms"; sed -n 1,5p "$out"; failed=1
  elif ! grep -qiE 'usage|--[a-z]' "$out"; then
    echo "FAIL ${program#"$build"/} --help: no usage printed"; sed -n 1,5p "$out"; failed=1
  else
    echo "ok   ${program#"$build"/} --help ($ms ms)"
  fi
done
[[ $count -gt 0 ]] || { echo "no programs found under $build/bench and $build/cloud/server"; exit 1; }
exit $failed
