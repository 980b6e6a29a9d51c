#!/bin/sh
# Installs what building orbnet needs on Debian or Ubuntu, when it is
# missing, and says what it installs (apt-get, through sudo when not root).
#
#   tools/setup.sh demo    CMake, make and the C and C++ compilers
#   tools/setup.sh tests   the same, GoogleTest, and what the rest of the
#                          suite drives: python3, socat and OpenBSD netcat
#                          (orbcat's peers), pkg-config (the consumer
#                          build), ip and nft (the network fault tests),
#                          mono and Free Pascal (the C# and Pascal hosts),
#                          scdoc and man (the manual pages and their check)
#
# Nothing is installed when everything is there. Not root and without
# sudo, or where sudo would need a password and there is no terminal to
# ask for it on (a script, CI), or on other systems, the script names what
# is missing (and the apt-get line to run as root) and stops.
set -eu

case "${1:-}" in
    demo) packages="cmake make gcc g++" ;;
    tests) packages="cmake make gcc g++ libgtest-dev python3 socat netcat-openbsd pkg-config iproute2 nftables mono-mcs mono-runtime fp-compiler scdoc man-db" ;;
    *) echo "usage: $0 demo|tests" >&2; exit 2 ;;
esac

installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

missing=""
if command -v dpkg-query >/dev/null 2>&1; then
    for p in $packages; do
        installed "$p" || missing="$missing $p"
    done
else
    # Not a Debian system: check the tools themselves.
    tools="cmake make cc c++"
    [ "$1" = tests ] && tools="$tools python3 socat nc pkg-config ip nft mcs mono fpc scdoc man"
    for tool in $tools; do
        command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
    done
    if [ "$1" = tests ] && [ ! -e /usr/include/gtest/gtest.h ] && [ ! -e /usr/local/include/gtest/gtest.h ]; then
        missing="$missing GoogleTest"
    fi
fi

if [ -z "$missing" ]; then
    echo "setup: everything needed is installed ($packages)"
else
    if ! command -v apt-get >/dev/null 2>&1; then
        echo "setup: missing:$missing; install them with your system's packages" >&2
        exit 1
    fi
    as_root() {
        echo "setup: missing:$missing; $1, run:" >&2
        echo "    apt-get update && apt-get install -y$missing" >&2
        exit 1
    }
    sudo=""
    if [ "$(id -u)" != 0 ]; then
        command -v sudo >/dev/null 2>&1 || as_root "as root"
        # sudo asks for a password on the terminal; without one it may
        # only go on if it needs none.
        if (: </dev/tty) 2>/dev/null; then
            sudo=sudo
        elif sudo -n true 2>/dev/null; then
            sudo="sudo -n"
        else
            as_root "sudo needs a password and there is no terminal to ask for it on; as root"
        fi
    fi
    echo "setup: installing$missing (apt-get)"
    $sudo apt-get update -q
    # shellcheck disable=SC2086  # one word per package
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends $missing
fi

# CMake 3.21 or later (Debian 12, Ubuntu 22.04 and newer have it).
version=$(cmake --version | sed -n '1s/[^0-9]*\([0-9][0-9]*\)\.\([0-9][0-9]*\).*/\1 \2/p')
set -- $version
if [ "${1:-0}" -lt 3 ] || { [ "${1:-0}" -eq 3 ] && [ "${2:-0}" -lt 21 ]; }; then
    echo "setup: CMake $1.$2 is too old, orbnet needs 3.21 or later" >&2
    exit 1
fi
