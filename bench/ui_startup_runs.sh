#!/bin/sh
# Start-up and scaling of the program, interleaved with two floors under one
# X server (the machine is shared: only ratios within a run count): the blank
# window (bench_ui_floor_window) and the toolkit floor (bench_ui_toolkit_floor,
# a Material ApplicationWindow with one Label and one Button).
#   bench/ui_startup_runs.sh [BUILD_DIR] [ROUNDS]
# Prints one line per measure: median and range over the rounds, and each
# home's ratios against both floors.
set -eu
case ${1:-} in
  -h|--help)
    sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'
    exit 0 ;;
esac
build=${1:-build}
rounds=${2:-10}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

for n in 50 500 5000 100000; do
  mkdir -p "$out/store$n"
  QT_QPA_PLATFORM=offscreen TALLOWICK_HOME="$out/store$n" "$build/bench/bench_ui_startup_scaling" seed "$n"
done

# With a session bus, as on a desktop: without one, libdbus starts a bus daemon of
# its own for every program (about 0.2 s on the start of each, floor included).
xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- sh -c '
  set -e
  build=$1; rounds=$2; out=$3
  i=0
  while [ $i -lt $rounds ]; do
    i=$((i + 1))
    timeout 180 "$build/bench/bench_ui_floor_window" >> "$out/floor"
    timeout 180 "$build/bench/bench_ui_toolkit_floor" >> "$out/toolkit"
    TALLOWICK_RENDERER=gl timeout 180 "$build/bench/bench_ui_floor_window" >> "$out/floor_gl"
    TALLOWICK_RENDERER=gl timeout 180 "$build/bench/bench_ui_toolkit_floor" >> "$out/toolkit_gl"
    TALLOWICK_HOME="$out/store50" timeout 180 "$build/bench/bench_ui_startup_scaling" >> "$out/home50"
    TALLOWICK_HOME="$out/store50" TALLOWICK_RENDERER=gl timeout 180 "$build/bench/bench_ui_startup_scaling" >> "$out/home50_gl"
    timeout 180 "$build/bench/bench_ui_toolkit_floor" >> "$out/toolkit"
    timeout 180 "$build/bench/bench_ui_floor_window" >> "$out/floor"
    TALLOWICK_HOME="$out/store500" timeout 180 "$build/bench/bench_ui_startup_scaling" >> "$out/home500"
    TALLOWICK_HOME="$out/store5000" timeout 180 "$build/bench/bench_ui_startup_scaling" >> "$out/home5000"
    TALLOWICK_HOME="$out/store500" timeout 180 "$build/bench/bench_ui_startup_scaling" save 3 >> "$out/save500"
    TALLOWICK_HOME="$out/store5000" timeout 180 "$build/bench/bench_ui_startup_scaling" save 3 >> "$out/save5000"
  done
  # Bad input: a store far past any real use opens, every expense kept (three rounds).
  for i in 1 2 3; do
    TALLOWICK_HOME="$out/store100000" timeout 180 "$build/bench/bench_ui_startup_scaling" >> "$out/home100000"
  done
  TALLOWICK_HOME="$out/store5000" timeout 180 "$build/bench/bench_ui_startup_scaling" live 10 >> "$out/live5000"
  TALLOWICK_HOME="$out/store5000" TALLOWICK_RENDERER=gl timeout 180 "$build/bench/bench_ui_startup_scaling" live 10 >> "$out/live5000_gl"
' sh "$build" "$rounds" "$out"

python3 - "$out" <<'PY'
import re, statistics, sys, os
out = sys.argv[1]
def values(name, key):
    vals = []
    for line in open(os.path.join(out, name)):
        for m in re.finditer(key + r"=([0-9.,]+)", line):
            vals += [float(v) for v in m.group(1).split(",") if v]
    return vals
def show(label, vals, unit):
    if vals:
        print(f"{label}: median {statistics.median(vals):.1f} {unit} (range {min(vals):.1f}-{max(vals):.1f}, n={len(vals)})")
def ratio(label, a, b):
    if a and b:
        print(f"{label}: {statistics.median(a) / statistics.median(b):.2f}x")
floor_t, floor_m = values("floor", "first_frame_ms"), values("floor", "rss_mb")
gl_t, gl_m = values("floor_gl", "first_frame_ms"), values("floor_gl", "rss_mb")
kit_t, kit_m = values("toolkit", "first_frame_ms"), values("toolkit", "rss_mb")
kitgl_t, kitgl_m = values("toolkit_gl", "first_frame_ms"), values("toolkit_gl", "rss_mb")
show("floor first frame", floor_t, "ms"); show("floor rss", floor_m, "MiB")
show("toolkit floor first frame", kit_t, "ms"); show("toolkit floor rss", kit_m, "MiB")
show("floor (OpenGL) first frame", gl_t, "ms"); show("floor (OpenGL) rss", gl_m, "MiB")
show("toolkit floor (OpenGL) first frame", kitgl_t, "ms"); show("toolkit floor (OpenGL) rss", kitgl_m, "MiB")
ratio("toolkit floor / floor, time", kit_t, floor_t); ratio("toolkit floor / floor, rss", kit_m, floor_m)
t, m = values("home50_gl", "first_frame_ms"), values("home50_gl", "rss_mb")
show("home 50 (OpenGL) painted", t, "ms"); show("home 50 (OpenGL) rss", m, "MiB")
ratio("home 50 / toolkit floor, both OpenGL, time", t, kitgl_t); ratio("home 50 / toolkit floor, both OpenGL, rss", m, kitgl_m)
ratio("home 50 / floor, both OpenGL, time", t, gl_t); ratio("home 50 / floor, both OpenGL, rss", m, gl_m)
for n in (50, 500, 5000):
    t, m = values(f"home{n}", "first_frame_ms"), values(f"home{n}", "rss_mb")
    show(f"home {n} painted", t, "ms"); show(f"home {n} rss", m, "MiB")
    ratio(f"home {n} / toolkit floor, time", t, kit_t); ratio(f"home {n} / toolkit floor, rss", m, kit_m)
    ratio(f"home {n} / floor, time", t, floor_t); ratio(f"home {n} / floor, rss", m, floor_m)
h50, h5000 = values("home50", "first_frame_ms"), values("home5000", "first_frame_ms")
ratio("home 5000 / home 50, time", h5000, h50)
m50, m5000 = values("home50", "rss_mb"), values("home5000", "rss_mb")
if m50 and m5000:
    print(f"rss 5000 - rss 50: {statistics.median(m5000) - statistics.median(m50):.1f} MiB")
t, m = values("home100000", "first_frame_ms"), values("home100000", "rss_mb")
show("home 100000 painted", t, "ms"); show("home 100000 rss", m, "MiB")
for n in (500, 5000):
    show(f"save shown at {n}", values(f"save{n}", "save_ms"), "ms")
for f in ("live5000", "live5000_gl"):
    if os.path.exists(os.path.join(out, f)):
        print(f, open(os.path.join(out, f)).read().strip())
PY
