"""Errors from msnav.Run: the command line's messages for the same faults, Python's own exception types
for bad arguments, and no fault that takes the interpreter down."""

import errno
import os
import subprocess
import sys

import pytest

LABEL = "Composite spectrum MS3 788.90,650.40"


@pytest.fixture(scope="module")
def damaged(tmp_path_factory, sample):
    """Runs that cannot be read: truncated, empty, not XML, a folder."""
    folder = tmp_path_factory.mktemp("damaged")
    data = sample.read_bytes()
    (folder / "truncated.mzML").write_bytes(data[: len(data) // 3])
    (folder / "empty.mzML").write_bytes(b"")
    (folder / "text.mzML").write_text("not a run\n")
    (folder / "folder.mzML").mkdir()
    return folder


@pytest.mark.parametrize("name", ["truncated", "empty", "text", "folder"])
def test_unreadable_runs_raise_msnav_error_with_the_command_lines_message(msnav, cli, damaged, name):
    path = damaged / f"{name}.mzML"
    with pytest.raises(msnav.Error) as raised:
        msnav.Run(path)
    assert str(raised.value) == cli.error("filters", path)


def test_a_missing_run_is_file_not_found(msnav, cli, tmp_path):
    path = tmp_path / "absent.mzML"
    with pytest.raises(FileNotFoundError) as raised:
        msnav.Run(path)
    assert raised.value.errno == errno.ENOENT
    assert raised.value.strerror == cli.error("filters", path)


@pytest.mark.parametrize(
    "label",
    [
        "Composite spectrum MS3 1.00,2.00",  # names nothing
        "MS2 precursor 788.90",  # an item that gives no spectrum
        "Composite  spectrum MS3 788.90,650.41",  # near a label, with a doubled blank
        "\u00fc" * 10000,
    ],
    ids=["unknown", "precursor-item", "near", "long"],
)
def test_labels_that_give_no_spectrum_raise_the_command_lines_message(msnav, cli, sample, label):
    with msnav.Run(sample) as run:
        with pytest.raises(msnav.Error) as raised:
            run.spectrum(label)
        assert str(raised.value) == cli.error("spectrum", sample, label)
        # The run stays usable.
        assert run.spectrum(LABEL).kind == "composite"


@pytest.mark.parametrize(
    "options,exception,message",
    [
        ({"tolerance": -1}, ValueError, "tolerance: expected a positive number"),
        ({"tolerance": float("nan")}, ValueError, "tolerance"),
        ({"tolerance": "10ppm"}, ValueError, "not ppm (at m/z 1,000, 10 ppm is tolerance=0.01)"),
        ({"tolerance": "wide"}, ValueError, "tolerance: expected a positive number of m/z"),
        ({"tolerance": b"0.5"}, TypeError, "tolerance: expected a number"),
        ({"tolerance": True}, TypeError, "tolerance"),
        ({"time": (5, 1)}, ValueError, "time: END lies before START"),
        ({"time": "a:b"}, ValueError, "time"),
        ({"time": (1, 2, 3)}, TypeError, "time: expected None"),
        ({"time": ("1", 2)}, TypeError, "time: the sides must be numbers"),
        ({"time": 5}, TypeError, "time"),
        ({"mass": (None, 800)}, ValueError, "mass"),
        ({"mass": "800:400"}, ValueError, "mass"),
        ({"mass": (float("inf"), 1e308)}, ValueError, "mass"),
        ({"backend": "other"}, ValueError, "backend: must be 'fast' or 'reference'"),
        ({"backend": None}, TypeError, ""),
        ({"threads": 0}, ValueError, "threads: must be from 1"),
        ({"threads": 10**30}, ValueError, "threads: must be from 1"),
        ({"threads": 65}, ValueError, "threads: must be from 1 to 64"),
        ({"threads": 2.5}, TypeError, "threads: expected a whole number"),
        ({"colour": "red"}, TypeError, ""),
    ],
)
def test_bad_options_raise_type_or_value_errors_before_reading(msnav, tmp_path, options, exception, message):
    # The path does not exist: the options are checked first.
    with pytest.raises(exception) as raised:
        msnav.Run(tmp_path / "never-read.mzML", **options)
    assert message in str(raised.value)


@pytest.mark.parametrize(
    "label,message", [(LABEL + "\x00tail", "NUL"), ("", "the item label is empty"), ("   ", "empty")]
)
def test_labels_that_are_no_labels_are_value_errors(msnav, sample, label, message):
    with msnav.Run(sample) as run:
        with pytest.raises(ValueError, match=message):
            run.spectrum(label)


@pytest.mark.parametrize("scan", [0, -1, 99999, 2**31 - 1])
def test_scans_the_run_does_not_hold_raise_the_command_lines_message(msnav, cli, sample, scan):
    with msnav.Run(sample) as run:
        with pytest.raises(msnav.Error) as raised:
            run.spectrum(scan=scan)
    assert str(raised.value) == cli.error("spectrum", sample, "--scan", scan)


@pytest.mark.parametrize("scan", [2**31, -(2**31) - 1, 2**40, -(2**63), 2**63, 2**70])
def test_numbers_no_scan_can_have_are_scans_the_run_does_not_hold(msnav, cli, sample, scan):
    """Any int is a scan number: one beyond what a scan number can be gets the message of a scan the
    run does not hold, from spectrum() and from the scans() iteration alike, never a bare RuntimeError."""
    message = cli.error("spectrum", sample, "--scan", 99999).replace("99999", str(scan))
    with msnav.Run(sample) as run:
        with pytest.raises(msnav.Error) as raised:
            run.spectrum(scan=scan)
        assert str(raised.value) == message
        read = []
        with pytest.raises(msnav.Error) as raised:
            for spectrum in run.scans([1, scan, 2]):
                read.append(spectrum.first_scan)
        assert str(raised.value) == message
        assert read == ([1] if -(2**63) <= scan < 2**63 else [])  # beyond 64 bits the call itself refuses
        assert run.spectrum(scan=2).first_scan == 2  # the run stays usable


@pytest.mark.parametrize(
    "path,exception",
    [(None, TypeError), (3, TypeError), (b"\xff", FileNotFoundError), ("", ValueError)],
    ids=["none", "number", "bytes", "empty"],
)
def test_bad_paths(msnav, path, exception):
    with pytest.raises(exception):
        msnav.Run(path)


@pytest.mark.parametrize(
    "call,exception,message",
    [
        (lambda run: run.spectrum(), TypeError, "give a label or a scan"),
        (lambda run: run.spectrum(LABEL, scan=3), TypeError, "not both"),
        (lambda run: run.spectrum(3), TypeError, ""),
        (lambda run: run.spectrum(scan="3"), TypeError, "scan: expected a whole number, got '3'"),
        (lambda run: run.spectrum(scan=True), TypeError, "scan: expected a whole number, got True"),
        (lambda run: run.spectrum(scan=3.0), TypeError, "scan: expected a whole number"),
        (lambda run: run.scans([2, False]), TypeError, "scans(): expected a whole number, got False"),
        (lambda run: run.scans("12"), TypeError, "scans(): expected None or scan numbers"),
        (lambda run: run.scans(12), TypeError, "scans(): expected None or scan numbers"),
        (lambda run: run.spectrum(LABEL, normalize="yes"), TypeError, ""),
        (lambda run: run.tree("time"), ValueError, "view: must be 'mass' or 'experiment'"),
        (lambda run: run.tree(view=None), TypeError, ""),
    ],
    ids=[
        "nothing", "both", "number-label", "text-scan", "bool-scan", "float-scan", "bool-in-scans", "text-scans",
        "number-scans", "text-normalize", "unknown-view", "none-view",
    ],
)
def test_bad_method_arguments(msnav, sample, call, exception, message):
    with msnav.Run(sample) as run:
        with pytest.raises(exception) as raised:
            call(run)
        assert message in str(raised.value)


def test_the_interpreter_survives_every_fault_in_one_process(tmp_path):
    """A child interpreter runs a string of faults and prints what each raised; it must end normally."""
    script = tmp_path / "faults.py"
    script.write_text(
        """
import gc, msnav, sys
faults = [
    lambda: msnav.Run(sys.argv[1], tolerance=-0.0),
    lambda: msnav.Run(sys.argv[2]),
    lambda: msnav.Run(sys.argv[1]).spectrum("\\udcff"),
    lambda: msnav.Run(sys.argv[1], mass=(1e-300, 1e300)).spectrum("Total composite spectrum for 0.00"),
]
for fault in faults:
    try:
        fault()
    except Exception as e:
        print(type(e).__name__)
run = msnav.Run(sys.argv[1])
s = run.spectrum("Composite spectrum MS3 788.90,650.40")
run.close()
del run
gc.collect()
print(len(s.mz), s.kind)
"""
    )
    done = subprocess.run(
        [sys.executable, str(script), os.environ["MSNAV_SOURCE_DIR"] + "/examples/sample.mzML", str(tmp_path)],
        capture_output=True,
        text=True,
        env=os.environ,
    )
    assert done.returncode == 0, done.stderr
    assert done.stdout.split() == ["ValueError", "Error", "TypeError", "Error", "449", "composite"]


def test_a_python_without_numpy_is_told_what_is_missing(tmp_path):
    # A numpy that cannot be imported stands first on the path, as in a Python that has none.
    (tmp_path / "numpy").mkdir()
    (tmp_path / "numpy" / "__init__.py").write_text("raise ImportError(\"No module named 'numpy'\")\n")
    path = os.pathsep.join([str(tmp_path), os.environ.get("PYTHONPATH", "")])
    done = subprocess.run(
        [sys.executable, "-c", "import msnav"],
        env={**os.environ, "PYTHONPATH": path},
        capture_output=True,
        text=True,
    )
    assert done.returncode != 0
    assert "msnav needs numpy" in done.stderr and "No module named 'numpy'" in done.stderr, done.stderr
