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

# connect_retrying LISTENER_PID INPUT COMMAND...: runs the connecting side
# with INPUT as its standard input, and again only while its connect is
# refused and the listener is still running, that is still starting (a wine
# program may take seconds to): at most 40 tries, 0.5 s apart, each retry
# printed. Any other failure is the client's own and ends it at once.
connect_retrying() {
  local listener=$1 input=$2 i
  shift 2
  for i in $(seq 40); do
    if "$@" <"$input" 2>"$work/client_errors"; then
      cat "$work/client_errors" >&2
      return 0
    fi
    cat "$work/client_errors" >&2
    grep -q 'cannot connect to .* (refused or unreachable)' "$work/client_errors" || return 1
    kill -0 "$listener" 2>/dev/null || return 1
    echo "interop: try $i refused, the listener not up yet: trying again in 0.5 s"
    sleep 0.5
  done
  return 1
}

# pair LISTENER CONNECTOR: LISTENER listens, CONNECTOR connects.
pair() {
  local l=$1 c=$2 code got listener
  echo "== $l listens, $c connects"
  for code in 42 -7 2147483647; do
    next_port
    timeout 60 $l -l -w 30 -r 127.0.0.1 "$port" >"$work/code" &
    listener=$!
    connect_retrying "$listener" /dev/null timeout 30 $c -c "$code" 127.0.0.1 "$port" || fail "sending code $code"
    wait "$listener" || fail "receiving code $code"
    got=$(tr -d '\r\n' <"$work/code")
    [[ $got == "$code" ]] || fail "return code $code arrived as '$got'"
  done

  next_port
  timeout 60 $l -l -w 30 127.0.0.1 "$port" </dev/null >"$work/received" &
  listener=$!
  connect_retrying "$listener" "$work/buffer" timeout 60 $c -q 5 127.0.0.1 "$port" >/dev/null || fail "sending the buffer"
  wait "$listener" || fail "receiving the buffer"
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
