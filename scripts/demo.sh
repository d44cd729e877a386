#!/usr/bin/env bash
# Demo: builds the library and its example control point, starts a real media
# server (minidlna) and a real renderer (gmediarender) from Debian in private
# network namespaces with a few generated media files, and runs the example
# there: it searches with SSDP and prints each root device it finds. Everything
# is torn down afterwards, also when a step fails or the script is interrupted.
# Nothing it starts can reach the machine's own network.
#
# Run as root (network namespaces), from a clone that has ../shared/rig/ beside it.
#
# Settings (environment):
#   NMC_BUILD_DIR    build directory (default: build-demo); the stage logs go to its logs/
#   NMC_NO_INSTALL   1: do not install packages
#   NMC_DEMO_ARGS    extra arguments for the example (e.g. "-m 2 -l demo")
#   NMC_RIG          the peer rig's script (default: ../shared/rig/peer-rig.sh)
#   RIG_PREFIX       namespace prefix of the rig (default: nmcdemo)
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
build=${NMC_BUILD_DIR:-build-demo}
stage_dir="$top/$build/logs"
# shellcheck source=scripts/common.sh
. scripts/common.sh
export RIG_PREFIX=${RIG_PREFIX:-nmcdemo}

if [ "$(id -u)" -ne 0 ]; then
    echo "demo.sh: run as root (or through sudo); the devices run in network namespaces" >&2
    exit 1
fi
if [ ! -x "$nmc_rig" ]; then
    echo "demo.sh: $nmc_rig is missing" >&2
    exit 1
fi

build_example() {
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNMC_TESTS=OFF -DNMC_BENCH=OFF
    cmake --build "$build" -j"${NMC_JOBS:-$(nproc)}" --target nmc_discover
}

if [ "${NMC_NO_INSTALL:-0}" != 1 ]; then
    stage packages install_packages "${nmc_library_packages[@]}"
fi
stage build build_example

cleanup() { "$nmc_rig" down >/dev/null 2>&1 || true; }
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

stage rig-up "$nmc_rig" up
echo "== searching"
# shellcheck disable=SC2086
timeout 60 "$nmc_rig" exec "$build/examples/nmc_discover" ${NMC_DEMO_ARGS:-}
echo "== browsing"
# shellcheck disable=SC2086
timeout 120 "$nmc_rig" exec "$build/examples/nmc_discover" --browse ${NMC_DEMO_ARGS:-}
echo "== playing"
# shellcheck disable=SC2086
timeout 120 "$nmc_rig" exec "$build/examples/nmc_discover" --play ${NMC_DEMO_ARGS:-}
