#!/usr/bin/env python3
"""Lists what a CTest run did not check, each with its reason: the tests it
skipped, and the parts of tests that ran but could not make one of their
checks here (the lines "[  SKIP    ] why" they print). CTest itself names
skipped tests without their reasons.

    tools/skipped.py REPORT [STATUS]

REPORT is the run's JUnit report (ctest --output-junit FILE); the script
exits with STATUS (default 0), so that it can follow ctest in one command
line and keep ctest's exit status.
"""
import sys
import xml.etree.ElementTree as ElementTree

PART_MARK = "[  SKIP    ]"


def lines_of(case):
    out = case.find("system-out")
    text = out.text if out is not None and out.text else ""
    return [line.rstrip("\r") for line in text.splitlines()]


def reason_of_skipped(case):
    """The reason a skipped test printed: GoogleTest's message after
    "file:line: Skipped", or a script's "SKIPPED: why" or "orbnet-skip: why"
    line; else what CTest recorded."""
    lines = lines_of(case)
    for i, line in enumerate(lines):
        if line.endswith(": Skipped"):
            message = []
            for rest in lines[i + 1:]:
                if rest.startswith("[  SKIPPED ]"):
                    break
                if rest.strip():
                    message.append(rest.strip())
            if message:
                return " ".join(message)
    for line in lines:
        for mark in ("SKIPPED:", "orbnet-skip:"):
            if mark in line:
                return line.split(mark, 1)[1].strip()
    skipped = case.find("skipped")
    return skipped.get("message", "") if skipped is not None else ""


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    status = int(argv[2]) if len(argv) == 3 else 0
    try:
        suite = ElementTree.parse(argv[1]).getroot()
    except (OSError, ElementTree.ParseError) as why:
        print(f"skipped: no test report to read ({why})", file=sys.stderr)
        return status or 1
    skipped, parts = [], []
    for case in suite.iter("testcase"):
        name = case.get("name", "?")
        if case.get("status") == "notrun":
            skipped.append(f"{name}: {reason_of_skipped(case)}")
        parts += [f"{name}: {line.split(PART_MARK, 1)[1].strip()}" for line in lines_of(case) if PART_MARK in line]
    when = suite.get("timestamp", "")
    print(f"Skipped in the test run of {when}: {len(skipped) or 'none'}")
    for line in skipped:
        print(f"  {line}")
    if parts:
        print(f"Checks not made inside tests that ran: {len(parts)}")
        for line in parts:
            print(f"  {line}")
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
