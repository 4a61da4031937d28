#!/usr/bin/env bash
# Builds the cloud frame fuzzer with clang-16 (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it. Not part of the test run.
#   tests/fuzz/run_cloud_frame_fuzzer.sh [seconds]     (default 300)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="$root/build/fuzz"
mkdir -p "$out/cloud_frames_corpus"
clang++-16 -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/cloud" "$root/tests/fuzz/cloud_frame_fuzzer.cpp" "$root"/cloud/protocol/*.cpp \
  -o "$out/cloud_frame_fuzzer"
# A few seeds of the real frames.
printf '%s' '{"id":1,"op":"hello","protocol":1}' > "$out/cloud_frames_corpus/hello"
printf '%s' '{"id":2,"op":"set","path":"users/u/expenses/e","data":{"a":{"int":1},"b":{"double":-0.0},"c":{"map":{"d":{"array":[null,true,"x",{"timestamp":5}]}}},"t":{"server_timestamp":true}},"merge":true}' > "$out/cloud_frames_corpus/set"
printf '%s' '{"id":3,"op":"listen","target":"query","path":"users/u/burnHistory","order_by":{"field":"date","direction":"desc"},"limit":400}' > "$out/cloud_frames_corpus/listen"
printf '%s' '{"event":"snapshot","listener":1,"version":2,"document":null}' > "$out/cloud_frames_corpus/event"
exec "$out/cloud_frame_fuzzer" -max_total_time="${1:-300}" -max_len=65536 -rss_limit_mb=2048 \
  "$out/cloud_frames_corpus"
