#!/usr/bin/env bash
# Builds the library and runs every test. On a fresh Debian machine it first installs
# what it needs. Run as root to include the tests that use network namespaces and the
# real media server and renderer of the peer rig.
#
# Settings (environment):
#   NMC_BUILD_DIR   build directory (default: build)
#   NMC_CMAKE_ARGS  extra arguments for cmake (e.g. -DNMC_SANITIZE=ON)
#   NMC_NO_INSTALL  1: do not install packages
#   NMC_NO_PEERS    1: skip the tests against the peer rig
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
build=${NMC_BUILD_DIR:-build}
rig="$top/../shared/rig/peer-rig.sh"

packages=(build-essential cmake pkg-config libboost-dev libexpat1-dev libssl-dev libnftables-dev
          googletest libgmock-dev libbenchmark-dev clang libclang-rt-14-dev iproute2 nftables curl
          gupnp-tools)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "== installing: ${missing[*]}"
        as_root apt-get update
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
    fi
    if [ -x "$rig" ] && [ "$(id -u)" -eq 0 ]; then
        "$rig" install
    fi
}

[ "${NMC_NO_INSTALL:-0}" = 1 ] || install_packages

echo "== layering"
# Each folder includes only the folders to its left; the device manager's implementation
# is the one composition root (see CMakeLists.txt).
layers=(platform foundation transport discovery control av vendor)
for i in "${!layers[@]}"; do
    [ -d "${layers[i]}" ] || continue
    for higher in "${layers[@]:i+1}"; do
        if grep -rHn --include='*.h' --include='*.cpp' "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"$higher/" \
               "${layers[i]}" | grep -v '^discovery/NmcDeviceManagerImpl\.'; then
            echo "layering: ${layers[i]}/ includes $higher/ (above)" >&2
            exit 1
        fi
    done
done

echo "== configure ($build)"
# shellcheck disable=SC2086
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${NMC_CMAKE_ARGS:-} >/dev/null
echo "== build"
cmake --build "$build" -j"${NMC_JOBS:-$(nproc)}"

echo "== tests"
ctest --test-dir "$build" -LE peers --output-on-failure -j"${NMC_JOBS:-$(nproc)}" --timeout 300

if [ "${NMC_NO_PEERS:-0}" != 1 ] && [ "$(id -u)" -eq 0 ] && [ -x "$rig" ] \
   && ctest --test-dir "$build" -L peers -N | grep -q 'Total Tests: [1-9]'; then
    echo "== tests against the peer rig"
    export RIG_PREFIX=${RIG_PREFIX:-nmctest}
    cleanup() { "$rig" logs >"$build/rig-logs.txt" 2>&1 || true; "$rig" down >/dev/null 2>&1 || true; }
    trap cleanup EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    "$rig" up
    timeout 900 "$rig" exec ctest --test-dir "$build" -L peers --output-on-failure --timeout 300
fi
echo "== all tests passed"
