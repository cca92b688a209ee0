#!/usr/bin/env bash
# run-fuzzer.sh BUILD_DIR TARGET SECONDS: runs one fuzz target for SECONDS from
# its committed seed corpus with its dictionary, keeping what it finds in
# BUILD_DIR/corpus/TARGET (the committed corpus is only read). A crash or a
# difference from the model leaves its input in BUILD_DIR/artifacts/ and fails.
set -euo pipefail
build=$1 target=$2 seconds=$3
here=$(cd "$(dirname "$0")" && pwd)
name=${target#fuzz_}
mkdir -p "$build/corpus/$target" "$build/artifacts"
exec "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -dict="$here/$name.dict" -artifact_prefix="$build/artifacts/$target-" -print_final_stats=1 \
  "$build/corpus/$target" "$here/corpus/$name"
