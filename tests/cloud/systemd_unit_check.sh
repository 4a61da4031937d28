#!/usr/bin/env bash
# Installs the service (the "cloud" component) into a scratch root and checks its
# systemd unit: where it lands, what it asks of systemd, and `systemd-analyze verify`.
#   tests/cloud/systemd_unit_check.sh BUILD_DIR
set -euo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

DESTDIR="$work/root" cmake --install "$build" --component cloud > "$work/install.log"
unit="$(find "$work/root" -path '*/lib/systemd/system/tallowick-cloud.service' -type f)"
[ -n "$unit" ] || { echo "no lib/systemd/system/tallowick-cloud.service installed" >&2; exit 1; }
program="$(sed -n 's/^ExecStart=//p' "$unit")"
[ -x "$work/root$program" ] || { echo "ExecStart=$program is not what was installed" >&2; exit 1; }
for line in DynamicUser=yes StateDirectory= ProtectSystem=strict NoNewPrivileges=yes PrivateTmp=yes \
    Restart=on-failure EnvironmentFile=; do
  grep -q "^$line" "$unit" || { echo "the unit has no $line" >&2; exit 1; }
done

# verify resolves the program and the targets on this machine: the copy it checks
# differs from the installed unit only in pointing at the program inside the scratch root.
sed "s|^ExecStart=|ExecStart=$work/root|" "$unit" > "$work/tallowick-cloud.service"
if ! systemd-analyze verify "$work/tallowick-cloud.service" 2> "$work/verify.log" || [ -s "$work/verify.log" ]; then
  cat "$work/verify.log" >&2
  exit 1
fi
