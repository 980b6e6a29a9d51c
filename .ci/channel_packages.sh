#!/usr/bin/env bash
# CI for the Python wheels and the NuGet package (docs/channels.md), after
# tools/package.sh has made them: as root on a fresh Debian machine.
#
#   .ci/channel_packages.sh [DIST [OTHER-DIST]]     (default: dist/)
#
# The wheels' contents and tags against the libraries inside them; the Linux
# wheel installed with pip --no-index into a fresh venv and the exchange run
# through orbnet.load(); the NuGet package restored from DIST as a folder
# source, a C# program compiled with mcs against it and run with mono, the
# object layer's checks run through it; a .NET Framework project with
# packages.config restored by nuget, built by xbuild and run by mono beside
# the package's liborbnet.so; the build targets evaluated by xbuild as on
# Windows for x86, x64 and AnyCPU; the readers' commands of
# docs/channels.md; with OTHER-DIST (a second build), every one of these
# packages byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive
source .ci/lib.sh
install_missing python3 python3-venv python3-pip nuget mono-devel binutils unzip

dist=${1:-dist}
other=${2:-}
version=$(project_version)
work=$(mktemp -d /tmp/orbnet-channels.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "channels: $*" >&2; exit 1; }

# pe_machine FILE: the machine field of a PE file, 14c (x86) or 8664 (x64).
pe_machine() {
  python3 -c 'import struct, sys
data = open(sys.argv[1], "rb").read()
pe = struct.unpack_from("<I", data, 0x3c)[0]
assert data[pe:pe + 4] == b"PE\0\0", "not a PE file"
print("%x" % struct.unpack_from("<H", data, pe + 4)[0])' "$1"
}
# glibc_tag FILE: the manylinux tag of an ELF library, from readelf here
# (tools/wheel.py computes its own): the newest GLIBC_2.N it needs.
glibc_tag() {
  local newest
  newest=$(readelf -V -W "$1" | sed -n '/Version needs section/,$p' |
    sed -n 's/.*Name: GLIBC_\(2\.[0-9]*\).*/\1/p' | sort -t. -k2,2n | tail -1)
  echo "manylinux_${newest/./_}_x86_64"
}

# exchange_project FILE OUT ASSEMBLY SOURCE TARGETS [ITEM]: a .NET Framework
# 4.5 project for the exchange program SOURCE, as Visual Studio writes one:
# built into OUT/<platform>/, referencing the package's ASSEMBLY and
# importing its build TARGETS where they exist (nuget restores them before
# the build), with one more item ITEM.
exchange_project() {
  cat >"$1" <<END
<?xml version="1.0" encoding="utf-8"?>
<Project ToolsVersion="4.0" DefaultTargets="Build" xmlns="http://schemas.microsoft.com/developer/msbuild/2003">
  <PropertyGroup>
    <OutputType>Exe</OutputType>
    <AssemblyName>exchange</AssemblyName>
    <TargetFrameworkVersion>v4.5</TargetFrameworkVersion>
    <OutputPath>$2\\\$(PlatformTarget)\\</OutputPath>
  </PropertyGroup>
  <ItemGroup>
    <Reference Include="System" />
    <Reference Include="OrbNet.Interop"><HintPath>$3</HintPath></Reference>
    <Compile Include="$4" />
    ${6:-}
  </ItemGroup>
  <Import Project="\$(MSBuildToolsPath)\\Microsoft.CSharp.targets" />
  <Import Project="$5" Condition="Exists('$5')" />
</Project>
END
}
# mono_exchange PROGRAM: runs the exchange PROGRAM with mono, its output in
# $work/mono.txt, and checks that it completed with the liborbnet.so of
# its own folder.
mono_exchange() {
  (cd / && MONO_LOG_LEVEL=debug MONO_LOG_MASK=dll mono "$1") >"$work/mono.txt" 2>&1 || true
  grep -qx "exchange complete" "$work/mono.txt" ||
    { grep -v '^Mono: ' "$work/mono.txt"; fail "$1: the exchange failed"; }
  grep -qF "DllImport loaded library '$(dirname "$1")/liborbnet.so'" "$work/mono.txt" ||
    fail "mono did not load the liborbnet.so beside $1: $(grep -i liborbnet "$work/mono.txt" | head -3)"
}

echo "== channels: the wheels"
shopt -s nullglob
linux_wheels=("$dist"/orbnet-"$version"-py3-none-manylinux_*_x86_64.whl)
shopt -u nullglob
((${#linux_wheels[@]} == 1)) || fail "not one Linux wheel in $dist: ${linux_wheels[*]}"
linux_wheel=${linux_wheels[0]}
# check_wheel WHEEL LIBRARY: the entries, RECORD's hashes, the module as
# hosts/python holds it; the library left unpacked in $work/<tag>.
check_wheel() {
  local wheel=$1 library=$2 tag out info=orbnet-$version.dist-info
  tag=${wheel##*-py3-none-}
  tag=${tag%.whl}
  out=$work/$tag
  mkdir "$out"
  unzip -q "$wheel" -d "$out"
  diff <(unzip -Z1 "$wheel") <(printf '%s\n' orbnet/__init__.py orbnet/py.typed "orbnet/$library" \
    "$info/LICENSE" "$info/METADATA" "$info/WHEEL" "$info/RECORD") ||
    fail "$wheel: other entries than the package, its library and the metadata"
  python3 - "$out" "$info/RECORD" <<'END' || fail "$wheel: RECORD does not match its files"
import base64, csv, hashlib, os, sys
root, record = sys.argv[1:]
for name, digest, size in csv.reader(open(os.path.join(root, record))):
    if name == record:
        continue
    data = open(os.path.join(root, name), "rb").read()
    want = "sha256=" + base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    assert digest == want and int(size) == len(data), name
END
  cmp "$out/orbnet/__init__.py" hosts/python/orbnet.py || fail "$wheel: the module is not hosts/python's"
  [[ -f $out/orbnet/py.typed && ! -s $out/orbnet/py.typed ]] || fail "$wheel: no empty orbnet/py.typed"
  cmp "$out/$info/LICENSE" LICENSE || fail "$wheel: no LICENSE"
  grep -qx "Tag: py3-none-$tag" "$out/$info/WHEEL" || fail "$wheel: WHEEL does not give its tag"
  grep -qx "Version: $version" "$out/$info/METADATA" || fail "$wheel: METADATA does not give $version"
  grep -qx "License: MIT" "$out/$info/METADATA" || fail "$wheel: METADATA gives no licence"
}
check_wheel "$linux_wheel" liborbnet.so.0
tag=${linux_wheel##*-py3-none-}
tag=${tag%.whl}
so=$work/$tag/orbnet/liborbnet.so.0
readelf -h "$so" | grep -q 'Machine:.*X86-64' || fail "the Linux wheel's library is not x86-64"
[[ $(glibc_tag "$so") == "$tag" ]] ||
  fail "the Linux wheel is tagged $tag, its library needs $(glibc_tag "$so")"
glibc=${tag#manylinux_}
glibc=${glibc%_x86_64}
echo "$(basename "$linux_wheel"): the newest glibc version its library needs is ${glibc/_/.}"
for arch in win32:14c win_amd64:8664; do
  wheel=$dist/orbnet-$version-py3-none-${arch%:*}.whl
  [[ -f $wheel ]] || fail "no $wheel"
  check_wheel "$wheel" orbnet.dll
  [[ $(pe_machine "$work/${arch%:*}/orbnet/orbnet.dll") == "${arch#*:}" ]] ||
    fail "$wheel holds a DLL for machine $(pe_machine "$work/${arch%:*}/orbnet/orbnet.dll")"
  echo "$(basename "$wheel"): its DLL is for machine ${arch#*:}"
done

echo "== channels: the Linux wheel installed with pip into a fresh venv, the exchange run"
python3 -m venv "$work/venv"
"$work/venv/bin/pip" install -q --no-index "$linux_wheel"
# The very files that the ZIP and the Debian package hold (and
# .ci/packages.sh runs), where those lie beside the wheels.
zip=$dist/orbnet-$version-windows.zip deb=$dist/liborbnet0_${version}_amd64.deb
if [[ -f $zip && -f $deb ]]; then
  mkdir "$work/zip" "$work/deb"
  unzip -q "$zip" -d "$work/zip"
  dpkg-deb -x "$deb" "$work/deb"
  cmp "$work/win32/orbnet/orbnet.dll" "$work/zip/orbnet-$version-windows/bin/orbnet.dll" &&
    cmp "$work/win_amd64/orbnet/orbnet.dll" "$work/zip/orbnet-$version-windows/bin/x64/orbnet.dll" &&
    cmp "$so" "$work/deb/usr/lib/x86_64-linux-gnu/liborbnet.so.$version" ||
    fail "the wheels' libraries are not those of the ZIP and the Debian package"
  echo "the wheels' libraries are those of the ZIP and of $(basename "$deb")"
fi

# The sample from a folder of its own: beside hosts/python/orbnet.py it
# would import that one.
mkdir "$work/python"
cp hosts/python/exchange.py "$work/python/"
(cd "$work/python" && "$work/venv/bin/python" exchange.py) | tee "$work/python.txt"
grep -qx "exchange complete" "$work/python.txt" || fail "the exchange through the wheel failed"
loaded=$(cd "$work" && "$work/venv/bin/python" -c 'import orbnet; print(orbnet.load()._name)')
[[ $loaded == "$work"/venv/lib/python3*/site-packages/orbnet/liborbnet.so.0 ]] ||
  fail "orbnet.load() took $loaded, not the wheel's library"
echo "orbnet.load() took $loaded"
(cd "$work" && "$work/venv/bin/python" -c 'import orbnet
with orbnet.listen("127.0.0.1", 0) as server, orbnet.connect("127.0.0.1", server.port, 5) as client:
    with server.accept(5) as peer:
        client.send_all(b"hello", 5)
        assert peer.recv_exactly(5, 5) == b"hello"
print("orbnet %s: the objects exchange through the wheel" % orbnet.__version__)') ||
  fail "the objects did not exchange through the wheel"

echo "== channels: the NuGet package restored from a folder source, used from C# with mono"
nupkg=$dist/orbnet.$version.nupkg
[[ -f $nupkg ]] || fail "no $nupkg"
restored=$work/nuget/orbnet.$version
# A home of its own: nuget's settings and caches of this machine take no part.
mkdir -p "$work/home"
HOME=$work/home nuget install orbnet -Version "$version" -Source "$(cd "$dist" && pwd)" \
  -OutputDirectory "$work/nuget" -NoCache -NonInteractive
# docs/channels.md's layout (nuget install leaves the package itself too).
layout=$(doc_layout docs/channels.md orbnet.X.Y.Z.nupkg)
[[ -n $layout ]] || fail "docs/channels.md has no layout of the package"
diff <(cd "$restored" && find . -type f ! -name "orbnet.$version.nupkg" | sed 's|^\./||' | LC_ALL=C sort) \
     <(LC_ALL=C sort <<<"$layout") || fail "the restored package differs from docs/channels.md's layout"
cmp "$restored/LICENSE" LICENSE || fail "the package's LICENSE is not the project's"
cmp "$restored/runtimes/linux-x64/native/liborbnet.so" "$so" ||
  fail "the package's Linux library is not the wheel's"
[[ $(pe_machine "$restored/runtimes/win-x86/native/orbnet.dll") == 14c ]] ||
  fail "runtimes/win-x86 holds no x86 DLL"
[[ $(pe_machine "$restored/runtimes/win-x64/native/orbnet.dll") == 8664 ]] ||
  fail "runtimes/win-x64 holds no x64 DLL"
cmp "$restored/runtimes/win-x86/native/orbnet.dll" "$work/win32/orbnet/orbnet.dll" &&
  cmp "$restored/runtimes/win-x64/native/orbnet.dll" "$work/win_amd64/orbnet/orbnet.dll" ||
  fail "the package's DLLs are not the wheels'"
unzip -p "$nupkg" orbnet.nuspec | grep -q "<version>$version</version>" || fail "the package is not $version"
echo "restored: the files as listed, the DLLs for x86 and x64, the Linux library the wheel's"

app=$work/app
mkdir "$app"
mcs -nologo -warnaserror+ -r:"$restored/lib/net45/OrbNet.Interop.dll" -out:"$app/exchange.exe" \
  hosts/csharp/Exchange.cs
cp "$restored/lib/net45/OrbNet.Interop.dll" "$restored/runtimes/linux-x64/native/liborbnet.so" "$app/"
# mono's log names the file it loaded: the package's, beside the program.
mono_exchange "$app/exchange.exe"
grep -v '^Mono: ' "$work/mono.txt"
echo "mono loaded $app/liborbnet.so"

echo "== channels: the object layer and the assembly's version, through the package"
for member in T:OrbNet T:OrbNetSockets.Connection T:OrbNetSockets.Listener T:OrbNetSockets.DatagramEndpoint; do
  grep -qF "<member name=\"$member\">" "$restored/lib/net45/OrbNet.Interop.xml" ||
    fail "the package's XML documentation has no $member"
done
mcs -nologo -warnaserror+ -r:"$app/OrbNet.Interop.dll" -out:"$app/checks.exe" hosts/csharp/Checks.cs
(cd / && mono "$app/checks.exe" "$version") >"$work/checks.txt" 2>&1 || { cat "$work/checks.txt"; fail "checks.exe failed through the package"; }
grep -qx "every check passed" "$work/checks.txt" || fail "checks.exe did not pass through the package"
grep -F "the assembly's version" "$work/checks.txt"

echo "== channels: a .NET Framework project with packages.config, built by xbuild, run by mono"
# As Visual Studio lays such a project out: packages/ beside the project,
# the reference and the build targets' import written with paths into it.
vs=$work/vs
mkdir -p "$vs/app"
cat >"$vs/app/packages.config" <<END
<?xml version="1.0" encoding="utf-8"?>
<packages>
  <package id="orbnet" version="$version" targetFramework="net45" />
</packages>
END
packages="..\\packages\\orbnet.$version"
exchange_project "$vs/app/app.csproj" bin "$packages\\lib\\net45\\OrbNet.Interop.dll" Exchange.cs \
  "$packages\\build\\net45\\orbnet.targets" '<None Include="packages.config" />'
cp hosts/csharp/Exchange.cs "$vs/app/"
source=$(cd "$dist" && pwd)
(cd "$vs" && HOME=$work/home nuget restore app/packages.config -PackagesDirectory packages -Source "$source" \
  -NoCache -NonInteractive)
# x86_64 Linux: AnyCPU and x64 alike run as a 64-bit mono process.
for name in x64 AnyCPU; do
  (cd "$vs/app" && xbuild /nologo /v:quiet /p:PlatformTarget="$name" app.csproj) >"$work/xbuild.txt" 2>&1 ||
    { cat "$work/xbuild.txt"; fail "xbuild failed for $name"; }
  out=$vs/app/bin/$name
  diff <(cd "$out" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) \
       <(printf '%s\n' exchange.exe OrbNet.Interop.dll liborbnet.so | LC_ALL=C sort) ||
    fail "$name on Linux: other files in the program's folder than the program, the assembly and liborbnet.so"
  cmp "$out/liborbnet.so" "$restored/runtimes/linux-x64/native/liborbnet.so" ||
    fail "$name: the liborbnet.so beside the program is not the package's"
  mono_exchange "$out/exchange.exe"
  echo "$name on Linux: exchange.exe OrbNet.Interop.dll liborbnet.so; mono loaded $out/liborbnet.so and the exchange completed"
done

echo "== channels: the package's build targets for a .NET Framework project on Windows (xbuild, OS=Windows_NT)"
# The program's folder after a build for each platform, as on Windows
# ('$(OS)' set as it is there): x86 and x64 get the DLL of theirs beside
# the program, AnyCPU both in x86/ and x64/.
exchange_project "$work/app.csproj" out "$restored/lib/net45/OrbNet.Interop.dll" "$PWD/hosts/csharp/Exchange.cs" \
  "$restored/build/net45/orbnet.targets"
for platform in x86:orbnet.dll=14c x64:orbnet.dll=8664 AnyCPU:x86/orbnet.dll=14c,x64/orbnet.dll=8664; do
  name=${platform%%:*}
  (cd "$work" && xbuild /nologo /v:quiet /p:OS=Windows_NT /p:PlatformTarget="$name" app.csproj) >"$work/xbuild.txt" 2>&1 ||
    { cat "$work/xbuild.txt"; fail "xbuild failed for $name"; }
  out=$work/out/$name
  expected=("exchange.exe" "OrbNet.Interop.dll")
  IFS=, read -ra natives <<<"${platform#*:}"
  for native in "${natives[@]}"; do
    expected+=("${native%=*}")
    [[ $(pe_machine "$out/${native%=*}") == "${native#*=}" ]] ||
      fail "$name: $out/${native%=*} is not for machine ${native#*=}"
  done
  diff <(cd "$out" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) \
       <(printf '%s\n' "${expected[@]}" | LC_ALL=C sort) || fail "$name: other files in the program's folder"
  # Windows' file names are case-blind: no two may differ in case alone.
  [[ -z $(cd "$out" && find . -type f | tr '[:upper:]' '[:lower:]' | sort | uniq -d) ]] ||
    fail "$name: two files whose names differ only in case"
  echo "$name: ${expected[*]}"
done

echo "== channels: docs/channels.md's commands for Python and .NET hosts, as written"
before=$(git status --porcelain --ignored)
bash .ci/doc_commands.sh docs/channels.md wheel-install
bash .ci/doc_commands.sh docs/channels.md nuget-install
[[ $(git status --porcelain --ignored) == "$before" ]] ||
  fail "docs/channels.md's commands left in the source tree: $(diff <(echo "$before") <(git status --porcelain --ignored))"

if [[ -n $other ]]; then
  echo "== channels: the second build's wheels and package, byte for byte"
  for p in "$dist"/orbnet-"$version"-py3-none-*.whl "$nupkg"; do
    cmp "$p" "$other/$(basename "$p")" || fail "$(basename "$p") differs between two builds"
  done
  echo "reproducible: the 3 wheels and the NuGet package are byte-identical"
fi
