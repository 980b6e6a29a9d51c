"""orbnet for Python hosts: the exports of include/orbnet.h over ctypes.

The header is the contract; this module only says it in Python. Names are
the exports' own and the records' fields are the header's, so the header's
comments document both.

    import orbnet
    lib = orbnet.load()            # or orbnet.load("/path/to/liborbnet.so.0")
    lib.OrbNetInit()

Text goes in as bytes; a buffer the library writes into (received data, a
host name) is a ctypes.create_string_buffer of the size the header asks for.
"""
import ctypes
import os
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

_int, _unsigned, _text, _data = ctypes.c_int, ctypes.c_uint, ctypes.c_char_p, ctypes.c_void_p
_addr_p = ctypes.POINTER(OrbNetAddr)

# (name, result, arguments), in the header's order.
FUNCTIONS = (
    ("OrbNetInit", _int, ()),
    ("OrbNetDone", _int, ()),
    ("OrbNetReadToFile", _int, ()),
    ("OrbNetSendFile", _int, ()),
    ("FillAddr", _int, (_addr_p, _text, _int)),
    ("constr_name", _int, (ctypes.POINTER(OrbNetSockAddr), _text, _int)),
    ("OrbNetGetFullHostName", _int, (_text, _text)),
    # The text belongs to the library: ctypes copies it into bytes at once.
    ("OrbNetIP2Name", _text, (ctypes.c_uint32,)),
    ("OrbNetGetConnectedHostName", _int, (OrbNetHandle, _text)),
    ("OrbNetGetConnectedHostIP", _int, (OrbNetHandle, ctypes.POINTER(ctypes.c_uint32))),
    ("OrbNetConnect", OrbNetHandle, (OrbNetAddr, _int)),
    ("OrbNetServerStart", OrbNetHandle, (OrbNetAddr,)),
    ("OrbNetServerWaitForConnection", OrbNetHandle, (OrbNetHandle, _int)),
    ("OrbNetServerStop", None, (OrbNetHandle,)),
    ("OrbNetCloseConnection", None, (OrbNetHandle,)),
    ("OrbNetRecv", _int, (OrbNetHandle, _text, _int, _int)),
    ("OrbNetRecvBuffer", _int, (OrbNetHandle, _text, _unsigned, _int)),
    ("OrbNetSend", _int, (OrbNetHandle, _text, _unsigned, _int)),
    ("OrbNetSendBuffer", _int, (OrbNetHandle, _data, _unsigned, _int)),
    ("OrbNetSendRetCode", _int, (OrbNetHandle, _int)),
    ("OrbNetRecvRetCode", _int, (OrbNetHandle,)),
    ("OrbNetServerDgStart", OrbNetHandle, (OrbNetAddr,)),
    ("OrbNetDgRecv", _int, (OrbNetHandle, _text, _int, _addr_p, _int)),
    ("OrbNetDgSend", _int, (OrbNetAddr, _data, _int)),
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
