#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while (default
# 60 s), growing its corpus under tests/fuzz/corpus/<target>. A crash leaves
# its input in build-fuzz/findings/ for a regression test.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
source tools/lib.sh
bash tools/install-deps.sh
configure_project build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVELA_FUZZ=ON \
  -DCMAKE_CXX_COMPILER=clang++ -DBUILD_TESTING=OFF
build_targets build-fuzz fuzzers
mkdir -p build-fuzz/findings
status=0
for target in build-fuzz/tests/fuzz/fuzz_*; do
  [ -f "$target" ] && [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus=tests/fuzz/corpus/${name#fuzz_}
  mkdir -p "$corpus"
  echo "== $name for ${seconds}s"
  "$target" "$corpus" -max_total_time="$seconds" -max_len=6000 -timeout=5 -rss_limit_mb=2048 \
    -artifact_prefix=build-fuzz/findings/"$name"- -print_final_stats=1 2>&1 | tail -n 12 || status=1
  # Keep the corpus small: merge it down to the inputs that add coverage.
  tmp=$(mktemp -d)
  "$target" -merge=1 "$tmp" "$corpus" >/dev/null 2>&1 && rm -rf "$corpus" && mv "$tmp" "$corpus"
done
exit $status
