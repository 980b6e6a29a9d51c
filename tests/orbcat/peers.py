#!/usr/bin/env python3
"""Runs orbcat against peers that were not written with it, on loopback:
a Python socket peer, socat and OpenBSD netcat. One scenario per run:

    peers.py --orbcat PATH [--emulator WORD]... SCENARIO
    peers.py --list

--emulator: a word of the command that runs orbcat in a cross build
(the emulator and its options), in order, before orbcat's path.

Exit status: 0 passed, 1 failed, 77 skipped (a tool the scenario needs is
missing). Every wait, for a process, a socket or a port, is bounded.
"""
import argparse
import os
import random
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
LIMIT = 20.0  # seconds, for every wait
HOST = "127.0.0.1"


class Failed(Exception):
    pass


class Skipped(Exception):
    pass


def expect(condition, what):
    if not condition:
        raise Failed(what)


def data(size, seed):
    return random.Random(seed).randbytes(size)


# Stream payloads larger than the 32 KiB socket buffers orbnet sets, so
# both directions move in many pieces at once.
TO_PEER = data(100_000, 1)    # orbcat's standard input
FROM_PEER = data(70_000, 2)   # what the peer sends
DATAGRAM = data(1200, 3)


def retcode_message(code, block_id=1):
    """The 44-byte return-code message: length 40, then the 40-byte block."""
    return struct.pack("<IIIIIIIiIII", 40, block_id, 0, 40, 2, 1, 4, code, 0, 4, 0)


# ---- Tools -------------------------------------------------------------------

def need(tool):
    path = shutil.which(tool)
    if not path:
        raise Skipped(f"{tool} is not installed (apt-get install -y socat netcat-openbsd)")
    return path


def need_openbsd_nc():
    path = need("nc")
    usage = subprocess.run([path, "-h"], capture_output=True, timeout=LIMIT)
    if b"-N" not in usage.stdout + usage.stderr:
        raise Skipped("nc is not OpenBSD netcat (apt-get install -y netcat-openbsd)")
    return path


# ---- Processes ---------------------------------------------------------------

class Process:
    """A program run with standard input from bytes and its output in files."""

    running = []

    def __init__(self, work, name, argv, stdin=b""):
        self.name = name
        paths = [os.path.join(work, f"{name}.{part}") for part in ("in", "out", "err")]
        with open(paths[0], "wb") as f:
            f.write(stdin)
        self.out_path, self.err_path = paths[1], paths[2]
        with open(paths[0], "rb") as i, open(paths[1], "wb") as o, open(paths[2], "wb") as e:
            self.popen = subprocess.Popen([str(a) for a in argv], stdin=i, stdout=o, stderr=e)
        Process.running.append(self)

    def err(self):
        with open(self.err_path, "rb") as f:
            return f.read().decode(errors="replace")

    def finish(self):
        """Waits for the end: (exit status, standard output, standard error)."""
        try:
            status = self.popen.wait(timeout=LIMIT)
        except subprocess.TimeoutExpired:
            self.stop()
            raise Failed(f"{self.name} did not end within {LIMIT} s; stderr: {self.err()!r}")
        with open(self.out_path, "rb") as f:
            return status, f.read(), self.err()

    def stop(self):
        if self.popen.poll() is None:
            self.popen.kill()
            self.popen.wait(timeout=LIMIT)

    @classmethod
    def stop_all(cls):
        for process in cls.running:
            process.stop()


def check_orbcat(process, expected_out):
    status, out, err = process.finish()
    expect(status == 0, f"orbcat exited with {status}: {err!r}")
    expect(out == expected_out, f"orbcat wrote {len(out)} bytes, not the {len(expected_out)} expected")
    return err


def check_failure(process, message):
    """orbcat failed with status 1 and exactly one line that says message."""
    status, _, err = process.finish()
    expect(status == 1, f"orbcat exited with {status}, not 1: {err!r}")
    expect(err.startswith("orbcat: ") and err.count("\n") == 1 and err.endswith("\n"),
           f"not a one-line message: {err!r}")
    expect(message in err, f"the message {err!r} does not say {message!r}")


# ---- Ports and sockets -------------------------------------------------------

def free_port(kind=socket.SOCK_STREAM):
    """A port that is free now, below Linux's ephemeral range (32768 on): a
    port the system hands out itself could be taken as the local end of
    another connection before orbcat binds it."""
    for _ in range(64):
        port = random.randrange(20000, 32000)
        with socket.socket(socket.AF_INET, kind) as s:
            try:
                s.bind((HOST, port))
            except OSError:
                continue
            return port
    raise Failed("no free port found below the ephemeral range")


def wait_bound(port, protocol, process):
    """Waits until a socket listens (tcp) or is bound (udp) on HOST:port,
    as the kernel's table shows, failing early when process has ended."""
    state = "0A" if protocol == "tcp" else "07"  # LISTEN, or a bound UDP socket
    local = f"0100007F:{port:04X}"
    deadline = time.monotonic() + LIMIT
    while time.monotonic() < deadline:
        with open(f"/proc/net/{protocol}") as table:
            for line in table.readlines()[1:]:
                fields = line.split()
                if fields[1] == local and fields[3] == state:
                    return
        if process.popen.poll() is not None:
            raise Failed(f"{process.name} ended before binding port {port}: {process.err()!r}")
        time.sleep(0.02)
    raise Failed(f"{process.name} did not bind port {port} within {LIMIT} s")


def python_listener():
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind((HOST, 0))
    server.listen(1)
    server.settimeout(LIMIT)
    return server, server.getsockname()[1]


def accept(server, process):
    """The connection of process, failing early when it has ended."""
    server.settimeout(0.1)
    deadline = time.monotonic() + LIMIT
    while time.monotonic() < deadline:
        try:
            connection, _ = server.accept()
            connection.settimeout(LIMIT)
            return connection
        except socket.timeout:
            if process.popen.poll() is not None:
                raise Failed(f"{process.name} ended without connecting: {process.err()!r}")
    raise Failed(f"{process.name} did not connect within {LIMIT} s: {process.err()!r}")


def python_connect(port, process):
    wait_bound(port, "tcp", process)
    return socket.create_connection((HOST, port), timeout=LIMIT)


def receive_until_end(connection):
    chunks = []
    while True:
        chunk = connection.recv(65536)
        if not chunk:
            return b"".join(chunks)
        chunks.append(chunk)


def peer_exchange(connection, payload):
    """Sends payload, closes the sending side, and reads until orbcat closes."""
    with connection:
        connection.sendall(payload)
        connection.shutdown(socket.SHUT_WR)
        return receive_until_end(connection)


def python_udp():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((HOST, 0))
    s.settimeout(LIMIT)
    return s, s.getsockname()[1]


# ---- Python peer -------------------------------------------------------------

def python_stream_connect(orbcat, work):
    server, port = python_listener()
    with server:
        process = Process(work, "orbcat", [*orbcat, HOST, port], TO_PEER)
        received = peer_exchange(accept(server, process), FROM_PEER)
    check_orbcat(process, FROM_PEER)
    expect(received == TO_PEER, f"the peer received {len(received)} bytes, not {len(TO_PEER)}")


def python_stream_listen(orbcat, work):
    port = free_port()
    process = Process(work, "orbcat", [*orbcat, "-l", "-v", HOST, port], TO_PEER)
    connection = python_connect(port, process)
    peer_port = connection.getsockname()[1]
    received = peer_exchange(connection, FROM_PEER)
    err = check_orbcat(process, FROM_PEER)
    expect(received == TO_PEER, f"the peer received {len(received)} bytes, not {len(TO_PEER)}")
    expect(f"connection from {HOST} port {peer_port}" in err, f"no report of the connection: {err!r}")


def python_quit_after_input(orbcat, work):
    """A peer that never closes: -q ends orbcat after the end of its input."""
    server, port = python_listener()
    with server:
        process = Process(work, "orbcat", [*orbcat, "-q", "1", HOST, port], TO_PEER)
        with accept(server, process) as connection:
            connection.sendall(b"hello, and no end")
            received = receive_until_end(connection)
    check_orbcat(process, b"hello, and no end")
    expect(received == TO_PEER, f"the peer received {len(received)} bytes, not {len(TO_PEER)}")


def python_peer_leaves(orbcat, work):
    """A peer that closes at once: more input than can be sent is a failure."""
    server, port = python_listener()
    with server:
        process = Process(work, "orbcat", [*orbcat, HOST, port], data(4_000_000, 4))
        accept(server, process).close()
    check_failure(process, "before all input was sent")


def python_dgram_send(orbcat, work):
    receiver, port = python_udp()
    with receiver:
        # Empty, ordinary and the largest IPv4 datagram.
        for size in (0, len(DATAGRAM), 65507):
            payload = data(size, size)
            check_orbcat(Process(work, f"orbcat-{size}", [*orbcat, "-u", HOST, port], payload), b"")
            got, sender = receiver.recvfrom(65536)
            expect(got == payload, f"received {len(got)} bytes, not the {size} sent")
            expect(sender[0] == HOST, f"the datagram came from {sender}")
        # One byte too many for a datagram: refused, nothing sent.
        check_failure(Process(work, "orbcat-too-long", [*orbcat, "-u", HOST, port], data(65508, 5)),
                      "longer than one datagram")
        receiver.setblocking(False)
        try:
            got = receiver.recv(65536)
            raise Failed(f"a datagram of {len(got)} bytes arrived from the refused input")
        except BlockingIOError:
            pass


def python_dgram_recv(orbcat, work):
    port = free_port(socket.SOCK_DGRAM)
    process = Process(work, "orbcat", [*orbcat, "-u", "-l", "-w", "10", HOST, port])
    wait_bound(port, "udp", process)
    sender, sender_port = python_udp()
    with sender:
        sender.sendto(DATAGRAM, (HOST, port))
    err = check_orbcat(process, DATAGRAM)
    report = f"orbcat: {len(DATAGRAM)} bytes from {HOST} port {sender_port}\n"
    expect(err == report, f"the sender report is {err!r}, not {report!r}")


RETURN_CODES = (0, 7, 255, 256, -129, 2**31 - 1, -2**31)


def python_retcode_send(orbcat, work):
    server, port = python_listener()
    with server:
        for code in RETURN_CODES:
            process = Process(work, f"orbcat{code}", [*orbcat, "-c", code, HOST, port])
            with accept(server, process) as connection:
                received = receive_until_end(connection)
            check_orbcat(process, b"")
            expect(received == retcode_message(code),
                   f"code {code}: received {received.hex()}, not {retcode_message(code).hex()}")


def python_retcode_read(orbcat, work):
    def read_code(name, pieces):
        port = free_port()
        process = Process(work, name, [*orbcat, "-l", "-r", HOST, port])
        with python_connect(port, process) as connection:
            for piece in pieces:
                connection.sendall(piece)
                time.sleep(0.02)  # separate arrivals, so orbcat reads in pieces
            receive_until_end(connection)
        return process

    for code in RETURN_CODES:
        check_orbcat(read_code(f"orbcat{code}", [retcode_message(code)]), f"{code}\n".encode())
    # The length field and the block split across arrivals.
    message = retcode_message(-5)
    check_orbcat(read_code("orbcat-pieces", [message[:2], message[2:9], message[9:]]), b"-5\n")

    # Messages orbcat must refuse: another block id, a length above the
    # bound (refused before any block bytes arrive), a block too short.
    check_failure(read_code("orbcat-id2", [retcode_message(7, block_id=2)]), "no valid return code")
    check_failure(read_code("orbcat-huge", [struct.pack("<I", 70000)]), "no valid return code")
    check_failure(read_code("orbcat-short", [struct.pack("<I", 20) + retcode_message(7)[4:24]]),
                  "no valid return code")


# ---- Usage and failures ------------------------------------------------------

def run(orbcat, work, name, args):
    return Process(work, name, [*orbcat, *args]).finish()


def usage(orbcat, work):
    for flag in ("-h", "--help"):
        status, out, err = run(orbcat, work, "help", [flag])
        expect(status == 0 and out.startswith(b"usage: orbcat") and not err, f"{flag}: {status} {err!r}")
    # The version the header states, which the library's build carries too.
    header = open(os.path.join(os.path.dirname(__file__), "..", "..", "include", "orbnet.h")).read()
    version = re.search(r'#define ORBNET_VERSION_STRING "([^"]+)"', header).group(1)
    status, out, err = run(orbcat, work, "version", ["--version"])
    expect(status == 0 and out == f"orbcat (orbnet) {version}\n".encode() and not err,
           f"--version: {status} {out!r} {err!r}")
    status, _, err = run(orbcat, work, "bare", [])
    expect(status == 2 and err.startswith("usage: orbcat"), f"no arguments: {status} {err!r}")
    for args, says in (
            (["-x", HOST, "7"], "unknown option -x"),
            ([HOST], "expected host and port"),
            (["-l"], "expected [address] port"),
            ([HOST, "0"], "port must be from 1 to 65535"),
            ([HOST, "65536"], "port must be from 1 to 65535"),
            ([HOST, "http"], "port must be from 1 to 65535"),
            (["-w", "soon", HOST, "7"], "seconds must be a whole number"),
            (["--verbose", HOST, "7"], "unknown option --verbose"),
            (["-w"], "a value is missing after -w"),
            (["-c", "4294967296", HOST, "7"], "32-bit integer"),
            (["-c", "1", "-r", HOST, "7"], "-c and -r exclude each other"),
            (["-u", "-c", "1", HOST, "7"], "need a stream connection"),
            (["-u", "-q", "1", HOST, "7"], "-q only applies"),
            (["-u", "-w", "1", HOST, "7"], "-w does not apply")):
        status, out, err = run(orbcat, work, "bad", args)
        expect(status == 2 and not out, f"{args}: exit {status}, not 2")
        expect(err.startswith("orbcat: ") and says in err.splitlines()[0] and "orbcat -h" in err,
               f"{args}: {err!r} does not say {says!r}")


def failures(orbcat, work):
    closed = free_port()
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as taken:
        taken.bind((HOST, 0))
        taken.listen(1)
        taken_port = taken.getsockname()[1]
        for name, args, says in (
                ("refused", [HOST, closed], "cannot connect to 127.0.0.1 port"),
                ("bad-address", ["999.1.1.1", "7"], "invalid address: 999.1.1.1"),
                ("too-long", ["h" * 1024, "7"], "host name too long"),
                ("taken", ["-l", HOST, taken_port], "cannot listen on 127.0.0.1 port"),
                ("no-connection", ["-l", "-w", "0", HOST, free_port()], "no connection on port"),
                ("no-datagram", ["-u", "-l", "-w", "0", HOST, free_port(socket.SOCK_DGRAM)],
                 "no datagram on port")):
            check_failure(Process(work, name, [*orbcat, *args]), says)
    # A peer that closes without sending a return code.
    server, port = python_listener()
    with server:
        process = Process(work, "no-code", [*orbcat, "-r", HOST, port])
        accept(server, process).close()
        check_failure(process, "no valid return code")


# ---- socat -------------------------------------------------------------------

def socat_stream_connect(orbcat, work):
    socat = need("socat")
    port = free_port()
    peer = Process(work, "socat", [socat, "-t", "10", f"TCP-LISTEN:{port},bind={HOST},reuseaddr", "STDIO"],
                   FROM_PEER)
    wait_bound(port, "tcp", peer)
    check_orbcat(Process(work, "orbcat", [*orbcat, HOST, port], TO_PEER), FROM_PEER)
    status, out, err = peer.finish()
    expect(status == 0 and out == TO_PEER, f"socat exited with {status} after {len(out)} bytes: {err!r}")


def socat_stream_listen(orbcat, work):
    socat = need("socat")
    port = free_port()
    process = Process(work, "orbcat", [*orbcat, "-l", HOST, port], TO_PEER)
    wait_bound(port, "tcp", process)
    peer = Process(work, "socat", [socat, "-t", "10", "STDIO", f"TCP:{HOST}:{port}"], FROM_PEER)
    check_orbcat(process, FROM_PEER)
    status, out, err = peer.finish()
    expect(status == 0 and out == TO_PEER, f"socat exited with {status} after {len(out)} bytes: {err!r}")


def socat_dgram_send(orbcat, work):
    socat = need("socat")
    port = free_port(socket.SOCK_DGRAM)
    peer = Process(work, "socat", [socat, "-u", f"UDP-RECVFROM:{port},bind={HOST}", "STDOUT"])
    wait_bound(port, "udp", peer)
    check_orbcat(Process(work, "orbcat", [*orbcat, "-u", HOST, port], DATAGRAM), b"")
    status, out, err = peer.finish()
    expect(status == 0 and out == DATAGRAM, f"socat exited with {status} after {len(out)} bytes: {err!r}")


def socat_dgram_recv(orbcat, work):
    socat = need("socat")
    port = free_port(socket.SOCK_DGRAM)
    source = free_port(socket.SOCK_DGRAM)
    process = Process(work, "orbcat", [*orbcat, "-u", "-l", "-w", "10", HOST, port])
    wait_bound(port, "udp", process)
    peer = Process(work, "socat", [socat, "-u", "STDIN", f"UDP-SENDTO:{HOST}:{port},sourceport={source}"],
                   DATAGRAM)
    err = check_orbcat(process, DATAGRAM)
    expect(err == f"orbcat: {len(DATAGRAM)} bytes from {HOST} port {source}\n", f"sender report {err!r}")
    expect(peer.finish()[0] == 0, "socat failed")


def socat_retcode(orbcat, work):
    socat = need("socat")
    # socat hands orbcat the message bytes; orbcat reads the code.
    port = free_port()
    process = Process(work, "orbcat-read", [*orbcat, "-l", "-r", HOST, port])
    wait_bound(port, "tcp", process)
    peer = Process(work, "socat-send", [socat, "-u", "STDIN", f"TCP:{HOST}:{port}"], retcode_message(-129))
    check_orbcat(process, b"-129\n")
    expect(peer.finish()[0] == 0, "socat failed")
    # orbcat sends a code; socat writes down the bytes that arrived.
    port = free_port()
    peer = Process(work, "socat-receive", [socat, "-u", f"TCP-LISTEN:{port},bind={HOST},reuseaddr", "STDOUT"])
    wait_bound(port, "tcp", peer)
    check_orbcat(Process(work, "orbcat-send", [*orbcat, "-c", 1234567, HOST, port]), b"")
    status, out, _ = peer.finish()
    expect(status == 0 and out == retcode_message(1234567), f"socat received {out.hex()}")


# ---- OpenBSD netcat ----------------------------------------------------------

def nc_stream_connect(orbcat, work):
    nc = need_openbsd_nc()
    port = free_port()
    # -N: shut the sending side down after the end of the input.
    peer = Process(work, "nc", [nc, "-N", "-l", HOST, port], FROM_PEER)
    wait_bound(port, "tcp", peer)
    check_orbcat(Process(work, "orbcat", [*orbcat, HOST, port], TO_PEER), FROM_PEER)
    status, out, err = peer.finish()
    expect(status == 0 and out == TO_PEER, f"nc exited with {status} after {len(out)} bytes: {err!r}")


def nc_stream_listen(orbcat, work):
    nc = need_openbsd_nc()
    port = free_port()
    process = Process(work, "orbcat", [*orbcat, "-l", HOST, port], TO_PEER)
    wait_bound(port, "tcp", process)
    peer = Process(work, "nc", [nc, "-N", HOST, port], FROM_PEER)
    check_orbcat(process, FROM_PEER)
    status, out, err = peer.finish()
    expect(status == 0 and out == TO_PEER, f"nc exited with {status} after {len(out)} bytes: {err!r}")


def nc_dgram_send(orbcat, work):
    nc = need_openbsd_nc()
    port = free_port(socket.SOCK_DGRAM)
    # -W 1: end after one datagram.
    peer = Process(work, "nc", [nc, "-u", "-l", "-W", "1", HOST, port])
    wait_bound(port, "udp", peer)
    check_orbcat(Process(work, "orbcat", [*orbcat, "-u", HOST, port], DATAGRAM), b"")
    status, out, err = peer.finish()
    expect(status == 0 and out == DATAGRAM, f"nc exited with {status} after {len(out)} bytes: {err!r}")


def nc_dgram_recv(orbcat, work):
    nc = need_openbsd_nc()
    port = free_port(socket.SOCK_DGRAM)
    source = free_port(socket.SOCK_DGRAM)
    process = Process(work, "orbcat", [*orbcat, "-u", "-l", "-w", "10", HOST, port])
    wait_bound(port, "udp", process)
    # -q 0: end right after the input has been sent.
    peer = Process(work, "nc", [nc, "-u", "-q", "0", "-p", source, HOST, port], DATAGRAM)
    err = check_orbcat(process, DATAGRAM)
    expect(err == f"orbcat: {len(DATAGRAM)} bytes from {HOST} port {source}\n", f"sender report {err!r}")
    expect(peer.finish()[0] == 0, "nc failed")


SCENARIOS = {f.__name__: f for f in (
    python_stream_connect, python_stream_listen, python_quit_after_input, python_peer_leaves,
    python_dgram_send, python_dgram_recv, python_retcode_send, python_retcode_read, usage, failures,
    socat_stream_connect, socat_stream_listen, socat_dgram_send, socat_dgram_recv, socat_retcode,
    nc_stream_connect, nc_stream_listen, nc_dgram_send, nc_dgram_recv)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--list", action="store_true", help="print the scenarios' names")
    parser.add_argument("--orbcat")
    parser.add_argument("--emulator", action="append", default=[])
    parser.add_argument("scenario", nargs="?", choices=list(SCENARIOS))
    args = parser.parse_args()
    if args.list:
        print(";".join(SCENARIOS))
        return 0
    if not args.orbcat or not args.scenario:
        parser.error("--orbcat and a scenario are needed")
    try:
        with tempfile.TemporaryDirectory(prefix="orbcat-") as work:
            try:
                SCENARIOS[args.scenario]([*args.emulator, os.path.abspath(args.orbcat)], work)
            finally:
                Process.stop_all()
    except Skipped as why:
        print(f"SKIPPED: {why}")
        return SKIPPED
    except (Failed, OSError) as why:
        print(f"FAILED: {args.scenario}: {why}")
        return 1
    print(f"passed: {args.scenario}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
