"""Prints the records' sizes, their fields' offsets and sizes, the handle
values and the functions as this module declares them, in the form of
hosts/layout.c, for the test to compare with the C header's.

    python3 layout.py [library path]
"""
import ctypes
import sys

import orbnet


def main():
    for record in (orbnet.OrbNetAddr, orbnet.OrbNetSockAddr, orbnet.OrbNetEndpoint):
        print("size %s %d" % (record.__name__, ctypes.sizeof(record)))
        for field, _ in record._fields_:
            print("offset %s.%s %d" % (record.__name__, field, getattr(record, field).offset))
            print("size %s.%s %d" % (record.__name__, field, getattr(record, field).size))
    for name in ("ORBNET_FAILED", "ORBNET_TIMED_OUT", "ORBNET_INVALID"):
        print("value %s %d" % (name, ctypes.c_ssize_t(getattr(orbnet, name) or 0).value))
    print("value ORBNET_NO_SOCKET %d" % orbnet.ORBNET_NO_SOCKET)
    # Loading binds every declared name: one the library lacks fails here.
    orbnet.load(sys.argv[1] if len(sys.argv) > 1 else None)
    for name, _, _ in orbnet.FUNCTIONS:
        print("function " + name)


if __name__ == "__main__":
    main()
