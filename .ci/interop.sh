#!/usr/bin/env bash
# Two builds of orbcat, each on its own library, talk over loopback in both
# directions: return codes, a whole buffer, a datagram with its sender. The
# wire bytes are the same on every target, so every pair must agree.
#
#   .ci/interop.sh "peer A command" "peer B command"
#   e.g. .ci/interop.sh build/examples/orbcat/orbcat "wine build-win64/bin/orbcat.exe"
#
# ORBNET_INTEROP_PORT sets the first port (default 20310). The default lies
# below Linux's ephemeral range (32768-60999), so no unrelated connection
# of the machine holds one of them by chance.
set -euo pipefail
a=$1
b=$2
# The ports the pairs use, one after another from this base (each is left
# in TIME_WAIT afterwards: another run needs another base).
port=${ORBNET_INTEROP_PORT:-20310}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c 200000 /dev/urandom >"$work/buffer"
failures=0

fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# next_port: the next port that no socket of this machine holds, in any
# state (TIME_WAIT included: the library binds without address reuse).
# Without ss, simply the next port.
next_port() {
  local i
  for i in $(seq 100); do
    port=$((port + 1))
    command -v ss >/dev/null || return 0
    [[ -z $(ss -Htuan "sport = :$port") ]] && return 0
  done
  echo "interop: no free port up to $port" >&2
  exit 1
}

# Runs the connecting side until the listener is up (a refused connect
# fails at once), at most 40 tries (a wine program may take seconds to start).
connect_retrying() {
  local i
  for i in $(seq 40); do
    if "$@"; then return 0; fi
    sleep 0.5
  done
  return 1
}

# pair LISTENER CONNECTOR: LISTENER listens, CONNECTOR connects.
pair() {
  local l=$1 c=$2 code got
  echo "== $l listens, $c connects"
  for code in 42 -7 2147483647; do
    next_port
    timeout 60 $l -l -w 30 -r 127.0.0.1 "$port" >"$work/code" &
    connect_retrying timeout 30 $c -c "$code" 127.0.0.1 "$port" </dev/null || fail "sending code $code"
    wait $! || fail "receiving code $code"
    got=$(tr -d '\r\n' <"$work/code")
    [[ $got == "$code" ]] || fail "return code $code arrived as '$got'"
  done

  next_port
  timeout 60 $l -l -w 30 127.0.0.1 "$port" </dev/null >"$work/received" &
  connect_retrying timeout 60 $c -q 5 127.0.0.1 "$port" <"$work/buffer" >/dev/null || fail "sending the buffer"
  wait $! || fail "receiving the buffer"
  cmp -s "$work/buffer" "$work/received" || fail "the buffer arrived changed ($(stat -c %s "$work/received") bytes)"

  next_port
  timeout 60 $l -u -l -w 30 127.0.0.1 "$port" >"$work/datagram" 2>"$work/sender" &
  sleep 2  # a datagram sent before the endpoint is bound is lost
  printf 'ping datagram' | timeout 30 $c -u 127.0.0.1 "$port" || fail "sending the datagram"
  wait $! || fail "receiving the datagram"
  [[ $(cat "$work/datagram") == "ping datagram" ]] || fail "the datagram arrived as '$(cat "$work/datagram")'"
  grep -q '127\.0\.0\.1' "$work/sender" || fail "the sender report: '$(cat "$work/sender")'"
}

pair "$a" "$b"
pair "$b" "$a"
if ((failures)); then
  echo "interop: $failures FAILED"
  exit 1
fi
echo "interop: all checks passed"
