"""The type stubs against the compiled module (mypy's stubtest: names, signatures, defaults), and a
typed script checked against them."""

import os
import pathlib
import subprocess
import sys

HERE = pathlib.Path(__file__).parent


def mypy(*args):
    return subprocess.run([sys.executable, "-m", *args], capture_output=True, text=True, env=os.environ)


def test_stubs_describe_the_module():
    done = mypy("mypy.stubtest", "msnav", "--allowlist", str(HERE / "stubtest-allowlist.txt"))
    assert done.returncode == 0, done.stdout + done.stderr


def test_typed_use_checks_and_misuse_is_caught(tmp_path):
    good = tmp_path / "good.py"
    good.write_text(
        """
import msnav
import numpy as np

with msnav.Run("run.mzML", tolerance=0.5, time=(None, 20.0), mass="400:800") as run:
    texts: list[str] = run.filters()
    spectrum = run.spectrum(texts[0], normalize=True)
    total: float = float(np.sum(spectrum.intensity))
    first: int = spectrum.first_scan
    label: str = spectrum.labels[0]["text"]
    for item in run.tree("experiment", scans=True):
        scan: int | None = item.scan
        kinds = [child.kind for child in item.walk()]
    info = run.info()
"""
    )
    bad = tmp_path / "bad.py"
    bad.write_text(
        """
import msnav

run = msnav.Run("run.mzML", backend="other")
count: str = run.spectrum(scan=3).scans
run.tree(view="time")
"""
    )
    checked = mypy("mypy", "--strict", "--no-incremental", "--cache-dir", str(tmp_path / "cache"), str(good))
    assert checked.returncode == 0, checked.stdout
    caught = mypy("mypy", "--no-incremental", "--cache-dir", str(tmp_path / "cache"), str(bad))
    assert caught.returncode == 1
    errors = [line for line in caught.stdout.splitlines() if ": error: " in line]
    assert [(line.split(":")[1], line.split("  ")[-1]) for line in errors] == [
        ("4", "[arg-type]"),
        ("5", "[assignment]"),
        ("6", "[arg-type]"),
    ], caught.stdout
