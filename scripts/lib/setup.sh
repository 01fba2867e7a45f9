# Shared by the scripts: install missing Debian packages, then configure and build a preset.

# The Debian packages every build needs.
CORVANE_BUILD_PACKAGES="g++ cmake make ccache libwebsocketpp-dev libasio-dev nlohmann-json3-dev"

# Installs the named Debian packages that are not installed yet (as root, with apt-get).
ensure_packages() {
    local missing=()
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "missing Debian packages: ${missing[*]}" >&2
        echo "install them (sudo apt-get install -y ${missing[*]}) or run this script as root" >&2
        exit 1
    fi
    echo "installing ${missing[*]} ..." >&2
    apt-get update -q >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
}

# Configures and builds one CMake preset with every core: the targets named after the preset,
# or all of them.
build_preset() {
    local preset="$1"
    shift
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$(nproc)" ${1:+--target "$@"}
}
