#!/usr/bin/env bash
# Makes the NuGet package orbnet.X.Y.Z.nupkg (tools/nuget/package.xml, the
# package's manifest, which nuget reads as orbnet.nuspec)
# into DIST and prints its name:
#
#   tools/nuget/pack.sh VERSION LIBORBNET.SO WIN32-DLL WIN64-DLL DIST
#
# The libraries are the installed (stripped) ones. The C# declarations and
# their object layer (hosts/csharp/OrbNet.cs, OrbNetSockets.cs) are compiled
# with mono's mcs into
# OrbNet.Interop.dll for .NET Framework 4.5, which .NET loads too: not
# OrbNet.dll, which on Windows' case-blind file names would be the native
# orbnet.dll that the build targets copy beside it. The package is then
# normalised (tools/nuget/normalise.py), so two runs give the same bytes.
set -euo pipefail
(($# == 5)) || { echo "usage: $0 VERSION LIBORBNET.SO WIN32-DLL WIN64-DLL DIST" >&2; exit 2; }
version=$1 linux=$2 win32=$3 win64=$4 dist=$5
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)

stage=$(mktemp -d /tmp/orbnet-nuget.XXXXXX)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage"/out "$stage"/lib/net45 "$stage"/build/net45 "$stage"/runtimes/{win-x86,win-x64,linux-x64}/native
cp "$src/LICENSE" "$stage/"
cp "$here/package.xml" "$stage/orbnet.nuspec"
cp "$here/orbnet.targets" "$stage/build/net45/"
cp "$win32" "$stage/runtimes/win-x86/native/orbnet.dll"
cp "$win64" "$stage/runtimes/win-x64/native/orbnet.dll"
# The name .NET probes for "orbnet" on Linux, and that mono finds beside
# the assembly without a dllmap.
cp "$linux" "$stage/runtimes/linux-x64/native/liborbnet.so"
chmod 644 "$stage"/runtimes/*/native/*
# The assembly carries the package's version; its XML documentation lies
# beside it, where IDEs look for it.
sed "s/@ORBNET_VERSION@/$version/g" "$src/hosts/csharp/AssemblyInfo.cs.in" >"$stage/AssemblyInfo.cs"
mcs -nologo -warnaserror+ -optimize+ -sdk:4.5 -target:library -doc:"$stage/lib/net45/OrbNet.Interop.xml" \
    -out:"$stage/lib/net45/OrbNet.Interop.dll" "$src/hosts/csharp/OrbNet.cs" "$src/hosts/csharp/OrbNetSockets.cs" \
    "$stage/AssemblyInfo.cs"

# nuget keeps its settings below HOME: a home of its own, so that none of
# the builder's feeds or settings take part.
(cd "$stage" && HOME=$stage/home nuget pack orbnet.nuspec -Properties "version=$version" \
    -OutputDirectory "$stage/out" -NoPackageAnalysis -NonInteractive >"$stage/pack.txt" 2>&1) ||
    { cat "$stage/pack.txt" >&2; exit 1; }
package=orbnet.$version.nupkg
python3 "$here/normalise.py" "$stage/out/$package"
mv "$stage/out/$package" "$dist/$package"
echo "$package"
