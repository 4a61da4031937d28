#!/bin/sh
# Takes every screen with both scene graph backends and compares them pixel by
# pixel (ImageMagick's compare). For each screen: the number of pixels that
# differ, and DIR/diff/NAME.png showing where.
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
for gl in "$dir"/gl/*.png; do
  name=$(basename "$gl" .png)
  differing=$(compare -metric AE "$gl" "$dir/software/$name.png" "$dir/diff/$name.png" 2>&1 || true)
  echo "$name: $differing"
done
