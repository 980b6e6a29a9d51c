#!/usr/bin/env bash
# Builds what Free Pascal needs to make Windows programs, from the source
# of the installed Free Pascal (Debian's fpc-source), since Debian ships no
# Windows units:
#   win64: the run-time library's units, compiled with the installed ppcx64
#   win32: an i386 compiler (ppc386, a Linux program), then the units with it
# Free Pascal links Windows programs itself, so nothing else is needed.
#
#   hosts/pascal/windows-units.sh win32|win64 OUTPUT [FPC_SOURCE]
#
# OUTPUT gets units/ (and ppc386 for win32) and a stamp; a second run with
# the stamp in place does nothing, so a build tree builds them once. It
# prints what it took.
set -euo pipefail
target=${1:?win32 or win64}
out=${2:?output directory}
ppcx64=$(command -v ppcx64) || { echo "windows-units.sh: ppcx64 not found (Debian: fp-compiler)" >&2; exit 1; }
version=$("$ppcx64" -iV)
source=${3:-/usr/share/fpcsrc/$version}
[[ -d $source/rtl && -d $source/compiler ]] ||
  { echo "windows-units.sh: no Free Pascal $version source in $source (Debian: fpc-source)" >&2; exit 1; }
stamp=$out/stamp
if [[ -f $stamp && $(cat "$stamp") == "$target $version $source" ]]; then
  exit 0
fi
start=$SECONDS
rm -rf "$out"
mkdir -p "$out/units"
out=$(cd "$out" && pwd)

case $target in
  win32)
    # The compiler's message texts are generated from the message file the
    # installed compiler carries (its source tree holds only the index).
    messages=$(dirname "$(readlink -f "$ppcx64")")/msg/errore.msg
    [[ -f $messages ]] || { echo "windows-units.sh: $messages not found" >&2; exit 1; }
    mkdir -p "$out/msg" "$out/compiler.units"
    fpc -l- -v0 -FU"$out/msg" -o"$out/msg/msg2inc" "$source/compiler/utils/msg2inc.pp"
    (cd "$out/msg" && ./msg2inc "$messages" msg msg >/dev/null)
    (cd "$source/compiler" &&
      fpc -l- -v0 -O2 -Xs -di386 -Fi"$out/msg" -Fui386 -Fusystems -Fux86 -Fii386 -Fix86 -Fi. -Fu. \
        -FU"$out/compiler.units" -o"$out/ppc386" pp.pas)
    compiler=("$out/ppc386" -Twin32 -Pi386)
    cpu=i386
    ;;
  win64)
    compiler=("$ppcx64" -Twin64 -Px86_64)
    cpu=x86_64
    ;;
  *)
    echo "windows-units.sh: target win32 or win64, not $target" >&2
    exit 2
    ;;
esac

# As the run-time library's own makefile for the target does: the system
# unit, objpas, then buildrtl, which uses every other unit.
rtl=$source/rtl
pc=("${compiler[@]}" -n -v0 -O2 -Xs -Fi"$rtl/inc" -Fi"$rtl/$cpu" -Fu"$rtl/inc" -Fu"$rtl/$cpu" -Fu"$rtl/win"
    -FU"$out/units" -FE"$out/units" -Fu"$out/units")
# Its warnings are the library's own business: shown only when it fails.
(cd "$rtl/$target" &&
  "${pc[@]}" -Us -Sg -Fi"$rtl/win" system.pp &&
  "${pc[@]}" -I"$rtl/objpas" "$rtl/objpas/objpas.pp" &&
  "${pc[@]}" -Fi"$rtl/objpas/sysutils" -Fi"$rtl/objpas/classes" -I"$rtl/objpas" -I"$rtl/win" -I"$rtl/win/wininc" \
    -Fu"$rtl/win/wininc" -I"$rtl/inc" -Fu"$rtl/objpas" buildrtl.pp) >"$out/rtl.log" 2>&1 ||
  { cat "$out/rtl.log" >&2; exit 1; }

echo "$target $version $source" >"$stamp"
echo "Free Pascal $version for $target built in $((SECONDS - start)) s into $out"
