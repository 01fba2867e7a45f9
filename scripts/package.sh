#!/usr/bin/env bash
# Assembles a plugin's folder (com.corvane.remote.sdPlugin unless another plugin's identifier is
# given) holding the plugin executable of every platform built so far,
# <executable>-<version>.zip of it for distribution, and <executable>-<version>-debug with each
# executable's debug information, all in build/package:
#   scripts/package.sh [--plugin IDENTIFIER] [--output FOLDER] [BUILD-FOLDER...]
# The build folders default to build/release and build/windows-release. Builds nothing itself:
# build the release presets first (on a Mac, build/release holds the macOS executable).
set -euo pipefail
project="$(cd "$(dirname "$0")/.." && pwd)"

usage="usage: $(basename "$0") [--plugin IDENTIFIER] [--output FOLDER] [BUILD-FOLDER...]"
help="$usage

Assembles IDENTIFIER.sdPlugin (default: com.corvane.remote.sdPlugin, the remote's) with the
plugin executable of every build folder given (default: build/release and
build/windows-release, those of them that are there), its zip <executable>-<version>.zip
(named after the plugin's executable, e.g. corvane-remote-1.0.0.zip), and
<executable>-<version>-debug with the debug information of each executable (for reading crash
reports; it does not ship), in FOLDER (default: build/package). Builds nothing: build the
release presets first, e.g.

  cmake --preset release && cmake --build --preset release-plugin
  cmake --preset windows-release && cmake --build --preset windows-release

Options may come anywhere; after -- every argument is a build folder. Each build folder must
hold the IDENTIFIER.sdPlugin folder and be a release build (its executable's debug
information, NAME.debug, beside that folder), at most one per platform. FOLDER may not be a
build folder or lie inside one, nor be build/ or a preset's build folder (a later run would
take it for a build).

On a Mac the macOS executable is signed: ad hoc, or with the Developer ID certificate named in
the environment variable CORVANE_SIGN_IDENTITY (with the hardened runtime and a secure time
stamp, as notarization needs). Without codesign, a package holding a macOS executable says in
one line that its signing was skipped.

Only the package's folder, zip and debug folder in FOLDER are replaced, and only once all are
complete: a failed run leaves FOLDER as it was.

Exit status: 0 when packaged, 1 when the builds cannot make one package, 2 for bad usage."

refuse() {
    echo "package.sh: $*" >&2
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

# The options' values, and what each one needs.
declare -A values=()
declare -A needs=([--plugin]="the plugin's identifier" [--output]="a folder")
named=()
while [ $# -gt 0 ]; do
    case "$1" in
    --plugin | --plugin=* | --output | --output=*)
        option="${1%%=*}"
        if [ "$1" = "$option" ]; then
            [ $# -ge 2 ] || refuse "$option needs ${needs[$option]}"
            value="$2"
            shift
        else
            value="${1#*=}"
        fi
        [ -n "$value" ] || refuse "$option needs ${needs[$option]}"
        [ -z "${values[$option]+given}" ] || refuse "$option is given twice"
        values[$option]="$value"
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

identifier="${values[--plugin]:-com.corvane.remote}"
[[ "$identifier" =~ ^[a-z0-9-]+(\.[a-z0-9-]+)+$ ]] ||
    refuse "\"$identifier\" is no plugin identifier: lower-case letters, digits and" \
        "hyphens in two or more parts joined by dots, as com.corvane.remote"
output="${values[--output]:-}"
plugin="$identifier.sdPlugin"
builds=()
for build in "${named[@]+"${named[@]}"}"; do
    [ -d "$build/$plugin" ] || refuse "$build is not a build folder: it holds no $plugin folder"
    builds+=("$(physical "$build")")
done
if [ ${#named[@]} -eq 0 ]; then
    for build in "$project/build/release" "$project/build/windows-release"; do
        if [ -d "$build/$plugin" ]; then
            builds+=("$(physical "$build")")
        fi
    done
    if [ ${#builds[@]} -eq 0 ]; then
        echo "package.sh: neither build/release nor build/windows-release holds $plugin: build" \
            "the release presets first ($(basename "$0") --help)" >&2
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
# A later run looks for builds in build/ (named) and in the presets' build folders (by default):
# the package may go to neither.
[ "$output" != "$(physical "$project/build")" ] ||
    refuse "the output folder $output is build/, where a later run would take the package for a build"
while read -r folder; do
    folder="$(physical "$project/build/$folder")"
    case "$output/" in
    "$folder/"*) refuse "the output folder $output is, or is inside, the build folder of a preset" ;;
    esac
done < <(sed -n 's|.*"binaryDir": *"${sourceDir}/build/\([^"/]*\)".*|\1|p' \
    "$project/CMakePresets.json" 2>/dev/null)

# The package is assembled beside the old one, which is replaced only once the new one is whole.
# On failure, whatever this run made goes again, the folders it created for the output too.
made=()
folder="$output"
while [ ! -d "$folder" ]; do
    made=("$folder" "${made[@]+"${made[@]}"}")
    folder="$(dirname "$folder")"
done
staging=""
links=""
finish() {
    local status=$? i
    if [ -n "$staging" ]; then
        rm -rf "$staging"
    fi
    if [ -n "$links" ]; then
        rm -rf "$links"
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

# CMake reads ";" in a path as a list separator and copies "\" as "/": it gets every folder
# through a link of a plain name, and each build folder's real name for its messages.
links="$(mktemp -d "${TMPDIR:-/tmp}/corvane-package.XXXXXX")"
ln -s "$staging" "$links/staging"
definitions=(-DPLUGIN="$identifier" -DOUTPUT="$links/staging" -DBUILD_COUNT="${#builds[@]}")
for i in "${!builds[@]}"; do
    ln -s "${builds[i]}" "$links/$i"
    definitions+=(-DBUILD_"$i"="$links/$i" -DBUILD_NAME_"$i"="${builds[i]}")
done
cmake "${definitions[@]}" -P "$project/cmake/PackagePlugin.cmake"

zip="$(cd "$staging" && echo *.zip)"
debug="${zip%.zip}-debug"
if [ -d "$output/$zip" ]; then
    echo "package.sh: $output/$zip is a folder: the zip cannot take its place" >&2
    exit 1
fi
# The folders are swapped whole: the earlier ones wait in the staging folder until the new ones
# are in place, and go back if one cannot be.
# An earlier debug folder goes even when this package has none: it belongs to other executables.
parts=("$plugin" "$debug")
for part in "${parts[@]}"; do
    if [ -e "$output/$part" ] || [ -L "$output/$part" ]; then
        mv "$output/$part" "$staging/previous-$part"
    fi
done
placed=()
for part in "${parts[@]}" "$zip"; do
    [ -e "$staging/$part" ] || continue
    if mv "$staging/$part" "$output/$part"; then
        placed+=("$part")
        continue
    fi
    for part in "${placed[@]}"; do
        [ "$part" = "$zip" ] || rm -rf "${output:?}/$part"
    done
    for part in "${parts[@]}"; do
        if [ -e "$staging/previous-$part" ] || [ -L "$staging/previous-$part" ]; then
            mv "$staging/previous-$part" "$output/$part"
        fi
    done
    exit 1
done
echo "-- all in $output"
