#!/bin/sh
# cmake/wine-run.sh starts a program once more when wine did not start it,
# and says so; a program that ran and failed keeps its failure, once.
# Here a file wine cannot start (an .exe that is no program) stands for a
# start that failed, and cmd's exit code for a program that failed.
set -u
run="$1"
dir="$(mktemp -d "${TMPDIR:-/tmp}/orbnet-wine-run-check.XXXXXX")" || exit 1
trap 'rm -rf "$dir"' EXIT
printf 'MZ' >"$dir/broken.exe"
failed=0

"$run" "$dir/broken.exe" >"$dir/out" 2>"$dir/err"
status=$?
starts=$(grep -c 'ShellExecuteEx failed' "$dir/out")
notes=$(grep -c 'starting it once more' "$dir/err")
if [ "$status" -eq 0 ] || [ "$starts" -ne 2 ] || [ "$notes" -ne 1 ]; then
    echo "a program wine cannot start: exit status $status, $starts starts, $notes notes (want non-zero, 2, 1)"
    cat "$dir/err"
    failed=1
fi

"$run" cmd /c "echo started& exit 3" >"$dir/out" 2>"$dir/err"
status=$?
starts=$(grep -c started "$dir/out")
if [ "$status" -ne 3 ] || [ "$starts" -ne 1 ]; then
    echo "a program that fails: exit status $status, $starts starts (want 3, 1)"
    cat "$dir/err"
    failed=1
fi
exit "$failed"
