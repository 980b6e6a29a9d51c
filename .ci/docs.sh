#!/usr/bin/env bash
# CI, after the README's quick start (which leaves build/): the commands
# README.md and docs/ give a reader on Linux, run as written there by
# .ci/doc_commands.sh, and the README's C sample compiled strictly and run
# against orbcat. As root on a fresh Debian machine (the /usr/local install
# removes itself again at its end).
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive
source .ci/lib.sh
version=$(project_version)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== docs: every 'apt-get install -y' the text names in passing"
grep -ohE '`apt-get install -y [^`]*`' README.md docs/*.md | tr -d '`' | sort -u | while read -r line; do
  echo "+ $line"
  $line >/dev/null
done

echo "== tools/setup.sh as a user without a terminal, sudo needing a password or none"
# A user (id), nothing installed (dpkg-query), and a sudo that logs how it
# was called and, asked not to prompt, refuses unless it needs no password.
fake=$work/fake-bin
mkdir "$fake"
printf '#!/bin/sh\necho 1000\n' >"$fake/id"
printf '#!/bin/sh\nexit 1\n' >"$fake/dpkg-query"
cat >"$fake/sudo" <<'END'
#!/bin/sh
echo "sudo $*" >>"$SUDO_LOG"
[ "$1" = -n ] || { echo "sudo: a terminal is required to read the password" >&2; exit 1; }
[ -n "${SUDO_NOPASSWD:-}" ] || { echo "sudo: a password is required" >&2; exit 1; }
END
chmod +x "$fake"/*
# setup_as_user LOG [VARIABLE=VALUE...]: tools/setup.sh demo with the fakes
# first on the PATH and no controlling terminal; its exit status.
setup_as_user() {
  local log=$1
  shift
  rm -f "$log"
  env PATH="$fake:$PATH" SUDO_LOG="$log" "$@" setsid -w tools/setup.sh demo </dev/null 2>"$work/setup-err" || return $?
}
rc=0
setup_as_user "$work/sudo-password" || rc=$?
cat "$work/setup-err"
[[ $rc == 1 ]] || { echo "tools/setup.sh ended with $rc where sudo needs a password" >&2; exit 1; }
grep -qx '    apt-get update && apt-get install -y cmake make gcc g++' "$work/setup-err" ||
  { echo "tools/setup.sh did not print the apt-get line to run as root" >&2; exit 1; }
[[ $(cat "$work/sudo-password") == "sudo -n true" ]] ||
  { echo "tools/setup.sh called sudo otherwise than 'sudo -n true':" >&2; cat "$work/sudo-password" >&2; exit 1; }
setup_as_user "$work/sudo-nopasswd" SUDO_NOPASSWD=1 >/dev/null ||
  { cat "$work/setup-err" >&2; echo "tools/setup.sh failed where sudo needs no password" >&2; exit 1; }
[[ $(grep -c '^sudo -n apt-get ' "$work/sudo-nopasswd") == 2 && $(wc -l <"$work/sudo-nopasswd") == 3 ]] ||
  { echo "tools/setup.sh did not run apt-get through 'sudo -n':" >&2; cat "$work/sudo-nopasswd" >&2; exit 1; }
echo "setup: without a terminal sudo is asked not to prompt; needing a password, the apt-get line is printed"

echo "== README: the C sample, as C99 with every warning an error, against orbcat"
awk '/^```c$/ { inside = 1; next } /^```$/ { inside = 0 } inside' README.md >"$work/sample.c"
cc -std=c99 -pedantic -Wall -Wextra -Werror -Iinclude "$work/sample.c" -o "$work/sample" \
  -Lbuild/src -lorbnet -Wl,-rpath,"$PWD/build/src"
cmake --build build --target orbcat >/dev/null
echo "hi back" | timeout 30 build/examples/orbcat/orbcat -l -w 20 127.0.0.1 7000 >"$work/request" &
sleep 1
[[ $(timeout 30 "$work/sample") == "hi back" ]] || { echo "the sample did not print the reply" >&2; exit 1; }
wait $!
[[ $(cat "$work/request") == hello ]] || { echo "orbcat received '$(cat "$work/request")'" >&2; exit 1; }

echo "== hardening of the quick start's build"
.ci/hardening.sh build/src/liborbnet.so.$version build/examples/orbcat/orbcat

prefix=$HOME/opt/orbnet
rm -rf "$prefix"
.ci/doc_commands.sh README.md install
[[ -x $prefix/bin/orbcat && -f $prefix/lib/liborbnet.so.$version.debug ]] ||
  { echo "the install left out orbcat or the debug file" >&2; exit 1; }
echo "== the installed orbcat starts from its fresh prefix, with no library path"
.ci/hardening.sh "$prefix/lib/liborbnet.so.$version" "$prefix/bin/orbcat"
env -u LD_LIBRARY_PATH "$prefix/bin/orbcat" -h | grep -q "^usage: orbcat" ||
  { echo "$prefix/bin/orbcat -h did not print the usage" >&2; exit 1; }
[[ $(env -u LD_LIBRARY_PATH "$prefix/bin/orbcat" --version) == "orbcat (orbnet) $version" ]] ||
  { echo "orbcat --version does not print $version" >&2; exit 1; }
env -u LD_LIBRARY_PATH ldd "$prefix/bin/orbcat" | grep -q "liborbnet.so.0 => $prefix/bin/../lib/liborbnet.so.0" ||
  { echo "$prefix/bin/orbcat does not load the library of its prefix" >&2; exit 1; }
echo "orbcat: starts from $prefix (run path \$ORIGIN/../lib), version $version"
.ci/doc_commands.sh README.md pkg-config
DOC_TIMEOUT=120 .ci/doc_commands.sh README.md orbcat | tee "$work/orbcat"
for expected in hello "hello back" ping pong 42; do
  grep -qx "$expected" "$work/orbcat" || { echo "orbcat examples: no line '$expected'" >&2; exit 1; }
done
.ci/doc_commands.sh tests/README.md one-suite >/dev/null
for language in python csharp pascal; do
  .ci/doc_commands.sh docs/hosts.md hosts-$language | tail -1
done
# The samples and the host tests leave nothing in the source tree.
left=$(git status --porcelain --ignored -- hosts)
[[ -z $left ]] || { echo "left behind under hosts/:" >&2; echo "$left" >&2; exit 1; }
.ci/doc_commands.sh docs/install.md install-usr-local
