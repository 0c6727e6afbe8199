"""Small helpers of the Python tests."""

import pathlib


def indented(items, depth=0):
    """TreeItems as `msnav tree --items` lists them: one label a line, two blanks a level."""
    lines = []
    for item in items:
        lines.append("  " * depth + item.label)
        lines.extend(indented(item.children, depth + 1))
    return lines


def rss_kib():
    """The resident set size of this process, in KiB."""
    for line in pathlib.Path("/proc/self/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    raise AssertionError("no VmRSS in /proc/self/status")
