"""What the Python declarations refuse and what they and the object layer
give, against the library on loopback. Exits with 1 when a check fails.

- A buffer the library would write into must be writable, data must be
  bytes-like; a size larger than the object passed beside it (one past,
  for every buffer-taking export and every kind of object) is refused
  before the call, and the socket is untouched: the peer receives nothing,
  the data waiting stays, the bytes after the object keep their values.
  None, a size of 0 and a negative size reach the library and get its own
  result; unsized pointers pass. The name helpers' out-buffers too short
  for what the library may write are refused.
- What load() returns and Library hold only the library's names.
- The helpers' results and exceptions; the object layer's exchange.
- A property run: random sizes and kinds of object against every
  buffer-taking export, never more bytes on the wire or in the object
  than the object holds.

    python3 -B checks.py [library path]
"""
import contextlib
import ctypes
import inspect
import io
import os
import random
import re
import sys

import orbnet
from exchange import address, absent, open_on_free_port, LOOPBACK

failures = []
# The library of the run, for the object layer too (None: load() finds it).
PATH = sys.argv[1] if len(sys.argv) > 1 else None


def check(ok, what):
    print("%-72s %s" % (what, "ok" if ok else "FAILED"))
    if not ok:
        failures.append(what)


def refused(call, kind, function, parameter):
    """True when call raises kind naming the function and the parameter."""
    try:
        call()
    except kind as error:
        return isinstance(error, ctypes.ArgumentError) and str(error).startswith(function + " argument") \
            and ("(%s):" % parameter) in str(error)
    return False


def raises(kind, call, text=""):
    try:
        call()
    except kind as error:
        return text in str(error)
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


class Wire:
    """The endpoints of one run: a connection (client -> accepted) and a
    datagram receiver, with what tells whether anything reached them."""

    def __init__(self, net, client, accepted, receiver, receiver_port):
        self.net, self.lib = net, net.lib
        self.client, self.accepted, self.receiver = client, accepted, receiver
        self.target = address(self.lib, LOOPBACK, receiver_port)

    def stream_after(self, count):
        """The next count bytes on the connection, then a marker sent now
        must come next: so no byte beyond count was sent."""
        self.lib.OrbNetSendBuffer(self.client, b"|", 1, 5)
        got = self.net.recv_buffer(self.accepted, count + 1, 5)
        return got[:-1] if got[-1:] == b"|" else None

    def pending(self):
        """The datagram waiting at the receiver, or None (one check)."""
        buffer = ctypes.create_string_buffer(64)
        count = self.lib.OrbNetDgRecv(self.receiver, buffer, 64, None, 0)
        return buffer.raw[:count] if count >= 0 else None

    def no_datagram(self):
        return self.pending() is None


def writable_kinds(size):
    """(kind, object, backing): objects of size bytes the library may write
    into, and the bytearray each lies in (16 guard bytes after it), if any."""
    backing = [bytearray(b"#" * (size + 16)) for _ in range(2)]
    return (("bytearray", bytearray(size), None),
            ("memoryview", memoryview(backing[0])[:size], backing[0]),
            ("ctypes array", (ctypes.c_char * size).from_buffer(backing[1]), backing[1]),
            ("create_string_buffer", ctypes.create_string_buffer(size), None))


def data_kinds(payload):
    backing = bytearray(payload + b"#" * 16)
    return (("bytes", payload),
            ("bytearray", bytearray(payload)),
            ("memoryview of bytes", memoryview(payload)),
            ("memoryview", memoryview(backing)[:len(payload)]),
            ("ctypes array", (ctypes.c_char * len(payload)).from_buffer(bytearray(payload))))


def buffer_types(wire):
    lib = wire.lib
    literal = b"...."
    check(lib.OrbNetSendBuffer(wire.client, b"WXYZUV", 6, 5) == 6, "six bytes wait on the connection")
    calls = (
        ("OrbNetRecv", lambda b: lib.OrbNetRecv(wire.accepted, b, 4, 5), "buffer"),
        ("OrbNetRecvBuffer", lambda b: lib.OrbNetRecvBuffer(wire.accepted, b, 4, 5), "buffer"),
        ("OrbNetDgRecv", lambda b: lib.OrbNetDgRecv(wire.receiver, b, 4, None, 0), "buffer"),
        ("OrbNetGetConnectedHostName", lambda b: lib.OrbNetGetConnectedHostName(wire.accepted, b), "out"),
        ("OrbNetGetFullHostName", lambda b: lib.OrbNetGetFullHostName(LOOPBACK, b), "out"),
    )
    for name, call, parameter in calls:
        for kind, value in (("bytes", literal), ("str", "...."), ("read-only memoryview", memoryview(literal)),
                            ("c_char_p", ctypes.c_char_p(literal))):
            check(refused(lambda: call(value), orbnet.ArgumentTypeError, name, parameter),
                  "%s refuses %s for %s" % (name, kind, parameter))
    check(literal == bytes([46] * 4), "the literal kept its bytes")  # b"....", built otherwise
    for kind, buffer, expected in (("bytearray", bytearray(2), b"WX"),
                                   ("memoryview", memoryview(bytearray(2)), b"YZ"),
                                   ("create_string_buffer", ctypes.create_string_buffer(2), b"UV")):
        got = lib.OrbNetRecvBuffer(wire.accepted, buffer, 2, 5)
        check(got == 2 and bytes(buffer)[:2] == expected, "OrbNetRecvBuffer writes into a %s" % kind)
    for name, call in (("OrbNetSend", lambda d: lib.OrbNetSend(wire.client, d, 2, 5)),
                       ("OrbNetSendBuffer", lambda d: lib.OrbNetSendBuffer(wire.client, d, 2, 5)),
                       ("OrbNetDgSend", lambda d: lib.OrbNetDgSend(wire.target, d, 2))):
        check(refused(lambda: call("hi"), orbnet.ArgumentTypeError, name, "data"), "%s refuses str for data" % name)
        check(refused(lambda: call(2), orbnet.ArgumentTypeError, name, "data"), "%s refuses an int for data" % name)
    check(wire.stream_after(0) == b"" and wire.no_datagram(), "nothing of the refused sends was sent")
    # A whole number of seconds: a float is refused naming its parameter.
    check(refused(lambda: lib.OrbNetRecv(wire.accepted, bytearray(4), 4, 1.5), orbnet.ArgumentTypeError,
                  "OrbNetRecv", "timeout_seconds"), "OrbNetRecv refuses a float time limit, naming it")
    check(refused(lambda: lib.OrbNetConnect(wire.target, 0.5), TypeError, "OrbNetConnect", "timeout_seconds"),
          "OrbNetConnect's refusal of a float time limit is a TypeError")


def sized_calls(wire):
    """(export, size parameter, call(object, size) -> result, is a send)
    for every buffer-taking export."""
    lib, w = wire.lib, wire
    return (
        ("OrbNetRecv", "size", lambda b, n: lib.OrbNetRecv(w.accepted, b, n, 5), False),
        ("OrbNetRecvBuffer", "size", lambda b, n: lib.OrbNetRecvBuffer(w.accepted, b, n, 5), False),
        ("OrbNetDgRecv", "size", lambda b, n: lib.OrbNetDgRecv(w.receiver, b, n, None, 5), False),
        ("OrbNetSend", "length", lambda d, n: lib.OrbNetSend(w.client, d, n, 5), True),
        ("OrbNetSendBuffer", "length", lambda d, n: lib.OrbNetSendBuffer(w.client, d, n, 5), True),
        ("OrbNetDgSend", "length", lambda d, n: lib.OrbNetDgSend(w.target, d, n), True),
    )


def one_past(wire):
    """A size one past the object: refused, the socket untouched."""
    lib = wire.lib
    for name, parameter, call, sends in sized_calls(wire):
        if sends:
            for kind, data in data_kinds(b"abcdefgh"):
                check(refused(lambda: call(data, 9), orbnet.ArgumentSizeError, name, parameter),
                      "%s refuses a length of 9 for %s of 8 bytes" % (name, kind))
            check(wire.stream_after(0) == b"" and wire.no_datagram(), "%s: the peer received nothing" % name)
            continue
        if name == "OrbNetDgRecv":
            lib.OrbNetDgSend(wire.target, b"12345678", 8)
        else:
            lib.OrbNetSendBuffer(wire.client, b"12345678", 8, 5)
        for kind, buffer, backing in writable_kinds(8):
            check(refused(lambda: call(buffer, 9), orbnet.ArgumentSizeError, name, parameter)
                  and bytes(buffer) in (bytes(8), b"#" * 8) and (backing is None or backing[8:] == b"#" * 16),
                  "%s refuses a size of 9 for a %s of 8 bytes, writing nothing" % (name, kind))
        if name == "OrbNetDgRecv":
            data, _ = wire.net.dg_recv(wire.receiver, 8, 5)
        else:
            data = wire.net.recv_buffer(wire.accepted, 8, 5)
        check(data == b"12345678", "%s: the data waiting stayed for the next receive" % name)
    # The unsigned parameters take a negative size modulo 2**32, and 2**32
    # + 1 as 1: compared as the library would see them.
    for name, call in (("OrbNetRecvBuffer", lambda: lib.OrbNetRecvBuffer(wire.accepted, bytearray(8), -1, 5)),
                       ("OrbNetSend", lambda: lib.OrbNetSend(wire.client, b"abcdefgh", -1, 5))):
        check(raises(orbnet.ArgumentSizeError, call, "4294967295"),
              "%s refuses -1, 4294967295 as its unsigned size" % name)
    check(lib.OrbNetSend(wire.client, b"ab", 2 ** 32 + 1, 5) == 1 and wire.stream_after(1) == b"a",
          "OrbNetSend takes 2**32 + 1 as 1, and sends 1 byte")


def pass_through(wire):
    """What the library itself decides: None, 0, negative sizes, pointers."""
    lib = wire.lib
    fill = ctypes.create_string_buffer(8)
    cases = (
        ("OrbNetRecv, a null buffer", lambda: lib.OrbNetRecv(wire.accepted, None, 8, 5), -1),
        ("OrbNetRecv, a size of 0", lambda: lib.OrbNetRecv(wire.accepted, fill, 0, 5), -1),
        ("OrbNetRecv, a size of -1", lambda: lib.OrbNetRecv(wire.accepted, fill, -1, 5), -1),
        ("OrbNetRecvBuffer, a null buffer", lambda: lib.OrbNetRecvBuffer(wire.accepted, None, 8, 5), -1),
        ("OrbNetRecvBuffer, a size of 0", lambda: lib.OrbNetRecvBuffer(wire.accepted, fill, 0, 5), -1),
        ("OrbNetRecvBuffer, a null buffer, size -1",
         lambda: lib.OrbNetRecvBuffer(wire.accepted, None, -1, 5), -1),
        ("OrbNetDgRecv, a null buffer", lambda: lib.OrbNetDgRecv(wire.receiver, None, 8, None, 5), -1),
        ("OrbNetDgRecv, a size of -1", lambda: lib.OrbNetDgRecv(wire.receiver, fill, -1, None, 5), -1),
        ("OrbNetSend, null data", lambda: lib.OrbNetSend(wire.client, None, 8, 5), -1),
        ("OrbNetSend, a length of 0", lambda: lib.OrbNetSend(wire.client, b"ab", 0, 5), -1),
        ("OrbNetSendBuffer, null data", lambda: lib.OrbNetSendBuffer(wire.client, None, 8, 5), -1),
        ("OrbNetSendBuffer, null data, length 0", lambda: lib.OrbNetSendBuffer(wire.client, None, 0, 5), -1),
        ("OrbNetSendBuffer, a length of 0", lambda: lib.OrbNetSendBuffer(wire.client, b"ab", 0, 5), 0),
        ("OrbNetDgSend, null data", lambda: lib.OrbNetDgSend(wire.target, None, 8), -1),
        ("OrbNetDgSend, a length of -1", lambda: lib.OrbNetDgSend(wire.target, b"ab", -1), -1),
        ("OrbNetGetConnectedHostName, a null out", lambda: lib.OrbNetGetConnectedHostName(wire.accepted, None), 0),
        ("OrbNetGetFullHostName, a null out", lambda: lib.OrbNetGetFullHostName(LOOPBACK, None), 0),
        ("OrbNetGetFullHostName, a null host", lambda: lib.OrbNetGetFullHostName(None, bytearray(1)), 0),
    )
    # Data waits, so a receive the library did not refuse would return it.
    lib.OrbNetSendBuffer(wire.client, b"waiting!", 8, 5)
    lib.OrbNetDgSend(wire.target, b"waiting!", 8)
    for what, call, expected in cases:
        try:
            got = call()
        except Exception as error:
            got = "%s: %s" % (type(error).__name__, error)
        check(got == expected, "%s reaches the library: %r" % (what, got))
    check(wire.net.recv_buffer(wire.accepted, 8, 5) == b"waiting!" and wire.stream_after(0) == b"",
          "the stream holds the data waiting alone")
    check(wire.net.dg_recv(wire.receiver, 8, 5)[0] == b"waiting!" and wire.no_datagram(),
          "the datagram waiting stayed, and no other came")
    # Unsized pointers are the caller's to size: they pass as in C.
    source = ctypes.create_string_buffer(b"pointer", 7)
    check(lib.OrbNetSendBuffer(wire.client, ctypes.cast(source, ctypes.c_void_p), 7, 5) == 7
          and lib.OrbNetSend(wire.client, ctypes.cast(source, ctypes.POINTER(ctypes.c_char)), 7, 5) == 7
          and wire.stream_after(14) == b"pointerpointer", "OrbNetSend and OrbNetSendBuffer take unsized pointers")
    into = ctypes.create_string_buffer(7)
    check(lib.OrbNetSendBuffer(wire.client, b"abcdefg", 7, 5) == 7
          and lib.OrbNetRecvBuffer(wire.accepted, ctypes.cast(into, ctypes.c_void_p), 7, 5) == 7
          and into.raw == b"abcdefg", "OrbNetRecvBuffer writes through an unsized pointer")


def name_buffers(wire):
    lib = wire.lib
    check(refused(lambda: lib.OrbNetGetConnectedHostName(wire.accepted, bytearray(15)), orbnet.ArgumentSizeError,
                  "OrbNetGetConnectedHostName", "out"), "OrbNetGetConnectedHostName refuses an out of 15 bytes")
    out = bytearray(16)
    check(lib.OrbNetGetConnectedHostName(wire.accepted, out) == 1 and out.startswith(b"127.0.0.1\0"),
          "OrbNetGetConnectedHostName writes into an out of 16 bytes")
    host = b"127.0.0.1"
    check(refused(lambda: lib.OrbNetGetFullHostName(host, memoryview(bytearray(len(host)))),
                  orbnet.ArgumentSizeError, "OrbNetGetFullHostName", "out"),
          "OrbNetGetFullHostName refuses an out shorter than the host and its NUL")
    out = ctypes.create_string_buffer(orbnet.HOST_SIZE + 1)
    check(lib.OrbNetGetFullHostName("127.0.0.1", out) == 1 and out.value != b"",
          "OrbNetGetFullHostName takes a str host: %s" % out.value.decode())


def names(net):
    lib = net.lib
    check(sorted(dir(lib)) == sorted(orbnet.EXPORTS + ("_name",)) and len(orbnet.EXPORTS) == 25,
          "load() gives the 25 exports and _name")
    for name in ("close", "send", "connect", "malloc", "free"):
        check(raises(AttributeError, lambda: getattr(lib, name)), "load() has no %s" % name)
    for name in ("close", "send", "malloc", "free"):
        check(raises(AttributeError, lambda: getattr(net, name)), "Library has no %s" % name)
    check(all(callable(getattr(net, name)) for name in orbnet.EXPORTS), "Library gives the 25 exports")
    check(str(inspect.signature(lib.OrbNetDgRecv)) == "(handle, buffer, size, from, timeout_seconds, /)",
          "a raw function's signature is the header's: %s" % inspect.signature(lib.OrbNetDgRecv))
    header = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "include", "orbnet.h")
    version = re.search(r'#define ORBNET_VERSION_STRING "([^"]*)"', open(header).read()).group(1)
    check(orbnet.__version__ == version, "orbnet.__version__ is the header's: %s" % orbnet.__version__)
    # (OrbNetHandle is ctypes' own c_void_p.)
    undocumented = [name for name in orbnet.__all__ if callable(getattr(orbnet, name)) and name != "OrbNetHandle"
                    and not (getattr(orbnet, name).__doc__ or "").strip()]
    for cls in (orbnet.Connection, orbnet.Listener, orbnet.DatagramEndpoint, orbnet.Library):
        undocumented += [cls.__name__ + "." + name for name, member in vars(cls).items()
                         if not name.startswith("_") and callable(member) and not member.__doc__]
    undocumented += [name for name in orbnet.EXPORTS if not getattr(lib, name).__doc__]
    check(not undocumented, "every public name has its text: %s" % (", ".join(undocumented) or "all"))


def helpers(wire):
    net, lib = wire.net, wire.lib
    check(lib.OrbNetSendBuffer(wire.client, b"hello", 5, 5) == 5, "five bytes sent")
    check(net.recv(wire.accepted, 3, 5) == b"hel", "recv gives bytes")
    check(net.recv_buffer(wire.accepted, 2, 5) == b"lo", "recv_buffer gives exactly size bytes")
    check(raises(TimeoutError, lambda: net.recv(wire.accepted, 4, 1)), "recv raises TimeoutError when none came")
    check(raises(OSError, lambda: net.recv(orbnet.ORBNET_INVALID, 4, 1))
          and not raises(TimeoutError, lambda: net.recv(orbnet.ORBNET_INVALID, 4, 1)),
          "recv raises OSError for an absent handle")
    check(lib.OrbNetDgSend(wire.target, b"ping", 4) == 4, "a datagram sent")
    data, sender = net.dg_recv(wire.receiver, 16, 5)
    check(data == b"ping" and sender[0] == "127.0.0.1" and 0 < sender[1] < 65536,
          "dg_recv gives the bytes and the sender (%s, %d)" % sender)
    check(raises(TimeoutError, lambda: net.dg_recv(wire.receiver, 16, 0)), "dg_recv raises TimeoutError")
    check(net.connected_host_name(wire.accepted) == "127.0.0.1", "connected_host_name gives str")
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
    check(lib.OrbNetGetConnectedHostIP(wire.accepted, ctypes.byref(ip)) == 1 and net.ip2name(ip.value) == text,
          "ip2name takes the address as OrbNetGetConnectedHostIP stores it")


def overlong_host(lib):
    record = orbnet.OrbNetAddr()
    check(raises(ValueError, lambda: setattr(record, "host", b"a" * 1025)), "the record refuses a host of 1025 bytes")
    check(lib.FillAddr(ctypes.byref(record), b"a" * 1024, 1) == 1, "FillAddr refuses a host of 1024 characters")
    check(lib.FillAddr(ctypes.byref(record), "127.0.0.1", 7) == 0 and record.host == b"127.0.0.1",
          "FillAddr takes a str host")
    record.host = b"a" * 1024      # fits the field, no NUL left
    check(lib.OrbNetConnect(record, 1) is orbnet.ORBNET_FAILED, "OrbNetConnect refuses a host without its NUL")


def property_run(wire, rounds=400):
    """Random objects, kinds and sizes against every buffer-taking export:
    each call is refused exactly when the size (as the parameter converts
    it) exceeds the object, and no more bytes than the object holds ever
    reach the wire or the object's neighbours."""
    rng = random.Random(20270105)
    calls = sized_calls(wire)
    converted = {"OrbNetRecvBuffer": ctypes.c_uint, "OrbNetSend": ctypes.c_uint, "OrbNetSendBuffer": ctypes.c_uint}
    bad = []
    for _ in range(rounds):
        name, _, call, sends = rng.choice(calls)
        length = rng.randrange(1, 48)
        size = rng.choice((length + rng.randrange(1, 4), length - rng.randrange(0, 4), 0, -rng.randrange(1, 3),
                           2 ** 31 + rng.randrange(2), 2 ** 32 + rng.randrange(1, 3), rng.randrange(0, 100)))
        seen = converted.get(name, ctypes.c_int)(size).value
        payload = bytes(rng.randrange(97, 123) for _ in range(length))
        if sends:
            kind, target = rng.choice(data_kinds(payload))
            backing = None
        else:
            kind, target, backing = rng.choice(writable_kinds(length))
            if name == "OrbNetDgRecv":
                wire.lib.OrbNetDgSend(wire.target, payload, length)
            else:
                wire.lib.OrbNetSendBuffer(wire.client, payload + b"#" * 48, length + 48, 5)
        what = "%s(%s of %d, %d)" % (name, kind, length, size)
        try:
            result = call(target, size)
            was_refused = False
        except orbnet.ArgumentSizeError:
            result, was_refused = None, True
        if was_refused != (seen > length):
            bad.append(what + (": refused" if was_refused else ": not refused"))
        if name == "OrbNetDgSend":
            got = wire.pending()
            ok = got is None and result in (None, -1) or result == len(got) and got == payload[:len(got)]
        elif sends:
            got = wire.stream_after(max(result or 0, 0))
            ok = got is not None and len(got) <= length and got == payload[:len(got)]
        else:
            ok = result is None or result <= length
            if backing is not None:
                ok = ok and backing[length:] == b"#" * 16
            # Drain what this round left, so the next starts clean.
            if name == "OrbNetDgRecv":
                if result is None:
                    wire.net.dg_recv(wire.receiver, 64, 5)
                wire.no_datagram()
            else:
                left = length + 48 - max(result or 0, 0)
                if left > 0:
                    wire.net.recv_buffer(wire.accepted, left, 5)
        if not ok:
            bad.append(what + ": result %r" % (result,))
    check(not bad and wire.stream_after(0) == b"" and wire.no_datagram(),
          "%d random calls: refused exactly past the object, never more on the wire%s"
          % (rounds, (": " + "; ".join(bad[:5])) if bad else ""))


def objects(library):
    """The object layer on loopback, on the library of the run."""
    with library.listen("127.0.0.1", 0) as server:
        check(server.port != 0, "listen on port 0: the listener gives the port the system chose (%d)" % server.port)
        check(raises(TimeoutError, lambda: server.accept(0)), "accept raises TimeoutError when none came")
        with library.connect(b"127.0.0.1", server.port, 5) as client, server.accept(5) as peer:
            check(client.peer == ("127.0.0.1", server.port), "the connection's peer is the listener")
            client.send_all(b"hello world", 5)
            check(peer.recv_exactly(6, 5) == b"hello " and peer.recv(64, 5) == b"world",
                  "send_all, recv_exactly and recv carry the bytes")
            check(client.send(memoryview(b"x" * 40000), 5) == 32768 and len(peer.recv_exactly(32768, 5)) == 32768,
                  "send sends at most one send buffer")
            peer.send_code(7)
            check(client.recv_code() == 7, "send_code and recv_code carry a return code")
            check(raises(TimeoutError, lambda: client.recv(4, 1)), "recv raises TimeoutError when none came")
            for kind, value in (("a float", 1.5), ("a str", "5"), ("None", None)):
                check(raises(TypeError, lambda: client.recv(4, value), "timeout"),
                      "recv refuses %s as the time limit, naming it" % kind)
            check(raises(TypeError, lambda: client.send_all("text", 5), "data"), "send_all refuses str")
            peer.close()
            check(raises(OSError, lambda: client.recv(4, 5)), "recv raises OSError after the peer closed")
        for method, arguments in (("send", (b"x", 5)), ("send_all", (b"x", 5)), ("recv", (1, 5)),
                                  ("recv_exactly", (1, 5)), ("send_code", (1,)), ("recv_code", ())):
            check(raises(ValueError, lambda: getattr(client, method)(*arguments), "closed"),
                  "%s on a closed connection raises ValueError" % method)
        client.close()
        check(client.closed, "close() again does nothing")
    check(raises(ValueError, lambda: server.accept(1), "closed"), "accept on a closed listener raises ValueError")
    for port in (-1, 65536):
        check(raises(ValueError, lambda: library.listen("127.0.0.1", port), "port"), "listen refuses port %d" % port)
    check(raises(TypeError, lambda: library.connect("127.0.0.1", 1, 2.0), "timeout"),
          "connect refuses a float time limit")
    with library.datagram_endpoint("127.0.0.1", 0) as receiver:
        check(library.send_datagram("127.0.0.1", receiver.port, b"ping") == 4, "send_datagram sends 4 bytes")
        data, sender = receiver.recv(16, 5)
        check(data == b"ping" and sender[0] == "127.0.0.1" and sender[1] not in (0, receiver.port),
              "the endpoint receives the datagram with its sender (%s, %d)" % sender)
        check(raises(TimeoutError, lambda: receiver.recv(16, 0)), "the endpoint's recv raises TimeoutError")
    check(raises(ValueError, lambda: receiver.recv(16, 0), "closed"), "recv on a closed endpoint raises ValueError")
    check(library.lib.OrbNetDone() == -1, "every endpoint gave back its start of the socket layer")


def documented_example():
    """docs/hosts.md's example of the objects, run as written there."""
    docs = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "hosts.md")
    block = re.search(r"\n  ```python\n(.*?)\n  ```\n", open(docs).read(), re.S)
    code = "\n".join(line[2:] for line in block.group(1).split("\n"))
    printed = io.StringIO()
    with contextlib.redirect_stdout(printed):
        exec(compile(code, "docs/hosts.md", "exec"), {})
    lines = printed.getvalue().splitlines()
    check(lines[:2] == ["b'GET status'", "7"] and lines[2].startswith("(b'ping', ('127.0.0.1', "),
          "docs/hosts.md's example prints what its comments say")


def main():
    net = orbnet.Library(PATH)
    # The module's own openers (the documented example) on the same file.
    orbnet._default_library = net
    lib = net.lib
    if lib.OrbNetInit() != 1:
        raise SystemExit("OrbNetInit failed")
    opened = []
    try:
        client, accepted = connected_pair(lib, opened)
        receiver, receiver_port = open_on_free_port(lib, lib.OrbNetServerDgStart)
        opened.append((lib.OrbNetServerDgStop, receiver))
        wire = Wire(net, client, accepted, receiver, receiver_port)
        names(net)
        buffer_types(wire)
        one_past(wire)
        pass_through(wire)
        name_buffers(wire)
        helpers(wire)
        property_run(wire)
        overlong_host(lib)
    finally:
        for release, handle in reversed(opened):
            release(handle)
        lib.OrbNetDone()
    objects(net)
    documented_example()
    if failures:
        print("%d checks failed" % len(failures))
        raise SystemExit(1)
    print("every check passed")


if __name__ == "__main__":
    main()
