#!/usr/bin/env python3
"""Rewrites a .nupkg so that the same contents give the same bytes:

    tools/nuget/normalise.py PACKAGE

nuget pack stamps every entry with the time of packing, names the
core-properties part and the relationships after counters or GUIDs of its
own, and writes the packing machine's system version into that part. Here
every entry gets SOURCE_DATE_EPOCH, the part a fixed name, the
relationships fixed ids, the properties no system version, and the entries
a fixed order ([Content_Types].xml, _rels/.rels, the .nuspec, then by name).
"""
import os
import re
import sys
import time
import zipfile

PROPERTIES = "package/services/metadata/core-properties/orbnet.psmdcp"


def order(name):
    first = ["[Content_Types].xml", "_rels/.rels"]
    if name in first:
        return (first.index(name), name)
    if name.endswith(".nuspec"):
        return (2, name)
    if name.endswith(".psmdcp"):
        return (4, name)
    return (3, name)


def main(path):
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "315532800"))
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    with zipfile.ZipFile(path) as archive:
        entries = {item.filename: archive.read(item) for item in archive.infolist()}
    parts = [name for name in entries if name.endswith(".psmdcp")]
    if len(parts) != 1 or "_rels/.rels" not in entries:
        raise SystemExit("normalise: %s is not a package as nuget pack makes it" % path)
    old = parts[0]
    entries[PROPERTIES] = re.sub(rb"(<lastModifiedBy>[^<;]*)[^<]*(</lastModifiedBy>)", rb"\1\2",
                                 entries.pop(old))
    rels = entries["_rels/.rels"].decode("utf-8-sig").replace("/" + old, "/" + PROPERTIES)
    counter = iter(range(1000))
    rels = re.sub(r'Id="[^"]*"', lambda _: 'Id="R%d"' % next(counter), rels)
    entries["_rels/.rels"] = rels.encode("utf-8")
    with zipfile.ZipFile(path + ".part", "w") as archive:
        for name in sorted(entries, key=order):
            item = zipfile.ZipInfo(name, stamp)
            item.compress_type = zipfile.ZIP_DEFLATED
            item.external_attr = 0o644 << 16
            archive.writestr(item, entries[name], compresslevel=9)
    os.replace(path + ".part", path)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        raise SystemExit("usage: normalise.py PACKAGE")
    main(sys.argv[1])
