"""What the Python declarations refuse and what the helpers give, against
the library on loopback: a buffer the library would write into must be
writable (bytes and str are refused, and nothing is written or taken from
the connection), data must be bytes-like (a str is refused, nothing is
sent), a host that does not fit the record is refused, and the helpers
return bytes and str and raise TimeoutError, OSError and ValueError as
orbnet.Library says. Exits with 1 when a check fails.

    python3 -B checks.py [library path]
"""
import ctypes
import sys

import orbnet
from exchange import address, absent, open_on_free_port, LOOPBACK

failures = []


def check(ok, what):
    print("%-64s %s" % (what, "ok" if ok else "FAILED"))
    if not ok:
        failures.append(what)


def refused(call, parameter):
    """True when call raises ctypes' argument error naming parameter."""
    try:
        call()
    except ctypes.ArgumentError as error:
        return "TypeError" in str(error) and (parameter + ":") in str(error)
    return False


def raises(kind, call):
    try:
        call()
    except kind:
        return True
    except Exception:
        return False
    return False


def connected_pair(lib, opened):
    server, port = open_on_free_port(lib, lib.OrbNetServerStart)
    opened.append((lib.OrbNetServerStop, server))
    client = lib.OrbNetConnect(address(lib, LOOPBACK, port), 5)
    opened.append((lib.OrbNetCloseConnection, client))
    accepted = lib.OrbNetServerWaitForConnection(server, 5) if not absent(client) else orbnet.ORBNET_FAILED
    opened.append((lib.OrbNetCloseConnection, accepted))
    if absent(server) or absent(client) or absent(accepted):
        raise SystemExit("no connection on loopback")
    return client, accepted


def out_buffers(net, client, accepted, receiver):
    lib = net.lib
    # Immutable and text buffers, with data waiting: refused before the
    # call, so the literal keeps its bytes and the data stays in the stream.
    literal = b"...."
    check(lib.OrbNetSendBuffer(client, b"WXYZUV", 6, 5) == 6, "six bytes wait on the connection")
    calls = (
        ("OrbNetRecv", lambda b: lib.OrbNetRecv(accepted, b, 4, 5), "buffer"),
        ("OrbNetRecvBuffer", lambda b: lib.OrbNetRecvBuffer(accepted, b, 4, 5), "buffer"),
        ("OrbNetDgRecv", lambda b: lib.OrbNetDgRecv(receiver, b, 4, None, 0), "buffer"),
        ("OrbNetGetConnectedHostName", lambda b: lib.OrbNetGetConnectedHostName(accepted, b), "out"),
        ("OrbNetGetFullHostName", lambda b: lib.OrbNetGetFullHostName(LOOPBACK, b), "out"),
    )
    for name, call, parameter in calls:
        for kind, value in (("bytes", literal), ("str", "...."), ("read-only memoryview", memoryview(literal)),
                            ("c_char_p", ctypes.c_char_p(literal))):
            check(refused(lambda: call(value), parameter), "%s refuses %s for %s" % (name, kind, parameter))
    check(literal == bytes([46] * 4), "the literal kept its bytes")  # b"....", built otherwise
    for kind, buffer, expected in (("bytearray", bytearray(2), b"WX"),
                                   ("memoryview", memoryview(bytearray(2)), b"YZ"),
                                   ("create_string_buffer", ctypes.create_string_buffer(2), b"UV")):
        got = lib.OrbNetRecvBuffer(accepted, buffer, 2, 5)
        check(got == 2 and bytes(buffer)[:2] == expected, "OrbNetRecvBuffer writes into a %s" % kind)


def data_buffers(net, client, accepted, receiver_port):
    lib = net.lib
    for name, call in (("OrbNetSend", lambda d: lib.OrbNetSend(client, d, 2, 5)),
                       ("OrbNetSendBuffer", lambda d: lib.OrbNetSendBuffer(client, d, 2, 5)),
                       ("OrbNetDgSend", lambda d: lib.OrbNetDgSend(address(lib, LOOPBACK, receiver_port), d, 2))):
        check(refused(lambda: call("hi"), "data"), "%s refuses str for data" % name)
        check(refused(lambda: call(2), "data"), "%s refuses an int for data" % name)
    for kind, data in (("bytes", b"ab"), ("bytearray", bytearray(b"cd")), ("memoryview of bytes", memoryview(b"ef"))):
        check(lib.OrbNetSendBuffer(client, data, 2, 5) == 2, "OrbNetSendBuffer sends %s" % kind)
    # Nothing of the refused sends reached the peer: the stream holds the
    # accepted ones alone.
    got = net.recv_buffer(accepted, 6, 5)
    check(got == b"abcdef", "the peer received the accepted data alone: %r" % got)


def helpers(net, client, accepted, receiver, receiver_port):
    lib = net.lib
    check(lib.OrbNetSendBuffer(client, b"hello", 5, 5) == 5, "five bytes sent")
    check(net.recv(accepted, 3, 5) == b"hel", "recv gives bytes")
    check(net.recv_buffer(accepted, 2, 5) == b"lo", "recv_buffer gives exactly size bytes")
    check(raises(TimeoutError, lambda: net.recv(accepted, 4, 1)), "recv raises TimeoutError when none came in time")
    check(raises(OSError, lambda: net.recv(orbnet.ORBNET_INVALID, 4, 1))
          and not raises(TimeoutError, lambda: net.recv(orbnet.ORBNET_INVALID, 4, 1)),
          "recv raises OSError for an absent handle")
    check(lib.OrbNetDgSend(address(lib, LOOPBACK, receiver_port), b"ping", 4) == 4, "a datagram sent")
    data, sender = net.dg_recv(receiver, 16, 5)
    check(data == b"ping" and sender[0] == "127.0.0.1" and 0 < sender[1] < 65536,
          "dg_recv gives the bytes and the sender (%s, %d)" % sender)
    check(raises(TimeoutError, lambda: net.dg_recv(receiver, 16, 0)), "dg_recv raises TimeoutError when none waits")
    check(net.connected_host_name(accepted) == "127.0.0.1", "connected_host_name gives str")
    check(raises(ValueError, lambda: net.connected_host_name(orbnet.ORBNET_INVALID)),
          "connected_host_name raises ValueError for an absent handle")
    name = net.full_host_name("127.0.0.1")
    check(isinstance(name, str) and name != "", "full_host_name gives str: %s" % name)
    check(net.full_host_name(b"127.0.0.1") == name, "full_host_name takes bytes alike")
    for kind, host in (("an empty host", ""), ("a host of 1025 bytes", "a" * 1025)):
        check(raises(ValueError, lambda: net.full_host_name(host)), "full_host_name raises ValueError for " + kind)
    text = net.ip2name("127.0.0.1")
    check(isinstance(text, str) and text != "", "ip2name gives str: %s" % text)
    ip = ctypes.c_uint32()
    check(lib.OrbNetGetConnectedHostIP(accepted, ctypes.byref(ip)) == 1 and net.ip2name(ip.value) == text,
          "ip2name takes the address as OrbNetGetConnectedHostIP stores it")
    lib.OrbNetCloseConnection(client)
    check(raises(OSError, lambda: net.recv(accepted, 4, 5)), "recv raises OSError after the peer closed")


def overlong_host(lib):
    record = orbnet.OrbNetAddr()
    check(raises(ValueError, lambda: setattr(record, "host", b"a" * 1025)), "the record refuses a host of 1025 bytes")
    check(lib.FillAddr(ctypes.byref(record), b"a" * 1024, 1) == 1, "FillAddr refuses a host of 1024 characters")
    record.host = b"a" * 1024      # fits the field, no NUL left
    check(lib.OrbNetConnect(record, 1) is orbnet.ORBNET_FAILED, "OrbNetConnect refuses a host without its NUL")


def main():
    net = orbnet.Library(sys.argv[1] if len(sys.argv) > 1 else None)
    lib = net.lib
    if lib.OrbNetInit() != 1:
        raise SystemExit("OrbNetInit failed")
    opened = []
    try:
        client, accepted = connected_pair(lib, opened)
        receiver, receiver_port = open_on_free_port(lib, lib.OrbNetServerDgStart)
        opened.append((lib.OrbNetServerDgStop, receiver))
        out_buffers(net, client, accepted, receiver)
        data_buffers(net, client, accepted, receiver_port)
        helpers(net, client, accepted, receiver, receiver_port)
        opened = [(release, handle) for release, handle in opened if handle != client]
        overlong_host(lib)
    finally:
        for release, handle in reversed(opened):
            release(handle)
        lib.OrbNetDone()
    if failures:
        print("%d checks failed" % len(failures))
        raise SystemExit(1)
    print("every check passed")


if __name__ == "__main__":
    main()
