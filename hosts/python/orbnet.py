"""orbnet for Python hosts: the exports of include/orbnet.h over ctypes.

The header is the contract; this module only says it in Python. Names are
the exports' own and the records' fields are the header's, so the header's
comments document both.

    import orbnet
    lib = orbnet.load()            # or orbnet.load("/path/to/liborbnet.so.0")
    lib.OrbNetInit()

Text goes in as bytes. A buffer the library writes into (received data, a
host name) must be writable and of the size the header asks for: a
ctypes.create_string_buffer, a bytearray or a writable memoryview; bytes
and str are refused before the call, since the library would write into
memory Python holds immutable. Data to send is bytes-like; a str is
refused (encode it first). ctypes reports a refused argument as it does
any argument of the wrong type: ctypes.ArgumentError, "argument 2:
TypeError: buffer: ...", naming the parameter and what to pass.

Beside the raw functions, Library() gives the same 25 and Python-shaped
helpers: recv, recv_buffer, dg_recv, full_host_name, connected_host_name
and ip2name (see Library).
"""
import ctypes
import os
import socket
import sys


class OrbNetAddr(ctypes.Structure):
    _fields_ = [("host", ctypes.c_char * 1024), ("port", ctypes.c_int32)]


class OrbNetSockAddr(ctypes.Structure):
    _fields_ = [("family", ctypes.c_uint16), ("port", ctypes.c_uint16),
                ("addr", ctypes.c_uint32), ("zero", ctypes.c_uint8 * 8)]


class OrbNetEndpoint(ctypes.Structure):
    _fields_ = [("address", OrbNetSockAddr), ("socket", ctypes.c_uint32)]


# OrbNetHandle (OrbNetEndpoint*): ctypes returns a handle as an int, a null
# one as None; OrbNetEndpoint.from_address(handle) reads a real one's record.
OrbNetHandle = ctypes.c_void_p
_ALL_ONES = (1 << (8 * ctypes.sizeof(ctypes.c_void_p))) - 1
ORBNET_FAILED = None
ORBNET_TIMED_OUT = _ALL_ONES       # (OrbNetHandle)-1, as ctypes returns it
ORBNET_INVALID = _ALL_ONES - 1     # (OrbNetHandle)-2
ORBNET_NO_SOCKET = 0xFFFFFFFF

_int, _unsigned, _text = ctypes.c_int, ctypes.c_uint, ctypes.c_char_p
_addr_p = ctypes.POINTER(OrbNetAddr)


def _pointer_like(value):
    """None (a null pointer), a ctypes array, pointer or c_void_p: passed as
    they are, the caller's to size. Other ctypes values (c_char_p among
    them, which may point into bytes) are not buffers here."""
    return value is None or isinstance(value, (ctypes.Array, ctypes._Pointer, ctypes.c_void_p))


def _view(value):
    if isinstance(value, ctypes._SimpleCData):
        return None
    try:
        return memoryview(value)
    except TypeError:
        return None


def _parameter_type(parameter, convert):
    return type(parameter, (), {"from_param": classmethod(lambda _cls, value: convert(value))})


def _out(parameter):
    """The type of a buffer the library writes into: only memory Python lets
    be written. (c_char_p and POINTER(c_char) take bytes too, and the
    library would then overwrite an immutable object: a literal's value
    everywhere in the program.)"""
    def convert(value):
        if _pointer_like(value):
            return value
        view = _view(value)
        if view is not None and not view.readonly and view.c_contiguous:
            return (ctypes.c_char * view.nbytes).from_buffer(view)
        raise TypeError("%s: the library writes into this buffer: pass a writable one "
                        "(ctypes.create_string_buffer(n), bytearray(n), a writable memoryview), not %s"
                        % (parameter, type(value).__name__))
    return _parameter_type(parameter, convert)


def _data(parameter):
    """The type of data the library only reads: bytes-like objects. (c_void_p
    would pass a str as wide characters: "hi" as b"h\x00".)"""
    def convert(value):
        if isinstance(value, bytes) or _pointer_like(value):
            return value
        if isinstance(value, str):
            raise TypeError("%s: bytes-like data is needed, not str: encode it first (text.encode())"
                            % parameter)
        view = _view(value)
        if view is None:
            raise TypeError("%s: bytes-like data is needed (bytes, bytearray, memoryview), not %s"
                            % (parameter, type(value).__name__))
        if view.readonly or not view.c_contiguous:
            return view.tobytes()   # a copy: ctypes points only into writable memory
        return (ctypes.c_char * view.nbytes).from_buffer(view)
    return _parameter_type(parameter, convert)


# (name, result, arguments), in the header's order.
FUNCTIONS = (
    ("OrbNetInit", _int, ()),
    ("OrbNetDone", _int, ()),
    ("OrbNetReadToFile", _int, ()),
    ("OrbNetSendFile", _int, ()),
    ("FillAddr", _int, (_addr_p, _text, _int)),
    ("constr_name", _int, (ctypes.POINTER(OrbNetSockAddr), _text, _int)),
    ("OrbNetGetFullHostName", _int, (_text, _out("out"))),
    # The text belongs to the library: ctypes copies it into bytes at once.
    ("OrbNetIP2Name", _text, (ctypes.c_uint32,)),
    ("OrbNetGetConnectedHostName", _int, (OrbNetHandle, _out("out"))),
    ("OrbNetGetConnectedHostIP", _int, (OrbNetHandle, ctypes.POINTER(ctypes.c_uint32))),
    ("OrbNetConnect", OrbNetHandle, (OrbNetAddr, _int)),
    ("OrbNetServerStart", OrbNetHandle, (OrbNetAddr,)),
    ("OrbNetServerWaitForConnection", OrbNetHandle, (OrbNetHandle, _int)),
    ("OrbNetServerStop", None, (OrbNetHandle,)),
    ("OrbNetCloseConnection", None, (OrbNetHandle,)),
    ("OrbNetRecv", _int, (OrbNetHandle, _out("buffer"), _int, _int)),
    ("OrbNetRecvBuffer", _int, (OrbNetHandle, _out("buffer"), _unsigned, _int)),
    ("OrbNetSend", _int, (OrbNetHandle, _data("data"), _unsigned, _int)),
    ("OrbNetSendBuffer", _int, (OrbNetHandle, _data("data"), _unsigned, _int)),
    ("OrbNetSendRetCode", _int, (OrbNetHandle, _int)),
    ("OrbNetRecvRetCode", _int, (OrbNetHandle,)),
    ("OrbNetServerDgStart", OrbNetHandle, (OrbNetAddr,)),
    ("OrbNetDgRecv", _int, (OrbNetHandle, _out("buffer"), _int, _addr_p, _int)),
    ("OrbNetDgSend", _int, (OrbNetAddr, _data("data"), _int)),
    ("OrbNetServerDgStop", None, (OrbNetHandle,)),
)


def library_name():
    """The run-time file name, which a system without the development files
    has too (liborbnet.so is only the development link)."""
    return "orbnet.dll" if sys.platform == "win32" else "liborbnet.so.0"


def bundled_library():
    """The library beside this module, as the wheels install it, or None."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), library_name())
    return path if os.path.isfile(path) else None


def load(path=None):
    """Loads the library from path; without one, the library beside this
    module when there is one (a wheel's), else by its run-time name through
    the system's search (on Windows, Python 3.8 and later search neither
    the current directory nor PATH: pass the path or use
    os.add_dll_directory). CDLL calls with the C calling convention, which
    every export uses."""
    lib = ctypes.CDLL(path or bundled_library() or library_name())
    for name, result, arguments in FUNCTIONS:
        function = getattr(lib, name)
        function.restype = result
        function.argtypes = arguments
    return lib


# Text the helpers take and give as str is encoded as the library's text on
# the platform: the ANSI code page on Windows (what Winsock's name
# functions take), UTF-8 on Linux. bytes pass as they are.
_ENCODING = "mbcs" if sys.platform == "win32" else "utf-8"
# A host text fills at most the address record's 1024 bytes with its NUL.
HOST_SIZE = 1024


def _encoded(text, parameter):
    if isinstance(text, str):
        text = text.encode(_ENCODING)
    if not isinstance(text, bytes):
        raise TypeError("%s: str or bytes is needed, not %s" % (parameter, type(text).__name__))
    return text


class Library:
    """The library with Python-shaped helpers beside its 25 raw functions,
    which it passes through (net.OrbNetInit() is lib.OrbNetInit()).

        net = orbnet.Library()          # or Library(path), as load(path)
        net.OrbNetInit()
        data = net.recv(handle, 4096, 10)

    The helpers turn the library's failure results into exceptions:
    TimeoutError for -2 (the time limit passed; after a receive nothing
    was taken), OSError for -1 (a failure, an absent handle, or a peer
    that closed: the library reports these alike; TimeoutError is an
    OSError too), ValueError for an argument the library would refuse (an
    empty or overlong host, an absent handle where nothing else can fail). Text results are str, decoded as the platform's
    library text (UTF-8 on Linux, the ANSI code page on Windows); text
    arguments may be str, so encoded, or bytes, passed as they are."""

    def __init__(self, path=None, lib=None):
        self.lib = lib if lib is not None else load(path)

    def __getattr__(self, name):
        if name == "lib":       # not yet set: no recursion
            raise AttributeError(name)
        return getattr(self.lib, name)

    @staticmethod
    def _received(function, count):
        if count == -2:
            raise TimeoutError("%s: the time limit passed" % function)
        if count < 0:
            raise OSError("%s failed (%d): the peer closed the connection, the connection failed, "
                          "or the handle is absent" % (function, count))
        return count

    def recv(self, handle, size, timeout):
        """One receive of 1 to size bytes (OrbNetRecv), as bytes."""
        buffer = ctypes.create_string_buffer(size)
        count = self._received("OrbNetRecv", self.lib.OrbNetRecv(handle, buffer, size, timeout))
        return buffer.raw[:count]

    def recv_buffer(self, handle, size, timeout):
        """Exactly size bytes (OrbNetRecvBuffer), as bytes; on an exception
        the bytes that came are lost, and the connection is best closed."""
        buffer = ctypes.create_string_buffer(size)
        count = self._received("OrbNetRecvBuffer", self.lib.OrbNetRecvBuffer(handle, buffer, size, timeout))
        return buffer.raw[:count]

    def dg_recv(self, handle, size, timeout):
        """One datagram of at most size bytes (OrbNetDgRecv): (data, (host,
        port)), the sender's dotted address as str. A longer datagram is
        dropped and raises OSError."""
        buffer = ctypes.create_string_buffer(max(size, 1))
        sender = OrbNetAddr()
        count = self._received("OrbNetDgRecv",
                               self.lib.OrbNetDgRecv(handle, buffer, size, ctypes.byref(sender), timeout))
        return buffer.raw[:count], (sender.host.decode("ascii"), sender.port)

    def full_host_name(self, host):
        """The official name of host (OrbNetGetFullHostName), or host itself
        when none is found, as str."""
        text = _encoded(host, "host")
        if not text or len(text) > HOST_SIZE or b"\0" in text:
            raise ValueError("host: 1 to %d bytes without a NUL are needed, not %d" % (HOST_SIZE, len(text)))
        out = ctypes.create_string_buffer(HOST_SIZE + 1)   # the header's size for any such host
        if self.lib.OrbNetGetFullHostName(text, out) != 1:
            raise OSError("OrbNetGetFullHostName failed for %r" % host)
        return out.value.decode(_ENCODING, "replace")

    def connected_host_name(self, handle):
        """The endpoint's address as dotted text (OrbNetGetConnectedHostName)."""
        out = ctypes.create_string_buffer(16)
        if self.lib.OrbNetGetConnectedHostName(handle, out) != 1:
            raise ValueError("OrbNetGetConnectedHostName: the handle is absent")
        return out.value.decode("ascii")

    def ip2name(self, address):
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
