#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time.
#   NMC_FUZZ_SECONDS  seconds per target (default 20)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
build=${NMC_BUILD_DIR:-build-fuzz}
seconds=${NMC_FUZZ_SECONDS:-20}

CC=clang CXX=clang++ cmake -S . -B "$build" -DNMC_FUZZ=ON -DNMC_TESTS=OFF -DNMC_BENCH=OFF -DNMC_EXAMPLES=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"${NMC_JOBS:-$(nproc)}" --target all

shopt -s nullglob
for target in "$build"/tests/fuzz/*Fuzz; do
    name=$(basename "$target")
    corpus="$build/corpus/$name"
    mkdir -p "$corpus"
    seeds=()
    [ -d "tests/fuzz/corpus/$name" ] && seeds+=("tests/fuzz/corpus/$name")
    echo "== fuzz $name (${seconds}s)"
    "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        "$corpus" "${seeds[@]}" 2>"$build/$name.log" || { tail -50 "$build/$name.log"; exit 1; }
    grep -E '^stat::number_of_executed_units' "$build/$name.log" || true
done
