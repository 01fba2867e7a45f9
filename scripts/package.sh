#!/usr/bin/env bash
# Assembles com.corvane.remote.sdPlugin holding the plugin executable of every platform built so
# far, and corvane-remote-<version>.zip of it for distribution, both in build/package:
#   scripts/package.sh [--output FOLDER] [BUILD-FOLDER...]
# The build folders default to build/default and build/windows. Builds nothing itself: build the
# presets first (on a Mac, build/default holds the macOS executable).
set -euo pipefail
project="$(cd "$(dirname "$0")/.." && pwd)"
plugin=com.corvane.remote.sdPlugin

usage="usage: $(basename "$0") [--output FOLDER] [BUILD-FOLDER...]"
help="$usage

Assembles $plugin with the plugin executable of every build folder given
(default: build/default and build/windows, those of them that are there) and its zip
corvane-remote-<version>.zip in FOLDER (default: build/package). Builds nothing.

Options may come anywhere; after -- every argument is a build folder. Each build folder must hold
a $plugin folder, and FOLDER may not be a build folder or lie inside one.
Only the package's folder and zip in FOLDER are replaced, and only once both are complete: a
failed run leaves FOLDER as it was.

Exit status: 0 when packaged, 1 when the builds cannot make one package, 2 for bad usage."

refuse() {
    echo "package.sh: $1" >&2
    echo "$usage" >&2
    exit 2
}

# The physical path of $1, which need not exist yet: its nearest existing folder with every link
# resolved, then the rest as written, with . and .. applied.
physical() {
    local path="$1" rest="" result part parts
    case "$path" in
    /*) ;;
    *) path="$PWD/$path" ;;
    esac
    while [ ! -d "$path" ]; do
        rest="/$(basename "$path")$rest"
        path="$(dirname "$path")"
    done
    result="$(cd -P "$path" && pwd -P)"
    IFS=/ read -ra parts <<<"$rest"
    for part in "${parts[@]+"${parts[@]}"}"; do
        case "$part" in
        '' | .) ;;
        ..) result="$(dirname "$result")" ;;
        *) result="${result%/}/$part" ;;
        esac
    done
    echo "$result"
}

for argument in "$@"; do
    case "$argument" in
    --) break ;;
    -h | --help)
        echo "$help"
        exit 0
        ;;
    esac
done

output=""
given=false
named=()
while [ $# -gt 0 ]; do
    case "$1" in
    --output | --output=*)
        if [ "$1" = --output ]; then
            [ $# -ge 2 ] || refuse "--output needs a folder"
            value="$2"
            shift
        else
            value="${1#--output=}"
        fi
        [ -n "$value" ] || refuse "--output needs a folder"
        ! $given || refuse "--output is given twice"
        output="$value"
        given=true
        ;;
    --)
        shift
        named+=("$@")
        break
        ;;
    -*) refuse "unknown option $1" ;;
    *) named+=("$1") ;;
    esac
    shift
done

builds=()
for build in "${named[@]+"${named[@]}"}"; do
    [ -d "$build/$plugin" ] || refuse "$build is not a build folder: it holds no $plugin folder"
    builds+=("$(physical "$build")")
done
if [ ${#named[@]} -eq 0 ]; then
    for build in "$project/build/default" "$project/build/windows"; do
        if [ -d "$build/$plugin" ]; then
            builds+=("$(physical "$build")")
        fi
    done
    if [ ${#builds[@]} -eq 0 ]; then
        echo "package.sh: neither build/default nor build/windows holds $plugin: build a preset" \
            "first" >&2
        exit 1
    fi
fi

# Nothing a build holds may be written over or removed: the output folder lies outside every
# build folder, and no build folder is where the package's folder goes.
[ -n "$output" ] || output="$project/build/package"
output="$(physical "$output")"
if [ -e "$output" ] && [ ! -d "$output" ]; then
    refuse "$output is not a folder"
fi
for build in "${builds[@]}"; do
    case "$output/" in
    "$build/"*) refuse "the output folder $output is, or is inside, the build folder $build" ;;
    esac
    case "$build/" in
    "$output/$plugin/"*) refuse "the package would replace the build folder $build" ;;
    esac
done

# The package is assembled beside the old one, which is replaced only once the new one is whole.
# On failure, whatever this run made goes again, the folders it created for the output too.
made=()
folder="$output"
while [ ! -d "$folder" ]; do
    made=("$folder" "${made[@]+"${made[@]}"}")
    folder="$(dirname "$folder")"
done
staging=""
finish() {
    local status=$? i
    if [ -n "$staging" ]; then
        rm -rf "$staging"
    fi
    if [ $status -ne 0 ]; then
        for ((i = ${#made[@]} - 1; i >= 0; i--)); do
            rmdir "${made[i]}" 2>/dev/null || true
        done
    fi
}
trap finish EXIT
mkdir -p "$output"
staging="$(mktemp -d "$output/.package.XXXXXX")"

list="$(IFS=';' && echo "${builds[*]}")"
cmake -DOUTPUT="$staging" -DBUILDS="$list" -P "$project/cmake/PackagePlugin.cmake"

zip="$(cd "$staging" && echo corvane-remote-*.zip)"
if [ -d "$output/$zip" ]; then
    echo "package.sh: $output/$zip is a folder: the zip cannot take its place" >&2
    exit 1
fi
if [ -e "$output/$plugin" ] || [ -L "$output/$plugin" ]; then
    mv "$output/$plugin" "$staging/previous"
fi
if ! { mv "$staging/$plugin" "$output/$plugin" && mv "$staging/$zip" "$output/$zip"; }; then
    if [ ! -e "$staging/$plugin" ]; then
        rm -rf "${output:?}/$plugin"
    fi
    if [ -e "$staging/previous" ] || [ -L "$staging/previous" ]; then
        mv "$staging/previous" "$output/$plugin"
    fi
    exit 1
fi
echo "-- both in $output"
