#!/usr/bin/env bash
# Installs the build into a new prefix, checks the desktop files there and
# starts the installed program under its own X server until it paints home.
#   tests/install_check.sh BUILD_DIR
set -euo pipefail

# The X server and the program run in namespaces of their own where the
# machine allows it (root, or user namespaces): a private /tmp/.X11-unix and
# private abstract sockets, so no other X server that starts or stops beside
# this check can take, remove or answer for its display. Elsewhere the server
# picks a free display among the shared ones.
if [[ -z ${TALLOWICK_CHECK_PRIVATE_X:-} ]] && unshare --mount --net --propagation private true 2>/dev/null; then
  exec unshare --mount --net --propagation private env TALLOWICK_CHECK_PRIVATE_X=1 "$0" "$@"
fi
if [[ -n ${TALLOWICK_CHECK_PRIVATE_X:-} ]]; then
  mkdir -p -m 1777 /tmp/.X11-unix
  mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix
fi

build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
id=app.tallowick.Tallowick

cmake --install "$build" --prefix "$prefix" > "$work/install.log"
desktop-file-validate "$prefix/share/applications/$id.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" > /dev/null
test -s "$prefix/share/icons/hicolor/scalable/apps/$id.svg"
grep -qx "Icon=$id" "$prefix/share/applications/$id.desktop"
exec_name="$(sed -n 's/^Exec=//p' "$prefix/share/applications/$id.desktop")"
test -x "$prefix/bin/$exec_name"

# An X server of its own: with -displayfd it takes a free display and says which.
# (xvfb-run -a picks a number before its server holds it, so tests starting
# servers at the same time could take one display and lose it.) It holds the
# display until the check ends.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3> "$work/display" 2> "$work/xvfb.log" &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 300); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }
  sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb named no display" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"

mkdir "$work/home"
TALLOWICK_HOME="$work/home" bash -c '
  set -euo pipefail
  program="$1"; shot="$2"
  "$program" &
  pid=$!
  trap "kill $pid 2>/dev/null || true" EXIT
  window=""
  for _ in $(seq 600); do
    # The largest window of that name: the toolkit also names a 1x1 helper window of its
    # own after the program, which is never shown.
    window=$(xwininfo -root -tree 2>/dev/null | awk "/\"Tallowick\"/ { split(\$(NF-1), g, \"[x+]\");
      if (g[1] * g[2] > best) { best = g[1] * g[2]; id = \$1 } } END { if (best > 1) print id }" || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "the installed program opened no window" >&2; exit 1; }
  # Painted: the home screen (title, card, texts) has many colours, a blank window one.
  colours=0
  for _ in $(seq 300); do
    import -window "$window" "$shot" 2>/dev/null || true
    colours=$(convert "$shot" -format %k info: 2>/dev/null || echo 0)
    [ "$colours" -gt 40 ] && break
    sleep 0.1
  done
  [ "$colours" -gt 40 ] || { echo "the window stayed blank ($colours colours)" >&2; exit 1; }
  kill -0 "$pid"
' _ "$prefix/bin/$exec_name" "$work/home.png"
echo "installed program starts and paints its window"
