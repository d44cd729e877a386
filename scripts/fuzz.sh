#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time, one line per
# target, then the number of inputs they ran.
#   NMC_FUZZ_SECONDS  seconds per target (default 20)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
build=${NMC_BUILD_DIR:-build-fuzz}
seconds=${NMC_FUZZ_SECONDS:-20}
stage_dir="$top/$build/logs"
# shellcheck source=scripts/common.sh
. scripts/common.sh

build_targets() {
    CC=clang CXX=clang++ cmake -S . -B "$build" -DNMC_FUZZ=ON -DNMC_TESTS=OFF -DNMC_BENCH=OFF -DNMC_EXAMPLES=OFF \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$build" -j"${NMC_JOBS:-$(nproc)}" --target all
}

# fuzz TARGET: runs it for the time given, on its seed corpus and what earlier runs found.
fuzz() {
    local target=$1 name corpus seeds=()
    name=$(basename "$target")
    corpus="$build/corpus/$name"
    mkdir -p "$corpus"
    [ -d "tests/fuzz/corpus/$name" ] && seeds+=("tests/fuzz/corpus/$name")
    "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        "$corpus" "${seeds[@]}"
}

stage fuzz-build build_targets
shopt -s nullglob
for target in "$build"/tests/fuzz/*Fuzz; do
    stage "fuzz-$(basename "$target")" fuzz "$target"
done
echo "== inputs run by the fuzz targets: $(cat "$stage_dir"/fuzz-*Fuzz.log |
    awk '/^stat::number_of_executed_units/ { total += $2 } END { print total + 0 }')"
