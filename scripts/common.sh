# Shared by the scripts in this folder; sourced, not run.

# The Debian packages that building the library and its examples needs, and those
# the tests, benchmarks and fuzz targets need as well.
nmc_library_packages=(build-essential cmake pkg-config libboost-dev libexpat1-dev libssl-dev libnftables-dev)
nmc_test_packages=(googletest libgmock-dev libbenchmark-dev clang libclang-rt-14-dev iproute2 nftables curl
                   gupnp-tools)

# The peer rig: NMC_RIG, else ../shared/rig/ beside the clone.
nmc_rig=${NMC_RIG:-"$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/../shared/rig/peer-rig.sh"}

# Runs a command as root: directly when the script runs as root, else through sudo.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# install_packages PACKAGE...: installs the packages that are missing (after an
# apt-get update), then, when run as root, the peer rig's media server and renderer.
install_packages() {
    local missing=() updated=0 p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "installing: ${missing[*]}"
        as_root apt-get update
        updated=1
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
    fi
    if [ -x "$nmc_rig" ] && [ "$(id -u)" -eq 0 ]; then
        RIG_NO_UPDATE=$updated "$nmc_rig" install
    fi
}

# stage NAME COMMAND...: runs one step of a script with its output in the log
# $stage_dir/NAME.log (stage_log names it afterwards) and prints one line with the
# step's time. When the step fails it prints the log's last lines and exits with the
# step's status. The step runs in a subshell with errexit, so a failing command
# inside a shell function ends it too.
stage_dir=${stage_dir:-${TMPDIR:-/tmp}}
stage() {
    local name=$1 start=$SECONDS status=0
    shift
    mkdir -p "$stage_dir"
    stage_log="$stage_dir/$name.log"
    set +e
    (set -e; "$@") >"$stage_log" 2>&1
    status=$?
    set -e
    if [ "$status" -ne 0 ]; then
        printf '== %-30s FAILED after %ds (status %d); its last lines:\n' "$name" $((SECONDS - start)) "$status"
        tail -n "${NMC_FAIL_LINES:-40}" "$stage_log"
        echo "== the whole output of $name: $stage_log"
        exit "$status"
    fi
    printf '== %-30s %4ds\n' "$name" $((SECONDS - start))
}
