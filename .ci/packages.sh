#!/usr/bin/env bash
# CI for the release packages (docs/packages.md): on a fresh Debian machine,
# as root, installs what tools/package.sh needs as docs/packages.md gives
# it, makes the packages and checks them: their file lists against the
# documented layouts, lintian --pedantic, the control files, the
# hardening, the ZIP unpacked and its demos (mingw and Microsoft ABI) run
# under wine, the Debian packages installed, used by the consumers and
# removed, and builds from a clone made under umask 002 and from an
# exported tree that must give the same bytes.
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive

source .ci/lib.sh
bash .ci/doc_commands.sh docs/packages.md package-tools
# What the checks below need besides.
install_missing pkg-config lintian man-db groff-base clang lld wine wine32 wine64 unzip \
  python3 nuget mono-devel

version=$(project_version)
work=$(mktemp -d /tmp/orbnet-packages.XXXXXX)
zip=orbnet-$version-windows.zip
debs=("liborbnet0_${version}_amd64.deb" "liborbnet-dev_${version}_amd64.deb"
      "liborbnet0-dbgsym_${version}_amd64.deb" "orbcat_${version}_amd64.deb")
fail() { echo "packages: $*" >&2; exit 1; }

echo "== packages: tools/package.sh, as the README gives it"
SECONDS=0
tools/package.sh 2>&1 | tee "$work/package.txt"
echo "(made in ${SECONDS}s)"
! grep -i "warning" "$work/package.txt" || fail "tools/package.sh printed the warnings above"
dist=dist
for p in "$zip" "${debs[@]}"; do
    [[ -f $dist/$p ]] || fail "tools/package.sh made no $p"
done

# compare_layout FILE PACKAGE ENTRIES: every entry (a path) matches exactly
# one line of FILE's layout of PACKAGE (lines may hold * and ? patterns),
# and every line matches some entry.
compare_layout() {
    local file=$1 name=$2 entries=$3 entry pattern matches problems=""
    local -a patterns
    mapfile -t patterns < <(doc_layout "$file" "${name//$version/X.Y.Z}" | sed "s/X\.Y\.Z/$version/g")
    ((${#patterns[@]})) || fail "$file has no layout of ${name//$version/X.Y.Z}"
    declare -A used=()
    while IFS= read -r entry; do
        matches=0
        for pattern in "${patterns[@]}"; do
            # shellcheck disable=SC2053
            if [[ $entry == $pattern ]]; then
                matches=$((matches + 1))
                used[$pattern]=1
            fi
        done
        # A literal line wins over a pattern that also matches.
        if ((matches > 1)) && printf '%s\n' "${patterns[@]}" | grep -xF -- "$entry" >/dev/null; then
            matches=1
        fi
        ((matches == 1)) || problems+="  $entry: matched by $matches lines"$'\n'
    done <<<"$entries"
    for pattern in "${patterns[@]}"; do
        [[ -n ${used[$pattern]:-} ]] || problems+="  $pattern: in $file but not in the package"$'\n'
    done
    [[ -z $problems ]] || fail "$name differs from the layout in $file:"$'\n'"$problems"
    echo "$name: as $file lists it (${#patterns[@]} lines)"
}

echo "== packages: file lists against docs/packages.md"
zip_entries=$(unzip -Z1 "$dist/$zip" | grep -v '/$')
compare_layout docs/packages.md "$zip" "$zip_entries"
for deb in "${debs[@]}"; do
    compare_layout docs/packages.md "$deb" "$(dpkg-deb --fsys-tarfile "$dist/$deb" | tar -t |
        grep -v '/$' | sed 's|^\./||')"
done
# The README's layout of the ZIP, once the README documents the packages.
if grep -q "tools/package.sh" README.md; then
    compare_layout README.md "$zip" "$zip_entries"
else
    echo "README.md does not document the packages yet: its layout is not checked"
fi

echo "== packages: lintian --pedantic, every tag shown"
rc=0
lintian --pedantic --display-info --display-experimental --tag-display-limit 0 \
    "${debs[@]/#/$dist/}" >"$work/lintian.txt" 2>"$work/lintian-err.txt" || rc=$?
cat "$work/lintian.txt"
if ((rc != 0)) || grep -E '^[A-Z]: ' "$work/lintian.txt"; then
    cat "$work/lintian-err.txt" >&2
    fail "lintian reports the tags above (exit status $rc)"
fi
echo "lintian: nothing reported on ${#debs[@]} packages"

echo "== packages: the control files"
control() { dpkg-deb -f "$dist/$1" "$2"; }
for deb in "${debs[@]}"; do
    name=${deb%%_*}
    for script in postinst postrm preinst prerm; do
        ! dpkg-deb --ctrl-tarfile "$dist/$deb" | tar -t | grep -qx "./$script" ||
            fail "$deb has a $script script"
    done
    case $name in
        liborbnet0 | liborbnet-dev | liborbnet0-dbgsym)
            [[ $(control "$deb" Multi-Arch) == same ]] || fail "$deb is not Multi-Arch: same" ;;
    esac
done
mkdir "$work/runtime"
dpkg-deb -x "$dist/${debs[0]}" "$work/runtime"
dpkg-deb -e "$dist/${debs[0]}" "$work/runtime/DEBIAN"
library=$work/runtime/usr/lib/x86_64-linux-gnu/liborbnet.so.$version
build_id=$(readelf -n "$library" | sed -n 's/.*Build ID: //p')
[[ $(control "${debs[2]}" Auto-Built-Package) == debug-symbols ]] || fail "the dbgsym package has no Auto-Built-Package"
[[ $(control "${debs[2]}" Build-Ids) == "$build_id" ]] || fail "the dbgsym package's Build-Ids is not $build_id"
[[ $(control "${debs[3]}" Depends) == *"liborbnet0 (>= $version)"* ]] || fail "orbcat does not depend on liborbnet0"
echo "control: Multi-Arch, no maintainer scripts, dbgsym fields (Build-Ids $build_id), orbcat's dependency"

echo "== packages: the symbols file against the library's exports and include/orbnet.def"
diff <(sed -n 's/^ \([A-Za-z_0-9]*\)@Base .*/\1/p' "$work/runtime/DEBIAN/symbols" | sort) \
     <(nm -D --defined-only "$library" | awk '{print $3}' | sort) ||
    fail "the symbols file and the library's exports differ"
# Each export with the version of its "; since" line.
diff <(sed -n 's/^ \([A-Za-z_0-9]*\)@Base \(.*\)/\1 \2/p' "$work/runtime/DEBIAN/symbols") \
     <(awk '/^[ \t]+; since / { since = $3; next } /^[ \t]+[A-Za-z_]/ { print $1, since }' include/orbnet.def) ||
    fail "the symbols file and include/orbnet.def differ"
grep -qx 'activate-noawait ldconfig' "$work/runtime/DEBIAN/triggers" || fail "no ldconfig trigger"
echo "symbols: the $(grep -c '@Base' "$work/runtime/DEBIAN/symbols") exports of include/orbnet.def with their versions; ldconfig trigger present"

echo "== packages: hardening of the packaged library, orbcat and DLLs"
mkdir "$work/orbcat"
dpkg-deb -x "$dist/${debs[3]}" "$work/orbcat"
! readelf -dW "$work/orbcat/usr/bin/orbcat" | grep -E 'RPATH|RUNPATH' || fail "the packaged orbcat has a run path"
unzip -q "$dist/$zip" -d "$work/zip-hardening"
.ci/hardening.sh "$library" "$work/orbcat/usr/bin/orbcat" \
    "$work/zip-hardening/orbnet-$version-windows/bin/orbnet.dll" \
    "$work/zip-hardening/orbnet-$version-windows/bin/x64/orbnet.dll"

echo "== packages: the ZIP's DLLs link as the tested ones do"
# The DLLs' own imports and the minimum Windows the build gives them (the
# toolchain files' linker flags): a package build that loses those flags
# makes a DLL that needs the compiler's runtime DLL or claims Windows NT 4.
for arch in "i686 bin 5.1" "x86_64 bin/x64 5.2"; do
    read -r cpu dir os <<<"$arch"
    dll=$work/zip-hardening/orbnet-$version-windows/$dir/orbnet.dll
    names=$("$cpu-w64-mingw32-objdump" -p "$dll" | sed -n 's/^\tDLL Name: //p' | LC_ALL=C sort | tr '\n' ' ')
    [[ $names == "KERNEL32.dll WS2_32.dll msvcrt.dll " ]] || fail "$dir/orbnet.dll imports from $names"
    got=$("$cpu-w64-mingw32-objdump" -p "$dll" | awk '/^MajorOSystemVersion/ {a=$2} /^MinorOSystemVersion/ {b=$2} END {print a "." b}')
    [[ $got == "$os" ]] || fail "$dir/orbnet.dll is for Windows $got, not $os"
    echo "$dir/orbnet.dll: imports $names; Windows $got"
done

echo "== packages: the ZIP unpacked, programs built against it and run under wine"
start_wine_server
# Unpacked as the ZIP's README gives it for Linux, where unzip may be missing.
unpacked=$work/unpacked
mkdir "$unpacked"
(cd "$unpacked" && cmake -E tar xf "$OLDPWD/$dist/$zip")
root=$unpacked/orbnet-$version-windows
(cd "$root" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the ZIP's files"
# Every link of the ZIP's own README names a file of the ZIP.
links=$(grep -o '](share/[^)]*)' "$root/README.md" | sed 's/^](//; s/)$//')
[[ -n $links ]] || fail "the ZIP's README links no page"
for link in $links; do
    [[ -f $root/$link ]] || fail "the ZIP's README links $link, which the ZIP lacks"
done
echo "README: $(wc -w <<<"$links") links to the ZIP's HTML pages, every one there"
# Every link between the HTML pages names a page of the ZIP, and every
# reference to a page of the ZIP (an export's name or a page's, bold, with
# its section) is such a link.
html=$root/share/doc/orbnet/html
page_names=$( (sed -n 's/^[ \t]\+\([A-Za-z_][A-Za-z_0-9]*\)$/\1/p' include/orbnet.def
          for page in "$html"/*.html; do basename "$page" | sed 's/\.[0-9]\.html$//'; done) |
        sort -u | paste -sd '|')
count=0
for page in "$html"/*.html; do
    for link in $(grep -o 'href="[^#"][^"]*"' "$page" | sed 's/^href="//; s/"$//'); do
        [[ -f $html/$link ]] || fail "${page##*/} links $link, which the ZIP lacks"
        count=$((count + 1))
    done
    ! grep -nE "(^|[^>])<b>($page_names)</b>\([0-9]\)" "$page" ||
        fail "${page##*/} names the pages above without a link to them"
done
((count > 0)) || fail "the HTML pages link no other page"
echo "HTML pages: $count links between them, every one to a page of the ZIP; no reference to one without a link"
# consumers_of TRIPLET PCDIR BINDIR PACKAGE TOOLCHAIN: two programs built
# against the unpacked tree as the ZIP's README gives it for a cross build
# on Linux, put beside the DLL and run there: the demo with the flags of
# the ZIP's orbnet.pc (PKG_CONFIG_LIBDIR), the C++ consumer through the
# ZIP's CMake package PACKAGE named by orbnet_DIR, with the project's own
# toolchain file (the Microsoft-ABI programs below find theirs by pointer
# size through CMAKE_PREFIX_PATH).
consumers_of() {
    local triplet=$1 pcdir=$root/$2 bindir=$root/$3 flags out=$work/find_package-$1
    read -ra flags <<<"$(PKG_CONFIG_LIBDIR=$pcdir pkg-config --cflags --libs orbnet)"
    "$triplet-gcc" -std=c99 -Wall -Wextra -Werror -static -o "$bindir/demo.exe" examples/demo.c "${flags[@]}"
    (cd "$bindir" && wine ./demo.exe) | tee "$work/demo.txt"
    grep "exchange complete" "$work/demo.txt" >/dev/null || fail "the demo in $3 did not complete"

    cmake -S tests/consumer/find_package -B "$out" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/$5" \
        -Dorbnet_DIR="$root/lib/cmake/$4" -DCMAKE_BUILD_TYPE=Release >"$out.txt"
    grep "orbnet $version from $root/lib/cmake/$4\$" "$out.txt" >/dev/null ||
        fail "find_package did not take $4 from the ZIP: $(cat "$out.txt")"
    cmake --build "$out" >/dev/null
    cp "$out/consumer.exe" "$bindir/"
    (cd "$bindir" && wine ./consumer.exe)
}
consumers_of i686-w64-mingw32 lib/pkgconfig bin orbnet mingw-i686.cmake
consumers_of x86_64-w64-mingw32 lib/x64/pkgconfig bin/x64 orbnet-x64 mingw-x86_64.cmake

# msvc_consumer_of TARGET BINDIR PACKAGE: a Microsoft-ABI program linked
# by lld-link through the ZIP's CMake package (PACKAGE, by pointer size),
# which must name that architecture's orbnet.lib, run beside its DLL.
msvc_consumer_of() {
    local out=$work/msvc-$1
    cmake -S tests/consumer/msvc_find_package -B "$out" -DORBNET_MSVC_TARGET="$1" \
        -DCMAKE_PREFIX_PATH="$root" -DCMAKE_BUILD_TYPE=Release >"$out.txt"
    grep "orbnet $version from $root/lib/cmake/$3\$" "$out.txt" >/dev/null ||
        fail "find_package did not take $3 from the ZIP: $(cat "$out.txt")"
    cmake --build "$out" >/dev/null
    cp "$out/consumer.exe" "$root/$2/msvc_consumer.exe"
    (cd "$root/$2" && wine ./msvc_consumer.exe) | tee "$out-run.txt" | tail -1
    grep -q "msvc host: all checks passed" "$out-run.txt" || fail "the Microsoft-ABI program in $2 failed"
}
msvc_consumer_of i686-pc-windows-msvc bin orbnet
msvc_consumer_of x86_64-pc-windows-msvc bin/x64 orbnet-x64

echo "== packages: the Debian packages installed and used"
installed=(liborbnet0 liborbnet-dev liborbnet0-dbgsym orbcat)
remove_packages() { dpkg --purge "${installed[@]}" >/dev/null 2>&1 || true; }
trap 'remove_packages; stop_wine_server' EXIT
# dpkg waits for no one: a package manager busy elsewhere is waited for
# (at most 5 minutes).
for attempt in $(seq 60); do
    if dpkg -i "${debs[@]/#/$dist/}" 2>"$work/dpkg.txt"; then
        break
    fi
    if ! grep -q "lock" "$work/dpkg.txt" || ((attempt == 60)); then
        cat "$work/dpkg.txt" >&2
        fail "dpkg -i failed"
    fi
    sleep 5
done
# With pkg-config from the system's own search path, as a Makefile would;
# the installed orbnet.pc names the system's folders plainly, so
# pkg-config leaves them out.
read -ra flags <<<"$(pkg-config --cflags --libs orbnet)"
[[ ${flags[*]} == "-lorbnet" ]] || fail "the installed orbnet.pc gives '${flags[*]}', not '-lorbnet' alone"
grep -qx 'prefix=/usr' /usr/lib/x86_64-linux-gnu/pkgconfig/orbnet.pc || fail "the installed orbnet.pc has no prefix=/usr"
cc -std=c99 -pedantic -Wall -Wextra -Werror -o "$work/consumer" tests/consumer/consumer.c "${flags[@]}"
"$work/consumer"
ldd "$work/consumer" | grep "liborbnet.so.0 => /.*lib/x86_64-linux-gnu/liborbnet.so.0" >/dev/null ||
    fail "the consumer does not load the installed library"
# With find_package, from the system's own package search: the same C
# consumer, and the C++ one of the consumer tests.
mkdir "$work/c_find_package"
cat >"$work/c_find_package/CMakeLists.txt" <<END
cmake_minimum_required(VERSION 3.16)
project(orbnet_c_consumer LANGUAGES C)
find_package(orbnet $version REQUIRED CONFIG)
message(STATUS "orbnet \${orbnet_VERSION} from \${orbnet_DIR}")
add_executable(consumer $PWD/tests/consumer/consumer.c)
set_target_properties(consumer PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_compile_options(consumer PRIVATE -pedantic -Wall -Wextra -Werror)
target_link_libraries(consumer PRIVATE orbnet::orbnet)
END
for project in "$work/c_find_package" tests/consumer/find_package; do
    out=$work/build-$(basename "$project")
    cmake -S "$project" -B "$out" -DCMAKE_BUILD_TYPE=Release >"$out.txt"
    grep "orbnet $version from /usr/lib/x86_64-linux-gnu/cmake/orbnet" "$out.txt" >/dev/null ||
        fail "find_package did not take the installed package: $(cat "$out.txt")"
    cmake --build "$out" >/dev/null
    "$out/consumer"
done
# The debug file where debuggers look for it: by the library's build id.
build_id=$(readelf -n /usr/lib/x86_64-linux-gnu/"liborbnet.so.$version" | sed -n 's/.*Build ID: //p')
debug=/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug
[[ -f $debug ]] || fail "no debug file $debug"
readelf -S "$debug" | grep '\.debug_info' >/dev/null || fail "$debug holds no debug information"
# Every export has its page; man finds it.
for name in $(sed -n 's/^[ \t]\+\([A-Za-z_][A-Za-z_0-9]*\)$/\1/p' include/orbnet.def) orbnet; do
    man -w 3 "$name" >/dev/null || fail "man finds no page $name(3)"
done
man -w 1 orbcat >/dev/null || fail "man finds no page orbcat(1)"
orbcat -h | grep -q "^usage: orbcat" || fail "the installed orbcat does not start"
echo "installed: the C consumer built and run with pkg-config and find_package, the C++ one with find_package; debug file and pages found"

remove_packages
trap 'stop_wine_server' EXIT
for path in /usr/include/orbnet.h /usr/lib/x86_64-linux-gnu/liborbnet.so.0 "$debug" \
            /usr/share/man/man3/orbnet.3.gz /usr/share/doc/liborbnet0 /usr/bin/orbcat; do
    [[ ! -e $path ]] || fail "$path is left after removing the packages"
done
! ldconfig -p | grep liborbnet >/dev/null || fail "ldconfig still lists liborbnet after the removal"
echo "removed: nothing left"

# The reader's way in, as docs/packages.md writes it; removed again after.
trap 'remove_packages; stop_wine_server' EXIT
bash .ci/doc_commands.sh docs/packages.md deb-install
rm -f demo
remove_packages
trap 'stop_wine_server' EXIT

echo "== packages: the same bytes from a clone made under umask 002 and from an exported tree"
# compare_with DIST WHAT: every package of DIST against dist/.
compare_with() {
    for p in "$zip" "${debs[@]}"; do
        cmp "$dist/$p" "$1/$p" || fail "$p differs $2"
    done
    echo "reproducible: ${#debs[@]} Debian packages and the ZIP are byte-identical $2"
}
epoch=$(git log -1 --format=%ct)
(
    umask 002
    git clone -q "$PWD" "$work/clone-002"
    stat -c '%A %n' "$work/clone-002/CHANGELOG.md"
    SECONDS=0
    "$work/clone-002/tools/package.sh" --build "$work/build-b" --dist "$work/dist-b" >/dev/null
    echo "(made in ${SECONDS}s)"
    mkdir "$work/export"
    git -C "$work/clone-002" archive HEAD | tar -x -C "$work/export"
    SOURCE_DATE_EPOCH=$epoch "$work/export/tools/package.sh" --build "$work/build-c" --dist "$work/dist-c" >/dev/null
)
compare_with "$work/dist-b" "from a clone made under umask 002, built in other folders"
compare_with "$work/dist-c" "from a tree exported with git archive (SOURCE_DATE_EPOCH set)"
# The Python wheels and the NuGet package, both builds (docs/channels.md).
bash .ci/channel_packages.sh dist "$work/dist-b"
rm -rf "$work"
