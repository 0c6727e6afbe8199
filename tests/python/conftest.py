"""Shared pieces of the Python tests: the built command line, the runs they work on, and the package.

CTest sets MSNAV_EXE (the msnav program), MSNAV_MAKE_RUNS (the run writer of this folder),
MSNAV_SOURCE_DIR and MSNAV_TEST_OUTPUT; PYTHONPATH points at the build tree's package. A missing
program fails the tests that need it instead of skipping them.
"""

import json
import os
import pathlib
import subprocess

import pytest


def _required(name):
    value = os.environ.get(name)
    if not value:
        pytest.fail(f"{name} is not set: run these tests through ctest", pytrace=False)
    return value


def _program(name):
    path = pathlib.Path(_required(name))
    if not os.access(path, os.X_OK):
        pytest.fail(f"{name}={path} is not an executable program: build the project first", pytrace=False)
    return path


class Cli:
    """The msnav command line: its outputs, parsed, for comparison with the module."""

    def __init__(self, exe):
        self.exe = exe

    def run(self, *args, check=True):
        done = subprocess.run([str(self.exe), *map(str, args)], capture_output=True, text=True)
        if check and done.returncode != 0:
            raise AssertionError(f"msnav {' '.join(map(str, args))} failed ({done.returncode}): {done.stderr}")
        return done

    def filters(self, run, *options):
        return self.run("filters", run, *options).stdout.splitlines()

    def items(self, run, *options):
        return self.run("tree", run, "--items", *options).stdout.splitlines()

    def spectrum(self, run, *args):
        """The JSON document of `msnav spectrum RUN ARGS...` (a label or --scan N, then options)."""
        return json.loads(self.run("spectrum", run, *args, "--format", "json").stdout)

    def document(self, command, run, *flags):
        """The JSON document of `msnav COMMAND RUN --format json FLAGS...` (tree, filters, info)."""
        return json.loads(self.run(command, run, "--format", "json", *flags).stdout)

    def error(self, *args):
        """The message of a failing command, without the program's prefix."""
        done = self.run(*args, check=False)
        assert done.returncode != 0, f"msnav {' '.join(map(str, args))} did not fail"
        line = done.stderr.strip()
        assert line.startswith("msnav: "), line
        return line[len("msnav: "):]


@pytest.fixture(scope="session")
def cli():
    return Cli(_program("MSNAV_EXE"))


@pytest.fixture(scope="session")
def sample():
    return pathlib.Path(_required("MSNAV_SOURCE_DIR")) / "examples" / "sample.mzML"


@pytest.fixture(scope="session")
def runs(tmp_path_factory):
    """The test runs of make_python_runs, by name: small, ms2only, profile, deep, shared."""
    folder = tmp_path_factory.mktemp("runs")
    subprocess.run([str(_program("MSNAV_MAKE_RUNS")), str(folder)], check=True)
    return {path.stem: path for path in folder.glob("*.mzML")}


@pytest.fixture(scope="session")
def msnav():
    import msnav as module

    return module


@pytest.fixture(scope="session")
def large_run_writer():
    """The benchmark run writer of tests/fixtures (make_large_run PATH COUNT)."""
    return _program("MSNAV_MAKE_LARGE_RUN")
