#!/usr/bin/env bash
# Checks the hardening of built files in their headers (cmake/Hardening.cmake
# says what each build asks for):
#
#   ELF (liborbnet.so, orbcat): a GNU_RELRO segment and immediate binding
#       (BIND_NOW), the stack protector's __stack_chk_fail and at least one
#       _FORTIFY_SOURCE function (__*_chk) among the imports
#   PE (orbnet.dll, .exe): DYNAMIC_BASE and NX_COMPAT, and HIGH_ENTROPY_VA
#       for 64-bit files
#
#   .ci/hardening.sh FILE...
set -euo pipefail
failed=0
fail() { echo "hardening: $1: $2" >&2; failed=1; bad=1; }
for file in "$@"; do
    bad=0
    [[ -f $file ]] || { fail "$file" "no such file"; continue; }
    case $file in
    *.dll | *.exe)
        header=$(x86_64-w64-mingw32-objdump -p "$file")
        flags=$(sed -n '/^DllCharacteristics/,/^SizeOfStackReserve/p' <<<"$header")
        for flag in DYNAMIC_BASE NX_COMPAT; do
            grep -qw "$flag" <<<"$flags" || fail "$file" "no $flag"
        done
        if grep -q '^Magic[[:space:]]*020b' <<<"$header"; then
            grep -qw HIGH_ENTROPY_VA <<<"$flags" || fail "$file" "64-bit without HIGH_ENTROPY_VA"
        fi
        ((bad)) || echo "$file: $(tr -s '\t\n' ' ' <<<"$flags" | sed 's/ SizeOfStackReserve.*//')"
        ;;
    *)
        readelf -lW "$file" | grep -q GNU_RELRO || fail "$file" "no GNU_RELRO segment"
        readelf -dW "$file" | grep -qE '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' ||
            fail "$file" "no immediate binding (BIND_NOW)"
        imports=$(nm -D --undefined-only "$file")
        grep -q ' __stack_chk_fail' <<<"$imports" || fail "$file" "no stack protector (__stack_chk_fail)"
        grep -qE ' __[a-z_]+_chk(@|$)' <<<"$imports" || fail "$file" "no _FORTIFY_SOURCE function (__*_chk)"
        ((bad)) || echo "$file: full RELRO, BIND_NOW, stack protector, $(grep -cE ' __[a-z_]+_chk(@|$)' <<<"$imports") fortified imports"
        ;;
    esac
done
exit $failed
