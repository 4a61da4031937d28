#!/bin/sh
# Two builds' start-up side by side: each round runs the floor and the painted
# home screen of one build, then of the other, under one X server, so that both
# see the same machine load (only ratios within a run count).
#   bench/ui_startup_compare.sh BEFORE_BUILD AFTER_BUILD [ROUNDS]
# Prints, per build, medians and ranges, and each home's ratio to its floor.
set -eu
before=$1
after=$2
rounds=${3:-10}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

for n in 50 5000 100000; do
  mkdir -p "$out/store$n"
  QT_QPA_PLATFORM=offscreen TALLOWICK_HOME="$out/store$n" "$after/bench/bench_ui_startup_scaling" seed "$n"
done

xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- sh -c '
  set -e
  before=$1; after=$2; rounds=$3; out=$4
  run() { # label build store
    if [ -z "$3" ]; then
      timeout 180 "$2/bench/bench_ui_floor_window" >> "$out/$1"
    else
      TALLOWICK_HOME="$out/$3" timeout 180 "$2/bench/bench_ui_startup_scaling" >> "$out/$1"
    fi
  }
  i=0
  while [ $i -lt $rounds ]; do
    i=$((i + 1))
    # Which build goes first alternates, so neither always runs on a warmer cache.
    if [ $((i % 2)) -eq 1 ]; then first=before; second=after; else first=after; second=before; fi
    for which in $first $second; do
      eval build=\$$which
      run "floor.$which" "$build" ""
      run "home50.$which" "$build" store50
      run "floor.$which" "$build" ""
      run "home5000.$which" "$build" store5000
    done
  done
  # A store far past any real use: fewer rounds, alternated as well.
  for i in 1 2 3 4; do
    run home100000.before "$before" store100000
    run home100000.after "$after" store100000
  done
' sh "$before" "$after" "$rounds" "$out"

python3 - "$out" <<'PY'
import re, statistics, sys, os
out = sys.argv[1]
def values(name, key):
    path = os.path.join(out, name)
    vals = []
    if os.path.exists(path):
        for line in open(path):
            for m in re.finditer(key + r"=([0-9.]+)", line):
                vals.append(float(m.group(1)))
    return vals
def show(label, vals, unit):
    if vals:
        print(f"  {label}: median {statistics.median(vals):.1f} {unit} "
              f"(range {min(vals):.1f}-{max(vals):.1f}, n={len(vals)})")
for which in ("before", "after"):
    print(which)
    ft, fm = values(f"floor.{which}", "first_frame_ms"), values(f"floor.{which}", "rss_mb")
    show("floor first frame", ft, "ms"); show("floor rss", fm, "MiB")
    for n in (50, 5000, 100000):
        t, m = values(f"home{n}.{which}", "first_frame_ms"), values(f"home{n}.{which}", "rss_mb")
        show(f"home {n} painted", t, "ms"); show(f"home {n} rss", m, "MiB")
        if t and ft:
            print(f"  home {n} / floor: time {statistics.median(t) / statistics.median(ft):.2f}x, "
                  f"rss {statistics.median(m) / statistics.median(fm):.2f}x")
PY
