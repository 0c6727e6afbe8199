"""Opening a run of the workflow with the discovery options of its configuration, and the jobs' logs."""

import contextlib
import json
import os
import pathlib
import sys
import tempfile
import warnings

import msnav

# The options each per-run output depends on; the rules take them as parameters, so that a changed
# --config makes them again, and options.json records them.
OPTION_KEYS = ("tolerance", "time", "mass", "backend")


def run_options(config):
    """The options of the configuration as msnav.Run takes them: tolerance (m/z) and the time and mass
    windows (texts) None where empty, the backend "fast" unless given. Raises ValueError with msnav's
    message for a value it cannot take."""

    def given(key):
        value = config.get(key, "")
        return None if value in ("", None) else value

    tolerance = given("tolerance")
    if tolerance is not None and not isinstance(tolerance, bool):
        try:
            tolerance = float(tolerance)
        except ValueError:
            pass  # msnav names what it expects
    options = {
        "tolerance": tolerance,
        "time": None if given("time") is None else str(given("time")),
        "mass": None if given("mass") is None else str(given("mass")),
        "backend": str(config.get("backend") or "fast"),
    }
    # msnav checks the options before it looks for the run: a path that cannot exist shows whether it
    # takes them, with its own message.
    with tempfile.TemporaryDirectory() as folder:
        try:
            msnav.Run(os.path.join(folder, "absent.mzML"), **options)
        except FileNotFoundError:
            pass
        except (TypeError, ValueError) as refused:
            raise ValueError(f"--config {refused}") from None
    return options


def open_run(path, options, threads=None):
    """msnav.Run with the options of run_options."""
    return msnav.Run(path, threads=threads, **options)


def write_json(path, document):
    """The document as the command line writes its JSON: two-blank indents and a final line feed."""
    text = json.dumps(document, indent=2, ensure_ascii=False) + "\n"
    try:
        data = text.encode("utf-8")
    except UnicodeEncodeError:  # a file name that is not UTF-8: its bytes as JSON escapes
        data = (json.dumps(document, indent=2) + "\n").encode("ascii")
    pathlib.Path(path).write_bytes(data)


@contextlib.contextmanager
def job_log(path):
    """The job's log, open for writing: what msnav warns while the job runs goes into it, and so does
    the message of a failure ("msnav: ..."), which ends the job with exit status 1."""
    with open(path, "w", encoding="utf-8", errors="backslashreplace") as log:

        def note(message, category, filename, lineno, file=None, line=None):
            print(f"warning: {message}", file=log, flush=True)

        with warnings.catch_warnings():
            warnings.simplefilter("always")
            warnings.showwarning = note
            try:
                yield log
            except (msnav.Error, OSError, ValueError, TypeError) as failed:
                message = failed.strerror if isinstance(failed, FileNotFoundError) and failed.strerror else failed
                print(f"msnav: {message}", file=log, flush=True)
                print(f"msnav: {message}", file=sys.stderr, flush=True)
                raise SystemExit(1) from None
