#!/bin/sh
# Takes every screen with both scene graph backends and compares them pixel by
# pixel (ImageMagick's compare). For each screen: the number of pixels that
# differ, how many of them by much, and DIR/diff/NAME.png showing where.
#   bench/ui_tour_compare.sh [BUILD_DIR] [DIR]
set -eu
build=${1:-build}
dir=${2:-$build/tour}
mkdir -p "$dir/diff"
for backend in gl software; do
  rm -rf "$dir/$backend"
  home=$(mktemp -d)
  TALLOWICK_HOME="$home" TALLOWICK_RENDERER=$backend \
    xvfb-run -a -s "-screen 0 1280x800x24" "$build/bench/bench_ui_tour_screens" "$dir/$backend"
  rm -rf "$home"
done
# Each screen: pixels that differ at all, and those that differ by more than a
# quarter of the range (glyph and curve edges; rounding of blends stays below).
for gl in "$dir"/gl/*.png; do
  name=$(basename "$gl" .png)
  differing=$(compare -metric AE "$gl" "$dir/software/$name.png" "$dir/diff/$name.png" 2>&1 || true)
  beyond=$(compare -fuzz 25% -metric AE "$gl" "$dir/software/$name.png" null: 2>&1 || true)
  echo "$name: $differing differ, $beyond by more than 25%"
done
