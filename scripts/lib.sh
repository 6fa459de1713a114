# Shared by the project's scripts: install the dependencies (once per
# machine; scripts/bootstrap returns quickly when all is there) and build.
KVR_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
KVR_JOBS=${KVR_JOBS:-$(nproc)}

kvr_bootstrap() {
    if [ "$(id -u)" -eq 0 ]; then
        "$KVR_ROOT/scripts/bootstrap"
    elif command -v sudo > /dev/null; then
        sudo "$KVR_ROOT/scripts/bootstrap"
    else
        echo "installing the dependencies needs root and this system has no sudo: run this script as root" >&2
        return 1
    fi
}

# kvr_build <build folder> [cmake options...] [-- targets...]
# Builds the named targets, or everything when none are named.
kvr_build() {
    local dir=$1 options=() targets=()
    shift
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do
        options+=("$1")
        shift
    done
    [ $# -gt 0 ] && shift
    targets=("$@")
    cmake -S "$KVR_ROOT" -B "$dir" -G Ninja "${options[@]}"
    if [ ${#targets[@]} -gt 0 ]; then
        cmake --build "$dir" -j "$KVR_JOBS" --target "${targets[@]}"
    else
        cmake --build "$dir" -j "$KVR_JOBS"
    fi
}
