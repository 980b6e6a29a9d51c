"""orbnet for Python hosts: the exports of include/orbnet.h over ctypes, and
connections, listeners and datagram endpoints as Python objects.

The object layer, for most programs:

    import orbnet
    with orbnet.listen("127.0.0.1", 0) as server:          # port 0: the system chooses
        with orbnet.connect("127.0.0.1", server.port, 10) as client, server.accept(10) as peer:
            client.send_all(b"hello", 10)
            assert peer.recv_exactly(5, 10) == b"hello"

Every time limit is whole seconds (an int) and comes last, as in the
exports. Failures are exceptions: TimeoutError when the limit passed,
OSError otherwise (the library reports a peer that closed as a failure,
so recv raises rather than returning b""), ValueError for a closed object
or an argument out of range, TypeError for an argument of the wrong kind.

The raw functions, for code written against the header:

    lib = orbnet.load()            # or orbnet.load("/path/to/liborbnet.so.0")
    lib.OrbNetInit()

They keep the exports' names, arguments and results, and the header's
comments document them. Text goes in as bytes or str (str is encoded as
the platform's library text). A buffer the library writes into must be
writable (ctypes.create_string_buffer, bytearray, a writable memoryview);
data to send is bytes-like. A size or length larger than the object passed
beside it is refused before the call, so the library never reads or
writes past a Python object; None (a null buffer), a size of 0 and a
negative size reach the library, which gives its own result, as in C.
Unsized pointers (ctypes pointers, c_void_p) pass as in C: sizing them is
the caller's. A refusal raises ArgumentTypeError or ArgumentSizeError
(both ctypes.ArgumentError, and TypeError or ValueError), naming the
function, the parameter, what was passed and what to pass.

Library() gives the same 25 functions with helpers that return bytes and
str (recv, recv_buffer, dg_recv, full_host_name, connected_host_name,
ip2name) and the object layer's openers for one loaded library.
"""
import ctypes
import inspect
import os
import socket
import sys
import threading
from typing import Any, Callable, Optional, Tuple, Type, TypeVar, Union

# The header's ORBNET_VERSION_STRING: the checks compare the two, and the
# wheel's version is taken from here.
__version__ = "0.1.0"

__all__ = [
    "connect", "listen", "datagram_endpoint", "send_datagram",
    "Connection", "Listener", "DatagramEndpoint",
    "load", "Library", "Exports", "ArgumentTypeError", "ArgumentSizeError",
    "OrbNetAddr", "OrbNetSockAddr", "OrbNetEndpoint", "OrbNetHandle",
    "ORBNET_FAILED", "ORBNET_TIMED_OUT", "ORBNET_INVALID", "ORBNET_NO_SOCKET",
    "FUNCTIONS", "EXPORTS", "HOST_SIZE", "library_name", "bundled_library",
]


class OrbNetAddr(ctypes.Structure):
    """The header's OrbNetAddr: host text (1023 bytes and its NUL) and port."""
    _fields_ = [("host", ctypes.c_char * 1024), ("port", ctypes.c_int32)]


class OrbNetSockAddr(ctypes.Structure):
    """An IPv4 socket address as the system lays it out (struct sockaddr_in):
    port and address in network byte order."""
    _fields_ = [("family", ctypes.c_uint16), ("port", ctypes.c_uint16),
                ("addr", ctypes.c_uint32), ("zero", ctypes.c_uint8 * 8)]


class OrbNetEndpoint(ctypes.Structure):
    """The record behind a handle: OrbNetEndpoint.from_address(handle)."""
    _fields_ = [("address", OrbNetSockAddr), ("socket", ctypes.c_uint32)]


# OrbNetHandle (OrbNetEndpoint*): ctypes returns a handle as an int, a null
# one as None; OrbNetEndpoint.from_address(handle) reads a real one's record.
OrbNetHandle = ctypes.c_void_p
_ALL_ONES = (1 << (8 * ctypes.sizeof(ctypes.c_void_p))) - 1
ORBNET_FAILED = None
ORBNET_TIMED_OUT = _ALL_ONES       # (OrbNetHandle)-1, as ctypes returns it
ORBNET_INVALID = _ALL_ONES - 1     # (OrbNetHandle)-2
ORBNET_NO_SOCKET = 0xFFFFFFFF

# Text the library takes and gives is encoded as the library's text on the
# platform: the ANSI code page on Windows (what Winsock's name functions
# take), UTF-8 on Linux. bytes pass as they are.
_ENCODING = "mbcs" if sys.platform == "win32" else "utf-8"
# A host text fills at most the address record's 1024 bytes with its NUL.
HOST_SIZE = 1024
# What OrbNetGetConnectedHostName writes at most: 15 characters and the NUL.
_DOTTED_SIZE = 16

Handle = Optional[int]
Buffer = Any        # bytearray, writable memoryview, ctypes array; None or a pointer
Data = Any          # bytes-like; None or a pointer
Host = Union[str, bytes]


class ArgumentTypeError(ctypes.ArgumentError, TypeError):
    """A raw function's argument of a kind its parameter does not take (a
    str as data, bytes as a buffer to write into, a float as a time limit).
    Nothing was called."""


class ArgumentSizeError(ctypes.ArgumentError, ValueError):
    """A raw function's size or length larger than the object passed beside
    it, or a name buffer shorter than the library may write. Nothing was
    called: the socket is untouched."""


def _pointer_like(value: Any) -> bool:
    """None (a null pointer), a ctypes array, pointer or c_void_p: passed as
    they are. Other ctypes values (c_char_p among them, which may point
    into bytes) are not buffers here."""
    return value is None or isinstance(value, (ctypes.Array, ctypes._Pointer, ctypes.c_void_p))


def _view(value: Any) -> Optional[memoryview]:
    if isinstance(value, ctypes._SimpleCData):
        return None
    try:
        return memoryview(value)
    except TypeError:
        return None


def _kind(value: Any) -> str:
    return type(value).__name__


def _parameter_type(convert: Callable[[Any], Any]) -> type:
    return type("parameter", (), {"from_param": staticmethod(convert)})


def _out() -> type:
    """The type of a buffer the library writes into: only memory Python lets
    be written. (c_char_p and POINTER(c_char) take bytes too, and the
    library would then overwrite an immutable object: a literal's value
    everywhere in the program.)"""
    def convert(value: Any) -> Any:
        if _pointer_like(value):
            return value
        view = _view(value)
        if view is not None and not view.readonly and view.c_contiguous:
            return (ctypes.c_char * view.nbytes).from_buffer(view)
        raise TypeError("the library writes into this buffer: pass a writable one "
                        "(ctypes.create_string_buffer(n), bytearray(n), a writable memoryview), not %s"
                        % _kind(value))
    return _parameter_type(convert)


def _data() -> type:
    """The type of data the library only reads: bytes-like objects. (c_void_p
    would pass a str as wide characters: "hi" as b"h\\x00".)"""
    def convert(value: Any) -> Any:
        if isinstance(value, bytes) or _pointer_like(value):
            return value
        if isinstance(value, str):
            raise TypeError("bytes-like data is needed, not str: encode it first (text.encode())")
        view = _view(value)
        if view is None:
            raise TypeError("bytes-like data is needed (bytes, bytearray, memoryview), not %s" % _kind(value))
        if view.readonly or not view.c_contiguous:
            return view.tobytes()   # a copy: ctypes points only into writable memory
        return (ctypes.c_char * view.nbytes).from_buffer(view)
    return _parameter_type(convert)


def _host() -> type:
    """Host text: bytes as they are, str encoded as the library's text, None
    a null pointer (the library gives its own result for it)."""
    def convert(value: Any) -> Any:
        if value is None or isinstance(value, bytes):
            return value
        if isinstance(value, str):
            return value.encode(_ENCODING)
        raise TypeError("host text is needed (str or bytes), not %s" % _kind(value))
    return _parameter_type(convert)


def _integer(c_type: Any, what: str) -> type:
    """A C integer: a Python int (or bool), converted as C converts it (an
    unsigned parameter takes a negative value modulo 2**32)."""
    def convert(value: Any) -> Any:
        if isinstance(value, int):
            return c_type(value)
        if isinstance(value, c_type):
            return value
        raise TypeError("an int is needed (%s), not %s %r%s" % (
            what, _kind(value), value, ": pass int(...)" if isinstance(value, float) else ""))
    return _parameter_type(convert)


def _pointer(record: Any) -> type:
    """A pointer to a record: ctypes.byref(record), a pointer, or None."""
    pointer = ctypes.POINTER(record)

    def convert(value: Any) -> Any:
        try:
            return pointer.from_param(value)
        except TypeError:
            raise TypeError("a pointer to %s is needed (ctypes.byref(record)) or None, not %s"
                            % (record.__name__, _kind(value))) from None
    return _parameter_type(convert)


def _record(record: Any) -> type:
    """A record passed by value: an instance of it."""
    def convert(value: Any) -> Any:
        if isinstance(value, record):
            return value
        raise TypeError("an %s record is needed, not %s" % (record.__name__, _kind(value)))
    return _parameter_type(convert)


def _handle() -> type:
    def convert(value: Any) -> Any:
        if value is None or isinstance(value, (int, ctypes.c_void_p)):
            return ctypes.c_void_p(value) if isinstance(value, int) else value
        raise TypeError("a handle is needed (the int an opener returned, or None), not %s" % _kind(value))
    return _parameter_type(convert)


_seconds = _integer(ctypes.c_int, "whole seconds")
_int = _integer(ctypes.c_int, "a C int")
_unsigned = _integer(ctypes.c_uint, "a C unsigned")
_HANDLE, _HOST, _DATA = _handle(), _host(), _data()

# (name, result, ((parameter, type), ...)), in the header's order, with the
# header's parameter names.
FUNCTIONS = (
    ("OrbNetInit", ctypes.c_int, ()),
    ("OrbNetDone", ctypes.c_int, ()),
    ("OrbNetReadToFile", ctypes.c_int, ()),
    ("OrbNetSendFile", ctypes.c_int, ()),
    ("FillAddr", ctypes.c_int, (("record", _pointer(OrbNetAddr)), ("host", _HOST), ("port", _int))),
    ("constr_name", ctypes.c_int, (("out", _pointer(OrbNetSockAddr)), ("host", _HOST), ("port", _int))),
    ("OrbNetGetFullHostName", ctypes.c_int, (("host", _HOST), ("out", _out()))),
    # The text belongs to the library: ctypes copies it into bytes at once.
    ("OrbNetIP2Name", ctypes.c_char_p, (("address", _integer(ctypes.c_uint32, "a C uint32_t")),)),
    ("OrbNetGetConnectedHostName", ctypes.c_int, (("handle", _HANDLE), ("out", _out()))),
    ("OrbNetGetConnectedHostIP", ctypes.c_int, (("handle", _HANDLE), ("out", _pointer(ctypes.c_uint32)))),
    ("OrbNetConnect", OrbNetHandle, (("address", _record(OrbNetAddr)), ("timeout_seconds", _seconds))),
    ("OrbNetServerStart", OrbNetHandle, (("address", _record(OrbNetAddr)),)),
    ("OrbNetServerWaitForConnection", OrbNetHandle, (("server", _HANDLE), ("timeout_seconds", _seconds))),
    ("OrbNetServerStop", None, (("handle", _HANDLE),)),
    ("OrbNetCloseConnection", None, (("handle", _HANDLE),)),
    ("OrbNetRecv", ctypes.c_int, (("handle", _HANDLE), ("buffer", _out()), ("size", _int),
                                  ("timeout_seconds", _seconds))),
    ("OrbNetRecvBuffer", ctypes.c_int, (("handle", _HANDLE), ("buffer", _out()), ("size", _unsigned),
                                        ("timeout_seconds", _seconds))),
    ("OrbNetSend", ctypes.c_int, (("handle", _HANDLE), ("data", _DATA), ("length", _unsigned),
                                  ("timeout_seconds", _seconds))),
    ("OrbNetSendBuffer", ctypes.c_int, (("handle", _HANDLE), ("data", _DATA), ("length", _unsigned),
                                        ("timeout_seconds", _seconds))),
    ("OrbNetSendRetCode", ctypes.c_int, (("handle", _HANDLE), ("code", _int))),
    ("OrbNetRecvRetCode", ctypes.c_int, (("handle", _HANDLE),)),
    ("OrbNetServerDgStart", OrbNetHandle, (("address", _record(OrbNetAddr)),)),
    ("OrbNetDgRecv", ctypes.c_int, (("handle", _HANDLE), ("buffer", _out()), ("size", _int),
                                    ("from", _pointer(OrbNetAddr)), ("timeout_seconds", _seconds))),
    ("OrbNetDgSend", ctypes.c_int, (("address", _record(OrbNetAddr)), ("data", _DATA), ("length", _int))),
    ("OrbNetServerDgStop", None, (("handle", _HANDLE),)),
)
EXPORTS = tuple(name for name, _, _ in FUNCTIONS)

# The buffer-taking exports: (buffer, size) parameter positions. The size
# is compared with the buffer's own after both conversions.
_SIZED = {"OrbNetRecv": (1, 2), "OrbNetRecvBuffer": (1, 2), "OrbNetSend": (1, 2),
          "OrbNetSendBuffer": (1, 2), "OrbNetDgRecv": (1, 2), "OrbNetDgSend": (1, 2)}
# Placeholders read no argument: a caller may pass any, none is passed on.
_PLACEHOLDERS = ("OrbNetReadToFile", "OrbNetSendFile")

# One line per export for help(); the header's comment gives the whole of it.
_SUMMARIES = {
    "OrbNetInit": "Starts the socket layer: 1 on success. Each success needs one OrbNetDone.",
    "OrbNetDone": "Stops the socket layer once: 0 on success (not 1), -1 when not started.",
    "OrbNetReadToFile": "A placeholder: reads no argument, does nothing, returns 0.",
    "OrbNetSendFile": "A placeholder: reads no argument, does nothing, returns 0.",
    "FillAddr": "Fills *record with host and port: 0 on success, 1 for a host of 1024 bytes or more.",
    "constr_name": "Builds an IPv4 socket address into *out from host and port: 1 on success.",
    "OrbNetGetFullHostName": "Writes host's official name (or host) into out, which needs "
                             "HOST_SIZE + 1 bytes for any host: 1 on success.",
    "OrbNetIP2Name": "The name of an IPv4 address (network byte order), else its dotted text, as bytes.",
    "OrbNetGetConnectedHostName": "Writes the endpoint's address as dotted text into out (16 bytes): 1 on success.",
    "OrbNetGetConnectedHostIP": "Stores the endpoint's address (network byte order) into *out: 1 on success.",
    "OrbNetConnect": "Opens a TCP connection within timeout_seconds: a handle, ORBNET_TIMED_OUT or None.",
    "OrbNetServerStart": "Opens a listening endpoint (backlog 5): a handle or None.",
    "OrbNetServerWaitForConnection": "Accepts one connection within timeout_seconds: a handle, "
                                     "ORBNET_TIMED_OUT or None.",
    "OrbNetServerStop": "Closes a listening (or stream) endpoint and releases its record.",
    "OrbNetCloseConnection": "Shuts a connection down both ways, closes it and releases its record.",
    "OrbNetRecv": "One receive of 1 to size bytes into buffer: the count, -1 failure or closed peer, -2 time-out.",
    "OrbNetRecvBuffer": "Receives exactly size bytes into buffer: size, -1 or -2.",
    "OrbNetSend": "One send of up to length bytes (at most 32768): the count, -1 or -2.",
    "OrbNetSendBuffer": "Sends all length bytes of data: length, -1 or -2.",
    "OrbNetSendRetCode": "Sends code as the 44-byte return-code message (10 s per step): 40, -1 or -2.",
    "OrbNetRecvRetCode": "Reads one return-code message (10 s per receive): the code, or -1.",
    "OrbNetServerDgStart": "Opens a UDP endpoint bound to address: a handle or None.",
    "OrbNetDgRecv": "Receives one datagram of up to size bytes, its sender into *from: the length, -1 or -2.",
    "OrbNetDgSend": "Sends length bytes of data as one datagram (an empty host broadcasts): the count or -1.",
    "OrbNetServerDgStop": "Closes a UDP endpoint and releases its record.",
}


def _known_size(value: Any) -> Optional[int]:
    """The byte size of a converted buffer, or None for a pointer (None,
    ctypes pointers, c_void_p): the caller's to size, as in C."""
    if isinstance(value, bytes):
        return len(value)
    if isinstance(value, (ctypes.Array, ctypes.Structure, ctypes.Union)):
        return ctypes.sizeof(value)
    return None


def _size_refusal(name: str, original: Tuple[Any, ...], converted: list) -> Optional[str]:
    """Why the call would read or write past an object passed, or None."""
    if name in _SIZED:
        at, size_at = _SIZED[name]
        known = _known_size(converted[at])
        size = converted[size_at].value
        if known is not None and size > known:
            parameters = FUNCTIONS[EXPORTS.index(name)][2]
            passed = original[size_at]
            wrapped = "" if passed == size else " (%d as the C unsigned parameter)" % size
            return "argument %d (%s): %r%s is more than the %d bytes of %s (%s): pass at most %d" % (
                size_at + 1, parameters[size_at][0], passed, wrapped, known, parameters[at][0],
                _kind(original[at]), known)
    elif name == "OrbNetGetConnectedHostName":
        known = _known_size(converted[1])
        if known is not None and known < _DOTTED_SIZE:
            return ("argument 2 (out): a buffer of %d bytes (%s) is too short for the dotted address "
                    "the library may write: pass one of %d bytes" % (known, _kind(original[1]), _DOTTED_SIZE))
    elif name == "OrbNetGetFullHostName":
        known = _known_size(converted[1])
        host = converted[0]
        if known is not None and host is not None and known < len(host) + 1:
            return ("argument 2 (out): a buffer of %d bytes (%s) is too short even for the host text "
                    "and its NUL (%d bytes): pass one of %d bytes, which holds the official name of any host"
                    % (known, _kind(original[1]), len(host) + 1, HOST_SIZE + 1))
    return None


def _export(function: Any, name: str, result: Any, parameters: Tuple[Tuple[str, type], ...]) -> Callable[..., Any]:
    """The export as a Python function of the same name, arguments and
    result: each argument converted as its parameter takes it, a size
    checked against its object, then the C function called."""
    names = tuple(parameter for parameter, _ in parameters)
    function.restype = result
    # Arguments are converted here, where a refusal can name its parameter;
    # ctypes passes the converted values as its argtypes would.
    function.argtypes = None

    def call(*arguments: Any) -> Any:
        if name in _PLACEHOLDERS:
            return function()
        if len(arguments) != len(parameters):
            raise TypeError("%s takes %d arguments (%s), %d given"
                            % (name, len(parameters), ", ".join(names), len(arguments)))
        converted = []
        for i, ((parameter, kind), value) in enumerate(zip(parameters, arguments)):
            try:
                converted.append(kind.from_param(value))
            except TypeError as error:
                raise ArgumentTypeError("%s argument %d (%s): %s" % (name, i + 1, parameter, error)) from None
        refusal = _size_refusal(name, arguments, converted)
        if refusal is not None:
            raise ArgumentSizeError("%s %s" % (name, refusal))
        return function(*converted)

    call.__name__ = call.__qualname__ = name
    call.__doc__ = "%s\nThe header's comment on %s (and its manual page) gives the whole contract." % (
        _SUMMARIES[name], name)
    positional = inspect.Parameter.POSITIONAL_ONLY
    call.__signature__ = inspect.Signature(  # type: ignore[attr-defined]
        [inspect.Parameter(parameter, positional) for parameter in names])
    return call


def library_name() -> str:
    """The run-time file name, which a system without the development files
    has too (liborbnet.so is only the development link)."""
    return "orbnet.dll" if sys.platform == "win32" else "liborbnet.so.0"


def bundled_library() -> Optional[str]:
    """The library beside this module, as the wheels install it, or None."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), library_name())
    return path if os.path.isfile(path) else None


class Exports:
    """The 25 exports of one loaded library, each a function of the export's
    name, arguments and result (see the module's text for what they refuse),
    and _name, the file loaded. No other name: the C library loaded beside
    orbnet is not reachable through it (net.close would otherwise be libc's
    close)."""
    __slots__ = EXPORTS + ("_name", "_handle")

    def __init__(self, library: ctypes.CDLL) -> None:
        self._name = library._name
        self._handle = library._handle
        for name, result, parameters in FUNCTIONS:
            setattr(self, name, _export(getattr(library, name), name, result, parameters))

    def __getattr__(self, name: str) -> Any:
        raise AttributeError("orbnet has no export %r; the library's 25 are orbnet.EXPORTS" % name)

    def __dir__(self) -> list:
        return list(EXPORTS) + ["_name"]

    def __repr__(self) -> str:
        return "<orbnet exports of %s>" % self._name


def load(path: Optional[str] = None) -> Exports:
    """Loads the library from path and returns its 25 exports; without a
    path, the library beside this module when there is one (a wheel's),
    else by its run-time name through the system's search (on Windows,
    Python 3.8 and later search neither the current directory nor PATH:
    pass the path or use os.add_dll_directory). CDLL calls with the C
    calling convention, which every export uses."""
    return Exports(ctypes.CDLL(path or bundled_library() or library_name()))


def _encoded(text: Host, parameter: str) -> bytes:
    if isinstance(text, str):
        text = text.encode(_ENCODING)
    if not isinstance(text, bytes):
        raise TypeError("%s: str or bytes is needed, not %s" % (parameter, _kind(text)))
    return text


def _received(function: str, count: int) -> int:
    """count, or the exception for the library's failure result."""
    if count == -2:
        raise TimeoutError("%s: the time limit passed" % function)
    if count < 0:
        raise OSError("%s failed (%d): the peer closed the connection, the connection failed, "
                      "or the handle is absent" % (function, count))
    return count


class Library:
    """The library with Python-shaped helpers beside its 25 raw functions,
    which it passes through (net.OrbNetInit() is net.lib.OrbNetInit()).

        net = orbnet.Library()          # or Library(path), as load(path)
        net.OrbNetInit()
        data = net.recv(handle, 4096, 10)

    The helpers turn the library's failure results into exceptions:
    TimeoutError for -2 (the time limit passed; after a receive nothing
    was taken), OSError for -1 (a failure, an absent handle, or a peer
    that closed: the library reports these alike; TimeoutError is an
    OSError too), ValueError for an argument the library would refuse (an
    empty or overlong host, an absent handle where nothing else can fail).
    Text results are str, decoded as the platform's library text (UTF-8
    on Linux, the ANSI code page on Windows); text arguments may be str,
    so encoded, or bytes, passed as they are.

    connect, listen, datagram_endpoint and send_datagram open the object
    layer's endpoints on this library (the module's functions of those
    names use the library load() finds)."""

    def __init__(self, path: Optional[str] = None, lib: Optional[Exports] = None) -> None:
        self.lib = lib if lib is not None else load(path)

    def __getattr__(self, name: str) -> Any:
        if name in EXPORTS:
            return getattr(self.lib, name)
        raise AttributeError("orbnet.Library has no attribute %r: the library's 25 exports are "
                             "orbnet.EXPORTS, the helpers are listed in help(orbnet.Library)" % name)

    def recv(self, handle: Handle, size: int, timeout: int) -> bytes:
        """One receive of 1 to size bytes (OrbNetRecv), as bytes."""
        buffer = ctypes.create_string_buffer(size)
        count = _received("OrbNetRecv", self.lib.OrbNetRecv(handle, buffer, size, timeout))
        return buffer.raw[:count]

    def recv_buffer(self, handle: Handle, size: int, timeout: int) -> bytes:
        """Exactly size bytes (OrbNetRecvBuffer), as bytes; on an exception
        the bytes that came are lost, and the connection is best closed."""
        buffer = ctypes.create_string_buffer(size)
        count = _received("OrbNetRecvBuffer", self.lib.OrbNetRecvBuffer(handle, buffer, size, timeout))
        return buffer.raw[:count]

    def dg_recv(self, handle: Handle, size: int, timeout: int) -> Tuple[bytes, Tuple[str, int]]:
        """One datagram of at most size bytes (OrbNetDgRecv): (data, (host,
        port)), the sender's dotted address as str. A longer datagram is
        dropped and raises OSError."""
        buffer = ctypes.create_string_buffer(max(size, 1))
        sender = OrbNetAddr()
        count = _received("OrbNetDgRecv", self.lib.OrbNetDgRecv(handle, buffer, size, ctypes.byref(sender), timeout))
        return buffer.raw[:count], (sender.host.decode("ascii"), sender.port)

    def full_host_name(self, host: Host) -> str:
        """The official name of host (OrbNetGetFullHostName), or host itself
        when none is found, as str."""
        text = _encoded(host, "host")
        if not text or len(text) > HOST_SIZE or b"\0" in text:
            raise ValueError("host: 1 to %d bytes without a NUL are needed, not %d" % (HOST_SIZE, len(text)))
        out = ctypes.create_string_buffer(HOST_SIZE + 1)   # the header's size for any such host
        if self.lib.OrbNetGetFullHostName(text, out) != 1:
            raise OSError("OrbNetGetFullHostName failed for %r" % host)
        return out.value.decode(_ENCODING, "replace")

    def connected_host_name(self, handle: Handle) -> str:
        """The endpoint's address as dotted text (OrbNetGetConnectedHostName)."""
        out = ctypes.create_string_buffer(_DOTTED_SIZE)
        if self.lib.OrbNetGetConnectedHostName(handle, out) != 1:
            raise ValueError("OrbNetGetConnectedHostName: the handle is absent")
        return out.value.decode("ascii")

    def ip2name(self, address: Union[str, bytes, int]) -> str:
        """The name of an IPv4 address, else its dotted text (OrbNetIP2Name),
        as str. address: dotted text, or an int in network byte order as
        OrbNetGetConnectedHostIP stores it."""
        if isinstance(address, (str, bytes)):
            address = int.from_bytes(socket.inet_aton(address.decode("ascii") if isinstance(address, bytes)
                                                      else address), sys.byteorder)
        text = self.lib.OrbNetIP2Name(address)
        if text is None:
            raise OSError("OrbNetIP2Name failed")
        return text.decode(_ENCODING, "replace")

    def connect(self, host: Host, port: int, timeout: int) -> "Connection":
        """A TCP connection to host:port, opened within timeout seconds (as
        orbnet.connect)."""
        return Connection._open(self, host, port, timeout)

    def listen(self, host: Host, port: int) -> "Listener":
        """A listening endpoint on host:port (as orbnet.listen)."""
        return Listener._open(self, host, port)

    def datagram_endpoint(self, host: Host, port: int) -> "DatagramEndpoint":
        """A UDP endpoint bound to host:port (as orbnet.datagram_endpoint)."""
        return DatagramEndpoint._open(self, host, port)

    def send_datagram(self, host: Host, port: int, data: Data) -> int:
        """Sends data as one datagram to host:port (as orbnet.send_datagram)."""
        return _send_datagram(self, host, port, data)


# ---- The object layer ------------------------------------------------------
# Each open endpoint holds one start of the socket layer (OrbNetInit) and
# gives it back when it is closed, so the library stays started exactly as
# long as an endpoint of it lives, and the counts always match.

# The largest size or length the library takes (a C int's).
_LARGEST = 2147483647
# What one OrbNetSend takes at most: the socket's send buffer.
_ONE_SEND = 32768


def _whole(value: Any, parameter: str) -> int:
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError("%s: an int is needed, not %s %r" % (parameter, _kind(value), value))
    return value


def _limit(value: Any) -> int:
    """A time limit: whole seconds, as the exports take it."""
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError("timeout: whole seconds as an int are needed, not %s %r%s"
                        % (_kind(value), value, ": pass int(...)" if isinstance(value, float) else ""))
    return value


def _count(value: Any, parameter: str, least: int) -> int:
    _whole(value, parameter)
    if not least <= value <= _LARGEST:
        raise ValueError("%s: %d to %d is needed, not %d" % (parameter, least, _LARGEST, value))
    return value


def _address(host: Host, port: Any) -> OrbNetAddr:
    """The record for host and port; a port outside 0..65535 or a host that
    does not fit the record is refused here."""
    text = _encoded(host, "host")
    if len(text) >= HOST_SIZE or b"\0" in text:
        raise ValueError("host: at most %d bytes without a NUL are needed, not %d bytes" % (HOST_SIZE - 1, len(text)))
    _whole(port, "port")
    if not 0 <= port <= 65535:
        raise ValueError("port: 0 to 65535 is needed, not %d" % port)
    record = OrbNetAddr()
    record.host = text
    record.port = port
    return record


def _data_view(data: Any) -> memoryview:
    if isinstance(data, str):
        raise TypeError("data: bytes-like data is needed, not str: encode it first (text.encode())")
    view = _view(data)
    if view is None:
        raise TypeError("data: bytes-like data is needed (bytes, bytearray, memoryview), not %s" % _kind(data))
    return view.cast("B") if view.c_contiguous else memoryview(view.tobytes())


def _absent(handle: Handle) -> bool:
    return handle in (ORBNET_FAILED, ORBNET_TIMED_OUT, ORBNET_INVALID)


def _start(library: Library) -> None:
    if library.lib.OrbNetInit() != 1:
        raise OSError("OrbNetInit failed: the socket layer did not start")


def _opened(library: Library, opener: Callable[[], Handle], what: str) -> int:
    """The handle opener gives, within a start of the socket layer of its
    own; the start is given back when opening fails."""
    _start(library)
    handle = opener()
    if not _absent(handle):
        return handle  # type: ignore[return-value]
    library.lib.OrbNetDone()
    if handle == ORBNET_TIMED_OUT:
        raise TimeoutError("%s: the time limit passed" % what)
    raise OSError("%s failed" % what)


def _bound_port(handle: int, kind: int) -> int:
    """The port the endpoint's socket is bound to, asked from the system
    (the record keeps the port as given, 0 when the system chose). The
    socket object only borrows the descriptor: detach leaves it open."""
    descriptor = OrbNetEndpoint.from_address(handle).socket
    borrowed = socket.socket(socket.AF_INET, kind, fileno=descriptor)
    try:
        return borrowed.getsockname()[1]
    finally:
        borrowed.detach()


_Bound = TypeVar("_Bound", "Listener", "DatagramEndpoint")


def _bound(cls: Type[_Bound], library: Library, host: Host, port: int, start: str, kind: int,
           what: str) -> _Bound:
    """A listener or datagram endpoint that the export start opened on host
    and port, its port asked from the system when 0 was given."""
    record = _address(host, port)
    endpoint = cls(library, _opened(library, lambda: getattr(library.lib, start)(record),
                                    "%s %r port %d" % (what, host, port)))
    endpoint.port = _bound_port(endpoint._handle, kind) if port == 0 else port
    return endpoint


class _Endpoint:
    """What every endpoint shares: close (once, idempotent), with, and the
    ValueError a closed one raises."""
    _release = ""
    _noun = "endpoint"

    def __init__(self, library: Library, handle: int) -> None:
        self._library = library
        self._handle = handle      # None once closed
        self._lock = threading.Lock()

    @property
    def closed(self) -> bool:
        """True once close() was called."""
        return self._handle is None

    @property
    def handle(self) -> int:
        """The raw handle, for the raw functions (ValueError once closed)."""
        return self._live()

    def close(self) -> None:
        """Closes the endpoint and releases its record; later calls do nothing."""
        with self._lock:
            handle, self._handle = self._handle, None
        if handle is not None:
            getattr(self._library.lib, self._release)(handle)
            self._library.lib.OrbNetDone()

    def _live(self) -> int:
        handle = self._handle
        if handle is None:
            raise ValueError("I/O operation on a closed %s" % self._noun)
        return handle

    def __enter__(self) -> Any:
        self._live()
        return self

    def __exit__(self, *exception: Any) -> None:
        self.close()

    def __del__(self) -> None:
        if getattr(self, "_handle", None) is not None:
            self.close()

    def __repr__(self) -> str:
        return "<orbnet.%s %s>" % (type(self).__name__, "closed" if self.closed else "open")


class Connection(_Endpoint):
    """A TCP connection (from orbnet.connect or Listener.accept). Each
    transfer takes its time limit in whole seconds last (0: no limit);
    TimeoutError when it passed (after a receive nothing was taken), OSError
    when the connection failed or the peer closed it (the library reports
    the two alike, so recv raises rather than returning b""). One thread may
    receive while another sends; close() must not race with either."""
    _release = "OrbNetCloseConnection"
    _noun = "connection"

    @classmethod
    def _open(cls, library: Library, host: Host, port: int, timeout: int) -> "Connection":
        record, timeout = _address(host, port), _limit(timeout)
        return cls(library, _opened(library, lambda: library.lib.OrbNetConnect(record, timeout),
                                    "connect to %r port %d" % (host, port)))

    @property
    def peer(self) -> Tuple[str, int]:
        """(host, port) of the other end, the host as dotted text."""
        handle = self._live()
        port = int.from_bytes(bytes(OrbNetEndpoint.from_address(handle).address)[2:4], "big")
        return self._library.connected_host_name(handle), port

    def send(self, data: Data, timeout: int) -> int:
        """One send of the start of data, at most 32768 bytes (OrbNetSend):
        the count sent, 1 or more (0 for empty data, without a send)."""
        view, timeout = _data_view(data), _limit(timeout)
        handle = self._live()
        if not view.nbytes:
            return 0
        part = view[:_ONE_SEND]
        return _received("OrbNetSend", self._library.lib.OrbNetSend(handle, part, part.nbytes, timeout))

    def send_all(self, data: Data, timeout: int) -> None:
        """Sends all of data (OrbNetSendBuffer), the limit applying to each
        32 KiB chunk; after an exception how much was sent is unknown."""
        view, timeout = _data_view(data), _limit(timeout)
        handle = self._live()
        _count(view.nbytes, "data's length", 0)
        _received("OrbNetSendBuffer", self._library.lib.OrbNetSendBuffer(handle, view, view.nbytes, timeout))

    def recv(self, size: int, timeout: int) -> bytes:
        """One receive of 1 to size bytes (OrbNetRecv), waiting at most
        timeout seconds for the first."""
        size, timeout = _count(size, "size", 1), _limit(timeout)
        return self._library.recv(self._live(), size, timeout)

    def recv_exactly(self, size: int, timeout: int) -> bytes:
        """Exactly size bytes (OrbNetRecvBuffer), the limit applying to each
        receive; after an exception the bytes that came are lost and the
        connection is best closed."""
        size, timeout = _count(size, "size", 0), _limit(timeout)
        handle = self._live()
        return self._library.recv_buffer(handle, size, timeout) if size else b""

    def send_code(self, code: int) -> None:
        """Sends code as the return-code message (OrbNetSendRetCode; the
        library limits each step to 10 seconds, so there is no limit to
        pass)."""
        code = _whole(code, "code")
        if not -2 ** 31 <= code < 2 ** 31:
            raise ValueError("code: a C int is needed, not %d" % code)
        _received("OrbNetSendRetCode", self._library.lib.OrbNetSendRetCode(self._live(), code))

    def recv_code(self) -> int:
        """Reads one return-code message (OrbNetRecvRetCode, 10 seconds per
        receive). OSError on any failure; a code of -1 reads as one too."""
        code = self._library.lib.OrbNetRecvRetCode(self._live())
        if code == -1:
            raise OSError("OrbNetRecvRetCode failed: no whole return-code message came "
                          "(a time limit, a closed peer, a malformed message), or the code was -1")
        return code


class Listener(_Endpoint):
    """A listening TCP endpoint (from orbnet.listen); accept(timeout) gives
    one Connection. Connections accepted live on after the listener is
    closed."""
    _release = "OrbNetServerStop"
    _noun = "listener"

    @classmethod
    def _open(cls, library: Library, host: Host, port: int) -> "Listener":
        return _bound(cls, library, host, port, "OrbNetServerStart", socket.SOCK_STREAM, "listen on")

    port = 0
    """The port listened on: the one the system chose when 0 was asked for."""

    def accept(self, timeout: int) -> Connection:
        """One connection, waiting at most timeout seconds (0: one check):
        TimeoutError when none came."""
        timeout = _limit(timeout)
        handle = self._live()
        return Connection(self._library, _opened(
            self._library, lambda: self._library.lib.OrbNetServerWaitForConnection(handle, timeout), "accept"))


class DatagramEndpoint(_Endpoint):
    """A UDP endpoint (from orbnet.datagram_endpoint) that receives
    datagrams with their senders; orbnet.send_datagram sends them."""
    _release = "OrbNetServerDgStop"
    _noun = "datagram endpoint"

    @classmethod
    def _open(cls, library: Library, host: Host, port: int) -> "DatagramEndpoint":
        return _bound(cls, library, host, port, "OrbNetServerDgStart", socket.SOCK_DGRAM, "datagram endpoint on")

    port = 0
    """The port bound to: the one the system chose when 0 was asked for."""

    def recv(self, size: int, timeout: int) -> Tuple[bytes, Tuple[str, int]]:
        """One datagram of at most size bytes, waiting at most timeout
        seconds (0: one check): (data, (host, port)) of its sender.
        TimeoutError when none came; OSError for a longer one, which is
        dropped."""
        size, timeout = _count(size, "size", 0), _limit(timeout)
        return self._library.dg_recv(self._live(), size, timeout)


def _send_datagram(library: Library, host: Host, port: int, data: Data) -> int:
    record, view = _address(host, port), _data_view(data)
    _count(view.nbytes, "data's length", 0)
    _start(library)
    try:
        count = library.lib.OrbNetDgSend(record, view, view.nbytes)
    finally:
        library.lib.OrbNetDone()
    if count < 0:
        raise OSError("OrbNetDgSend failed: the host does not resolve or the datagram is too long for the network")
    return count


_default_library: Optional[Library] = None
_default_lock = threading.Lock()


def _default() -> Library:
    """The library load() finds, loaded once for the module's openers."""
    global _default_library
    with _default_lock:
        if _default_library is None:
            _default_library = Library()
        return _default_library


def connect(host: Host, port: int, timeout: int) -> Connection:
    """A TCP connection to host:port, opened within timeout whole seconds
    (0: one check). host is str or bytes, a name or dotted text; port 0 to
    65535. TimeoutError when the limit passed, OSError when it failed (a
    refused or unreachable peer, a host that does not resolve)."""
    return _default().connect(host, port, timeout)


def listen(host: Host, port: int) -> Listener:
    """A listening endpoint on host:port (an empty host: every local
    address; port 0: the system chooses, Listener.port says which).
    OSError when the port is taken or the host is not local."""
    return _default().listen(host, port)


def datagram_endpoint(host: Host, port: int) -> DatagramEndpoint:
    """A UDP endpoint bound to host:port (as listen takes them), for
    DatagramEndpoint.recv."""
    return _default().datagram_endpoint(host, port)


def send_datagram(host: Host, port: int, data: Data) -> int:
    """Sends data as one datagram to host:port from a socket of its own:
    the count sent. An empty host broadcasts (255.255.255.255). OSError
    when the host does not resolve or the datagram is too long."""
    return _default().send_datagram(host, port, data)
