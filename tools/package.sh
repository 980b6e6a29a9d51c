#!/usr/bin/env bash
# Makes the release packages into dist/ (docs/packages.md lists what they hold):
#
#   liborbnet0_X.Y.Z_amd64.deb, liborbnet-dev_X.Y.Z_amd64.deb,
#   orbcat_X.Y.Z_amd64.deb,
#   liborbnet0-dbgsym_X.Y.Z_amd64.deb    Debian packages of the Linux library
#   orbnet-X.Y.Z-windows.zip             both Windows DLLs, for developers
#   orbnet-X.Y.Z-py3-none-*.whl, orbnet.X.Y.Z.nupkg
#                                        for Python and .NET hosts (tools/channels.sh;
#                                        the NuGet package only when both are made)
#   SHA256SUMS                           the checksums of the above
#
#   tools/package.sh [--linux | --windows] [--build DIR] [--dist DIR]
#
# A channel (linux, windows) is a case below, with its list of needed
# programs (needs_NAME) and their packages in package_of; its wheel and,
# with both, the NuGet package come from tools/channels.sh.
# The builds go to build-package/ (linux, win32, win64 below it). Every
# package is made by CPack from the install rules. Two runs give the same
# bytes, whatever the build folder: time stamps come from SOURCE_DATE_EPOCH
# (by default the time of the last commit) and no path of the build
# machine is compiled in.
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
build=$src/build-package
dist=$src/dist
targets="linux windows"
while (($#)); do
    case $1 in
        --linux) targets=linux ;;
        --windows) targets=windows ;;
        --build) build=$2; shift ;;
        --dist) dist=$2; shift ;;
        *) echo "usage: $0 [--linux | --windows] [--build DIR] [--dist DIR]" >&2; exit 2 ;;
    esac
    shift
done
mkdir -p "$build" "$dist"
build=$(cd "$build" && pwd)
dist=$(cd "$dist" && pwd)

if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
    SOURCE_DATE_EPOCH=$(git -C "$src" log -1 --format=%ct 2>/dev/null) || {
        echo "package: not a git checkout: set SOURCE_DATE_EPOCH to the release's time" >&2
        exit 1
    }
fi
export SOURCE_DATE_EPOCH
# What else may leak into the packages: file modes, the time zone, the
# locale's sorting.
umask 022
export TZ=UTC LC_ALL=C.UTF-8

# The programs each channel needs, with the Debian package that brings
# each: all are checked before anything is built, and every missing one
# is named with its package.
declare -A package_of=(
    [cmake]=cmake [cpack]=cmake [make]=make [c++]=g++ [cc]=gcc
    [dpkg-deb]=dpkg [dpkg-shlibdeps]=dpkg-dev [dpkg-buildflags]=dpkg-dev
    [dpkg-gensymbols]=dpkg-dev [readelf]=binutils [objcopy]=binutils [file]=file
    [gzip]=gzip [scdoc]=scdoc [mandoc]=mandoc [sha256sum]=coreutils
    [i686-w64-mingw32-g++-win32]=g++-mingw-w64-i686-win32
    [i686-w64-mingw32-g++-posix]=g++-mingw-w64-i686-posix
    [x86_64-w64-mingw32-g++-win32]=g++-mingw-w64-x86-64-win32
    [x86_64-w64-mingw32-g++-posix]=g++-mingw-w64-x86-64-posix
    [llvm-dlltool]=llvm [python3]=python3 [mcs]=mono-devel [nuget]=nuget
)
needs_linux="cmake cpack make c++ cc dpkg-deb dpkg-shlibdeps dpkg-buildflags dpkg-gensymbols readelf objcopy file gzip scdoc python3"
needs_windows="cmake cpack make i686-w64-mingw32-g++-win32 i686-w64-mingw32-g++-posix x86_64-w64-mingw32-g++-win32 x86_64-w64-mingw32-g++-posix llvm-dlltool scdoc mandoc python3"
# The NuGet package holds both platforms' libraries: made when both are.
needs_nuget="mcs nuget"
[[ $targets == "linux windows" ]] && targets_checked="$targets nuget" || targets_checked=$targets
missing=() packages=()
for target in $targets_checked; do
    needs=needs_$target
    for tool in sha256sum ${!needs}; do
        command -v "$tool" >/dev/null 2>&1 && continue
        [[ " ${missing[*]} " == *" $tool "* ]] && continue
        missing+=("$tool")
        [[ " ${packages[*]} " == *" ${package_of[$tool]} "* ]] || packages+=("${package_of[$tool]}")
    done
done
if ((${#missing[@]})); then
    echo "package: missing ${missing[*]}; as root: apt-get install -y ${packages[*]}" >&2
    exit 1
fi

jobs=$(nproc)
((jobs <= 4)) || jobs=4

# configure NAME [CMAKE-ARGUMENTS...]: a library-only build tree NAME;
# the compiler is told to write the source folder as "." and the build
# folder as "build" into the debug information.
configure() {
    local dir=$build/$1
    shift
    # From scratch: an incremental build would keep the time stamps of the
    # release it was last linked for (SOURCE_DATE_EPOCH is no dependency).
    rm -rf "$dir"
    local map="-ffile-prefix-map=$src=. -ffile-prefix-map=$dir=build"
    # Linker flags only where given: an empty setting would replace what a
    # toolchain file starts them with (mingw's -static and the DLL's
    # minimum Windows version).
    local link=()
    [[ -z ${ldflags:-} ]] || link=("-DCMAKE_SHARED_LINKER_FLAGS=$ldflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags")
    cmake -S "$src" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DORBNET_BUILD_TESTS=OFF -DORBNET_BUILD_EXAMPLES=OFF \
        "-DCMAKE_C_FLAGS=${cflags:-} $map" "-DCMAKE_CXX_FLAGS=${cxxflags:-} $map" \
        "${link[@]}" "$@" >/dev/null
    cmake --build "$dir" -j"$jobs" >/dev/null
}

# pack NAME EXTENSION: runs CPack in build tree NAME and moves the
# packages it made to dist/.
pack() {
    local dir=$build/$1
    rm -f "$dir"/*."$2" "$dist"/*."$2"
    (cd "$dir" && cpack >/dev/null)
    mv "$dir"/*."$2" "$dist"/
}

for target in $targets; do
    case $target in
    linux)
        echo "package: Debian packages"
        # Debian's own compiler and linker flags (hardened), as its packages have.
        export DEB_BUILD_MAINT_OPTIONS=hardening=+all
        cflags="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
        cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
        ldflags=$(dpkg-buildflags --get LDFLAGS)
        # orbcat linked with its installed run path (none), so that no
        # build folder goes into its build id.
        configure linux -DCMAKE_INSTALL_PREFIX=/usr -DORBNET_BUILD_EXAMPLES=ON \
            -DCMAKE_BUILD_WITH_INSTALL_RPATH=ON
        unset cflags cxxflags ldflags
        pack linux deb
        ;;
    windows)
        echo "package: Windows ZIP"
        configure win32 -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-i686.cmake"
        configure win64 -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-x86_64.cmake" \
            -DORBNET_PACKAGE_OTHER_BUILD="$build/win32"
        pack win64 zip
        ;;
    esac
done

"$src/tools/channels.sh" "$build" "$dist" $targets

cd "$dist"
shopt -s nullglob
packages=(*.deb *.zip *.whl *.nupkg)
sha256sum -- "${packages[@]}" >SHA256SUMS
echo "package: made in $dist:"
ls -1
