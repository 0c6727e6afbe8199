"""Small helpers of the Python tests."""

import os
import pathlib
import shutil
import subprocess

import pytest

# The workflow of examples/workflow, in the source tree the tests run from.
WORKFLOW = pathlib.Path(os.environ.get("MSNAV_SOURCE_DIR", ".")) / "examples" / "workflow"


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


def snakemake(*args, cwd, env=None, check=True, timeout=400):
    """snakemake with the workflow's Snakefile and ARGS, in cwd; fails the test on a non-zero exit unless
    check is False. Bounded, so that a hanging workflow fails rather than holds up the suite."""
    if shutil.which("snakemake") is None:
        pytest.fail("snakemake is not installed (Debian: snakemake, installed by scripts/setup.sh)", pytrace=False)
    try:
        done = subprocess.run(
            ["snakemake", "-s", str(WORKFLOW / "Snakefile"), *args],
            cwd=cwd,
            capture_output=True,
            text=True,
            env=env or os.environ,
            timeout=timeout,
        )
    except subprocess.TimeoutExpired as late:
        parts = (late.stdout, late.stderr)
        said = b"".join(part if isinstance(part, bytes) else (part or "").encode() for part in parts)
        pytest.fail(f"snakemake {' '.join(args)} did not end within {timeout} s:\n{said.decode(errors='replace')}",
                    pytrace=False)
    if check:
        assert done.returncode == 0, done.stdout + done.stderr
    return done
