#!/usr/bin/env bash
# Builds the library and runs every test, printing one line per stage with its time;
# a stage that fails shows its last lines. On a fresh Debian machine it first installs
# what it needs, through sudo when not run as root. Run as root to include the tests
# that use network namespaces and the real media server and renderer of the peer rig.
#
# Settings (environment):
#   NMC_BUILD_DIR   build directory (default: build); the stage logs go to its logs/
#   NMC_CMAKE_ARGS  extra arguments for cmake (e.g. -DNMC_SANITIZE=ON)
#   NMC_NO_INSTALL  1: do not install packages
#   NMC_NO_PACKAGE  1: skip the test of the installed library and its package files
#   NMC_NO_PEERS    1: skip the tests against the peer rig
#   NMC_RIG         the peer rig's script (default: ../shared/rig/peer-rig.sh)
#   RIG_PREFIX      namespace prefix of the peer rig (default: nmctest)
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
build=${NMC_BUILD_DIR:-build}
jobs=${NMC_JOBS:-$(nproc)}
stage_dir="$top/$build/logs"
# shellcheck source=scripts/common.sh
. scripts/common.sh

scratch=$(mktemp -d)
rig_up=0
cleanup() {
    if [ "$rig_up" = 1 ]; then
        "$nmc_rig" logs >"$stage_dir/rig-logs.txt" 2>&1 || true
        "$nmc_rig" down >/dev/null 2>&1 || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Installs the library into a temporary prefix and builds a small program against it,
# once through the CMake package and once through pkg-config. Each program, and the
# installed example, must start without LD_LIBRARY_PATH and report the version the
# package files name.
check_installed_library() {
    local prefix="$scratch/prefix" pcdir version program output
    cmake --install "$build" --prefix "$prefix"
    cmake -S tests/package -B "$scratch/with-cmake" -DCMAKE_PREFIX_PATH="$prefix"
    cmake --build "$scratch/with-cmake"
    pcdir=$(dirname "$(find "$prefix" -name nmc.pc)")
    version=$(PKG_CONFIG_PATH="$pcdir" pkg-config --modversion nmc)
    # shellcheck disable=SC2046
    c++ -std=c++17 tests/package/nmc_consumer.cpp -o "$scratch/with-pkg-config" \
        $(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --libs nmc)
    for program in "$scratch/with-cmake/nmc_consumer" "$scratch/with-pkg-config"; do
        output=$(env -u LD_LIBRARY_PATH "$program")
        echo "$program: $output"
        [ "$output" = "libnmc $version: NmcOpStatus::eERR_DM_NOT_INITIALIZED" ]
    done
    if [ -e "$build/examples/nmc_discover" ]; then
        output=$(env -u LD_LIBRARY_PATH "$prefix/bin/nmc_discover" --version)
        echo "$output"
        [ "$output" = "nmc_discover (libnmc $version)" ]
    fi
}

# The README shows examples/nmc_quickstart.cpp as it is: the indented block after the
# line that names the file (blank lines aside).
check_readme_example() {
    diff <(awk '/examples\/nmc_quickstart\.cpp/ { named = 1; next }
                named && /^    / { print substr($0, 5); inside = 1; next }
                inside && /^[^ ]/ { exit }' README.md | grep -v '^$') \
         <(grep -v '^$' examples/nmc_quickstart.cpp)
}

run_tests() {
    ctest --test-dir "$build" --output-on-failure --timeout 300 "$@"
}

# Each folder includes only the folders to its left; the device manager's
# implementation is the one composition root (see CMakeLists.txt). Fails with the
# offending include lines.
check_layering() {
    local layers=(platform foundation transport discovery control av vendor) i higher
    for i in "${!layers[@]}"; do
        [ -d "${layers[i]}" ] || continue
        for higher in "${layers[@]:i+1}"; do
            if grep -rHn --include='*.h' --include='*.cpp' "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"$higher/" \
                   "${layers[i]}" | grep -v '^discovery/NmcDeviceManagerImpl\.'; then
                echo "layering: ${layers[i]}/ includes $higher/ (above)"
                return 1
            fi
        done
    done
}

if [ "${NMC_NO_INSTALL:-0}" != 1 ]; then
    stage packages install_packages "${nmc_library_packages[@]}" "${nmc_test_packages[@]}"
fi
stage layering check_layering
# shellcheck disable=SC2086
stage configure cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${NMC_CMAKE_ARGS:-}
stage build cmake --build "$build" -j"$jobs"
stage readme-example check_readme_example
if [ "${NMC_NO_PACKAGE:-0}" != 1 ]; then
    stage installed-library check_installed_library
fi
stage tests run_tests -LE peers -j"$jobs"
grep -E '^[0-9]+% tests passed' "$stage_log"

if [ "${NMC_NO_PEERS:-0}" != 1 ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "== peer tests skipped: they need root"
    elif [ ! -x "$nmc_rig" ]; then
        echo "== peer tests skipped: no peer rig at $nmc_rig (set NMC_RIG)"
    elif ctest --test-dir "$build" -L peers -N | grep -q 'Total Tests: [1-9]'; then
        export RIG_PREFIX=${RIG_PREFIX:-nmctest}
        rig_up=1
        stage rig-up "$nmc_rig" up
        echo "== the peer tests usually take about a minute; two of them run for 35 s and 17 s without output"
        stage peer-tests timeout 900 "$nmc_rig" exec ctest --test-dir "$build" -L peers --output-on-failure \
            --timeout 300
        grep -E '^[0-9]+% tests passed' "$stage_log"
    fi
fi
echo "== all tests passed"
