#!/usr/bin/env bash
# The packages for host languages, made from tools/package.sh's builds
# (docs/packages.md, "Python wheels and the NuGet package"):
#
#   orbnet-X.Y.Z-py3-none-manylinux_2_N_x86_64.whl   the Linux library (N: the
#                                                   newest glibc it needs)
#   orbnet-X.Y.Z-py3-none-win32.whl, ...-win_amd64.whl
#   orbnet.X.Y.Z.nupkg                              all three libraries, OrbNet.Interop.dll
#
#   tools/channels.sh BUILD DIST TARGET...     (TARGET: linux, windows)
#
# The wheels of the targets given; the NuGet package when both are.
set -euo pipefail
(($# >= 3)) || { echo "usage: $0 BUILD DIST TARGET..." >&2; exit 2; }
build=$1 dist=$2
shift 2
src=$(cd "$(dirname "$0")/.." && pwd)
[[ -n ${SOURCE_DATE_EPOCH:-} ]] ||
    { echo "channels: SOURCE_DATE_EPOCH is not set (tools/package.sh sets it)" >&2; exit 1; }
version=$(sed -n 's/^project(orbnet VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")

for tool in python3 readelf; do
    command -v "$tool" >/dev/null 2>&1 ||
        { echo "channels: $tool is missing (Debian: python3, binutils)" >&2; exit 1; }
done
stage=$(mktemp -d /tmp/orbnet-channels.XXXXXX)
trap 'rm -rf "$stage"' EXIT

# installed NAME: the installed (stripped) library of build tree NAME.
installed() {
    cmake --install "$build/$1" --prefix "$stage/$1" --component Runtime >/dev/null
    find "$stage/$1" -type f \( -name "liborbnet.so.$version" -o -name orbnet.dll \)
}
wheel() {
    python3 "$src/tools/wheel.py" --version "$version" --dist "$dist" "$@"
}

have_linux="" have_windows=""
for target in "$@"; do
    case $target in
    linux)
        echo "package: Python wheel for Linux"
        rm -f "$dist"/orbnet-*-manylinux_*.whl
        have_linux=$(installed linux)
        wheel --library "$have_linux" --platform manylinux >/dev/null
        ;;
    windows)
        echo "package: Python wheels for Windows"
        rm -f "$dist"/orbnet-*-win32.whl "$dist"/orbnet-*-win_amd64.whl
        have_windows="$(installed win32) $(installed win64)"
        read -r win32 win64 <<<"$have_windows"
        wheel --library "$win32" --platform win32 >/dev/null
        wheel --library "$win64" --platform win_amd64 >/dev/null
        ;;
    esac
done
if [[ -n $have_linux && -n $have_windows ]]; then
    echo "package: NuGet package"
    for tool in mcs nuget; do
        command -v "$tool" >/dev/null 2>&1 ||
            { echo "channels: $tool is missing (Debian: mono-devel, nuget)" >&2; exit 1; }
    done
    read -r win32 win64 <<<"$have_windows"
    rm -f "$dist"/orbnet.*.nupkg
    "$src/tools/nuget/pack.sh" "$version" "$have_linux" "$win32" "$win64" "$dist" >/dev/null
fi
