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
#   NMC_BUILD_DIR    build directory (default: build-demo)
#   NMC_NO_INSTALL   1: do not install packages
#   NMC_DEMO_ARGS    extra arguments for the example (e.g. "-m 2 -l demo")
#   RIG_PREFIX       namespace prefix of the rig (default: nmcdemo)
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
build=${NMC_BUILD_DIR:-build-demo}
rig="$top/../shared/rig/peer-rig.sh"
export RIG_PREFIX=${RIG_PREFIX:-nmcdemo}

packages=(build-essential cmake pkg-config libboost-dev libexpat1-dev libssl-dev libnftables-dev iproute2)

if [ "$(id -u)" -ne 0 ]; then
    echo "demo.sh: run as root; the devices run in network namespaces" >&2
    exit 1
fi
if [ ! -x "$rig" ]; then
    echo "demo.sh: $rig is missing" >&2
    exit 1
fi

if [ "${NMC_NO_INSTALL:-0}" != 1 ]; then
    missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    updated=0
    if [ ${#missing[@]} -gt 0 ]; then
        echo "== installing: ${missing[*]}"
        apt-get update
        updated=1
        DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
    fi
    echo "== installing the media server and renderer"
    RIG_NO_UPDATE=$updated "$rig" install
fi

echo "== build ($build)"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNMC_TESTS=OFF -DNMC_BENCH=OFF >/dev/null
cmake --build "$build" -j"${NMC_JOBS:-$(nproc)}" --target nmc_discover

cleanup() { "$rig" down >/dev/null 2>&1 || true; }
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

echo "== starting minidlna and gmediarender"
"$rig" up
echo "== searching"
# shellcheck disable=SC2086
timeout 60 "$rig" exec "$build/examples/nmc_discover" ${NMC_DEMO_ARGS:-}
