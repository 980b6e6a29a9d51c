#!/usr/bin/env bash
# Runs the commands a document tells its reader to run, exactly as written
# there: every indented block that follows a line "<!-- ci: NAME -->", in
# the order of the document, in one shell that stops at the first failure
# (so an export in one line holds for the next, as in a terminal). The
# commands are echoed as they run; standard input is empty.
#
#   .ci/doc_commands.sh FILE NAME
#
# DOC_TIMEOUT (seconds, default 3600) bounds the whole run: a command that
# does not end by itself fails it.
set -euo pipefail
file=$1
name=$2
script=$(mktemp)
trap 'rm -f "$script"' EXIT
awk -v marker="<!-- ci: $name -->" '
  $0 == marker { block = 1; started = 0; next }
  block && /^    / { print substr($0, 5); started = 1; next }
  block && /^$/ && !started { next }
  block { block = 0 }
' "$file" >"$script"
[[ -s $script ]] || { echo "$file: no command block marked '$name'" >&2; exit 1; }
echo "== $file, $name: as written there"
timeout "${DOC_TIMEOUT:-3600}" bash -e -o pipefail -v "$script" </dev/null
