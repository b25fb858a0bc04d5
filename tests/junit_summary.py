#!/usr/bin/python3
"""Sums up a CTest JUnit report for tests/run-all: a first line of counts,
then "failed: NAME" for each failed test and "skipped: REASON" for each
skipped test, and for each skipped part of a test (a line of its output
that begins "Skipped: ").

Usage: junit_summary.py REPORT.xml"""
import re
import sys
import xml.etree.ElementTree as ET


def main():
    passed = failed = skipped = 0
    lines = []
    for case in ET.parse(sys.argv[1]).getroot().iter("testcase"):
        name = case.get("name", "").split("  #")[0]
        output = case.findtext("system-out") or ""
        parts = re.findall(r"^Skipped: (.+)$", output, re.M)
        if case.find("skipped") is not None or case.get("status") == "notrun":
            skipped += 1
            # GoogleTest's own line for a skip, then its message.
            reason = re.search(r": Skipped\n(.+)", output)
            if reason:
                lines.append("skipped: " + reason.group(1).strip())
            elif not parts:
                lines.append("skipped: " + name)
        elif case.find("failure") is not None or case.get("status") == "fail":
            failed += 1
            lines.append("failed: " + name)
        else:
            passed += 1
        lines += ["skipped: " + part.strip() for part in parts]
    print(f"{passed} passed, {failed} failed, {skipped} skipped")
    print("\n".join(lines))


if __name__ == "__main__":
    main()
