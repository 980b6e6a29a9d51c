"""One whole exchange through orbnet from Python, on loopback: a listener
and a client, the request sent with OrbNetSendBuffer, a return code
answered and read, a datagram received with its sender, every endpoint
released.

    python3 exchange.py [library path]     (default: the run-time name)

The listening and datagram records keep port 0 as given, so the sample
cannot learn a port the system chose: it takes fixed ports below the Linux
ephemeral range (32768 and up), from a random start, moving on while one
is taken.
"""
import ctypes
import random
import sys

import orbnet
from orbnet import OrbNetAddr, OrbNetEndpoint

LOOPBACK = b"127.0.0.1"
REQUEST = b"GET status of job 42"
ANSWER = 7
DATAGRAM = b"job 42 done"


def step(ok, what):
    print("%-52s %s" % (what, "ok" if ok else "FAILED"))
    if not ok:
        raise SystemExit(1)


def absent(handle):
    return handle in (orbnet.ORBNET_FAILED, orbnet.ORBNET_TIMED_OUT, orbnet.ORBNET_INVALID)


def address(lib, host, port):
    record = OrbNetAddr()
    if lib.FillAddr(ctypes.byref(record), host, port) != 0:
        step(False, "fill the address %s:%d" % (host.decode(), port))
    return record


def open_on_free_port(lib, opener):
    """(handle, port) from opener on the first port that is free, of 64."""
    first = random.randrange(20000, 32000)
    for i in range(64):
        port = 20000 + (first - 20000 + i) % 12000
        handle = opener(address(lib, LOOPBACK, port))
        if not absent(handle):
            return handle, port
    return orbnet.ORBNET_FAILED, 0


def stream_exchange(lib, opened):
    server, port = open_on_free_port(lib, lib.OrbNetServerStart)
    opened.append((lib.OrbNetServerStop, server))
    step(not absent(server), "server listens on 127.0.0.1:%d" % port)

    client = lib.OrbNetConnect(address(lib, LOOPBACK, port), 5)
    opened.append((lib.OrbNetCloseConnection, client))
    step(not absent(client), "client connects within 5 seconds")
    record = OrbNetEndpoint.from_address(client)
    step(record.address.family == 2 and bytes(record.address)[2:4] == port.to_bytes(2, "big")
         and record.socket != orbnet.ORBNET_NO_SOCKET, "client's record holds the port and a socket")

    accepted = lib.OrbNetServerWaitForConnection(server, 5)
    opened.append((lib.OrbNetCloseConnection, accepted))
    step(not absent(accepted), "server accepts the connection")
    peer = ctypes.create_string_buffer(16)
    step(lib.OrbNetGetConnectedHostName(accepted, peer) == 1 and peer.value == LOOPBACK,
         "the peer is %s" % peer.value.decode())

    step(lib.OrbNetSendBuffer(client, REQUEST, len(REQUEST), 5) == len(REQUEST),
         "client sends its request (%d bytes)" % len(REQUEST))
    received = ctypes.create_string_buffer(len(REQUEST))
    step(lib.OrbNetRecvBuffer(accepted, received, len(REQUEST), 5) == len(REQUEST)
         and received.raw == REQUEST, "server reads the whole request")
    step(lib.OrbNetSendRetCode(accepted, ANSWER) == 40, "server answers with return code %d" % ANSWER)
    code = lib.OrbNetRecvRetCode(client)
    step(code == ANSWER, "client reads the return code: %d" % code)


def datagram_exchange(lib, opened):
    receiver, port = open_on_free_port(lib, lib.OrbNetServerDgStart)
    opened.append((lib.OrbNetServerDgStop, receiver))
    step(not absent(receiver), "datagram endpoint on 127.0.0.1:%d" % port)
    step(lib.OrbNetDgSend(address(lib, LOOPBACK, port), DATAGRAM, len(DATAGRAM)) == len(DATAGRAM),
         "a datagram is sent to it (%d bytes)" % len(DATAGRAM))
    received = ctypes.create_string_buffer(64)
    sender = OrbNetAddr()
    length = lib.OrbNetDgRecv(receiver, received, len(received), ctypes.byref(sender), 5)
    step(length == len(DATAGRAM) and received.raw[:length] == DATAGRAM, "it is received within 5 seconds")
    step(sender.host == LOOPBACK and 0 < sender.port < 65536,
         "its sender is %s:%d" % (sender.host.decode(), sender.port))


def load():
    """The library, or one line that says which file was looked for and how
    to point at it."""
    path = sys.argv[1] if len(sys.argv) > 1 else None
    try:
        return orbnet.load(path)
    except OSError as error:
        where = ("pass its path as the argument" if path else
                 "pass its path as the argument or put its directory in "
                 + ("PATH" if sys.platform == "win32" else "LD_LIBRARY_PATH"))
        # The system's words name the file it looked for.
        raise SystemExit("%s: %s; %s" % (sys.argv[0], error, where))


def main():
    lib = load()
    step(lib.OrbNetInit() == 1, "start the socket layer")
    opened = []
    try:
        stream_exchange(lib, opened)
        datagram_exchange(lib, opened)
    finally:
        # The release operations ignore absent handles.
        for release, handle in reversed(opened):
            release(handle)
        print("every endpoint released")
        step(lib.OrbNetDone() == 0, "stop the socket layer")
    print("exchange complete")


if __name__ == "__main__":
    main()
