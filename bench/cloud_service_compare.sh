#!/bin/sh
# Two builds' cloud service figures side by side: each round runs
# bench_cloud_service_bench of one build, then of the other (the first alternating),
# on each engine, so that both see the same machine (compare within a round).
#   bench/cloud_service_compare.sh BEFORE_BUILD AFTER_BUILD [ROUNDS] [LOAD_SECONDS]
# Prints every run's figures, labelled with its round, engine and build.
set -eu
if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ] || [ $# -lt 2 ]; then
  sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'
  [ $# -ge 2 ] || [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]
  exit $?
fi
before=$1
after=$2
rounds=${3:-2}
seconds=${4:-30}
i=0
while [ "$i" -lt "$rounds" ]; do
  for engine in sqlite postgres; do
    flag=""
    [ "$engine" = postgres ] && flag="--postgres"
    if [ $((i % 2)) -eq 0 ]; then order="before after"; else order="after before"; fi
    for which in $order; do
      if [ "$which" = before ]; then build=$before; else build=$after; fi
      echo "== round $((i + 1)) $engine $which (load $(cut -d' ' -f1 /proc/loadavg))"
      # shellcheck disable=SC2086
      timeout 600 "$build/bench/bench_cloud_service_bench" $flag --load-seconds "$seconds" || echo "(exit $?)"
    done
  done
  i=$((i + 1))
done
