"""Opening a run of the workflow with the discovery options of its configuration."""

import json
import pathlib

import msnav


def open_run(path, config, threads=None):
    """msnav.Run with the config's tolerance, time, mass and backend (empty values: the defaults)."""

    def given(key):
        value = config.get(key, "")
        return None if value in ("", None) else value

    tolerance = given("tolerance")
    return msnav.Run(
        path,
        tolerance=None if tolerance is None else float(tolerance),
        time=given("time"),
        mass=given("mass"),
        backend=config.get("backend") or "fast",
        threads=threads,
    )


def write_json(path, document):
    """The document as the command line writes its JSON: two-blank indents and a final line feed."""
    text = json.dumps(document, indent=2, ensure_ascii=False) + "\n"
    pathlib.Path(path).write_text(text, encoding="utf-8")
