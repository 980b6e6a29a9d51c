#!/usr/bin/env python3
"""Makes one Python wheel of orbnet: the package `orbnet` (the ctypes
declarations and object layer of hosts/python, marked as typed by
`py.typed`) with the library of one platform beside it. The version given
must be the module's `__version__` (the header's, which the host checks
compare).

    tools/wheel.py --version X.Y.Z --library FILE --platform TAG --dist DIR
                   [--module hosts/python/orbnet.py] [--license LICENSE]
    tools/wheel.py --manylinux FILE      prints the Linux tag FILE meets

TAG is win32, win_amd64 or "manylinux" for a Linux library: the tag then
comes from the library itself (the newest GLIBC_ symbol version it needs),
so it holds whatever the build links. Nothing outside Python's standard
library is used, and the same inputs give the same bytes: the entries are
in a fixed order, dated SOURCE_DATE_EPOCH, with fixed modes.
"""
import argparse
import base64
import hashlib
import os
import re
import subprocess
import sys
import time
import zipfile

# Libraries a manylinux wheel may need from the system (PEP 600 leaves the
# set to the tag's policy; these are the ones every glibc system has).
SYSTEM_LIBRARIES = {
    "libc.so.6", "libm.so.6", "libdl.so.2", "librt.so.1", "libpthread.so.0",
    "libgcc_s.so.1", "libstdc++.so.6", "ld-linux-x86-64.so.2",
}

# The library's file name inside the package: the one load() looks for.
LIBRARY_NAMES = {"win32": "orbnet.dll", "win_amd64": "orbnet.dll"}
LINUX_LIBRARY_NAME = "liborbnet.so.0"

SUMMARY = "orbnet: IPv4 TCP and UDP with bounded waits, through a small C library (ctypes bindings)"


def needs(library):
    """(NEEDED libraries, {file: [versions]}) of an ELF library, by readelf."""
    dynamic = subprocess.run(["readelf", "-d", "-W", library], check=True,
                             capture_output=True, text=True).stdout
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", dynamic)
    versions = subprocess.run(["readelf", "-V", "-W", library], check=True,
                              capture_output=True, text=True).stdout
    by_file, current, in_needs = {}, None, False
    for line in versions.splitlines():
        if line.startswith("Version needs section"):
            in_needs = True
        elif line.startswith("Version") and "section" in line:
            in_needs = False
        elif in_needs:
            match = re.search(r"File: (\S+)", line)
            if match:
                current = by_file.setdefault(match.group(1), [])
            match = re.search(r"Name: (\S+)", line)
            if match and current is not None:
                current.append(match.group(1))
    return needed, by_file


def manylinux_tag(library):
    """manylinux_2_N_x86_64, N the newest GLIBC_2.N the library needs; fails
    for a library that needs one outside the system's own set."""
    needed, by_file = needs(library)
    foreign = sorted(set(needed) - SYSTEM_LIBRARIES)
    if foreign:
        raise SystemExit("wheel: %s needs %s, which a manylinux system need not have"
                         % (library, ", ".join(foreign)))
    glibc = [tuple(int(n) for n in v[len("GLIBC_"):].split("."))
             for versions in by_file.values() for v in versions
             if re.fullmatch(r"GLIBC_\d+(\.\d+)+", v)]
    # Never below glibc 2.17 (manylinux2014): the policies of older tags
    # also limit the compiler runtime's versions, which are not read here.
    newest = max(max(glibc, default=(2, 17))[:2], (2, 17))
    return "manylinux_%d_%d_x86_64" % newest


def record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return "%s,sha256=%s,%d" % (name, digest, len(data))


def build(args):
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "315532800"))
    # A zip entry's date cannot be before 1980.
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    platform = args.platform
    if platform == "manylinux":
        platform = manylinux_tag(args.library)
        library_name = LINUX_LIBRARY_NAME
    else:
        library_name = LIBRARY_NAMES[platform]
    version = args.version
    info = "orbnet-%s.dist-info" % version
    with open(args.module, "rb") as f:
        module = f.read()
    declared = re.search(rb'^__version__ = "([^"]*)"$', module, re.M)
    if not declared or declared.group(1).decode() != version:
        raise SystemExit("wheel: %s gives __version__ %s, not %s"
                         % (args.module, declared.group(1).decode() if declared else "none", version))
    with open(args.library, "rb") as f:
        library = f.read()
    with open(args.license, "rb") as f:
        license_text = f.read()
    metadata = "\n".join([
        "Metadata-Version: 2.1",
        "Name: orbnet",
        "Version: " + version,
        "Summary: " + SUMMARY,
        "License: MIT",
        "Classifier: License :: OSI Approved :: MIT License",
        "Classifier: Programming Language :: Python :: 3",
        "Requires-Python: >=3.6",
        "License-File: LICENSE",
        "",
        "The orbnet library (%s inside this wheel) and its declarations for" % library_name,
        "Python's ctypes. `orbnet.connect`, `orbnet.listen` and",
        "`orbnet.datagram_endpoint` give connections, listeners and datagram",
        "endpoints as objects; `import orbnet; lib = orbnet.load()` loads the",
        "library that lies beside the module for its raw functions,",
        "`orbnet.load(path)` another one.",
        "",
    ]).encode()
    wheel = "\n".join([
        "Wheel-Version: 1.0",
        "Generator: orbnet tools/wheel.py",
        "Root-Is-Purelib: false",
        "Tag: py3-none-" + platform,
        "",
    ]).encode()
    # (name, bytes, mode): the package, then its metadata, RECORD last.
    entries = [
        ("orbnet/__init__.py", module, 0o644),
        # PEP 561: the module's inline type hints are for type checkers.
        ("orbnet/py.typed", b"", 0o644),
        ("orbnet/" + library_name, library, 0o644),
        (info + "/LICENSE", license_text, 0o644),
        (info + "/METADATA", metadata, 0o644),
        (info + "/WHEEL", wheel, 0o644),
    ]
    record = "".join(record_line(n, d) + "\n" for n, d, _ in entries) + info + "/RECORD,,\n"
    entries.append((info + "/RECORD", record.encode(), 0o644))

    name = "orbnet-%s-py3-none-%s.whl" % (version, platform)
    path = os.path.join(args.dist, name)
    with zipfile.ZipFile(path + ".part", "w") as archive:
        for entry, data, mode in entries:
            item = zipfile.ZipInfo(entry, stamp)
            item.compress_type = zipfile.ZIP_DEFLATED
            item.create_system = 3  # Unix, so that the mode below counts
            item.external_attr = (0o100000 | mode) << 16
            archive.writestr(item, data, compresslevel=9)
    os.replace(path + ".part", path)
    print(name)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--manylinux", metavar="FILE", help="print the manylinux tag of FILE")
    parser.add_argument("--version")
    parser.add_argument("--library")
    parser.add_argument("--platform", choices=["manylinux"] + sorted(LIBRARY_NAMES))
    parser.add_argument("--dist")
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--module", default=os.path.join(here, "..", "hosts", "python", "orbnet.py"))
    parser.add_argument("--license", default=os.path.join(here, "..", "LICENSE"))
    args = parser.parse_args()
    if args.manylinux:
        print(manylinux_tag(args.manylinux))
        return
    if not (args.version and args.library and args.platform and args.dist):
        parser.error("--version, --library, --platform and --dist are needed")
    build(args)


if __name__ == "__main__":
    sys.exit(main())
