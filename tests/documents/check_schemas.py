#!/usr/bin/python3
"""Checks the JSON documents msnav prints against the schemas in docs/schemas, and that each schema
rejects a document with a fault (so that a schema which accepts anything cannot pass).

Usage: check_schemas.py MSNAV SCHEMA_DIR RUN
"""
import json
import os
import subprocess
import sys
import tempfile

from schema_cases import check_cases, drop, set_to


def main():
    msnav, schema_dir, run = sys.argv[1:4]

    def document(*args):
        result = subprocess.run([msnav, *args, "--format", "json"], capture_output=True, text=True)
        if result.returncode != 0:
            sys.exit(f"msnav {' '.join(args)} failed ({result.returncode}): {result.stderr}")
        return json.loads(result.stdout)

    filters = document("filters", run)
    composite = next(f for f in filters["filters"] if f.startswith("Composite"))
    tree_items = document("tree", run, "--items")
    first_single = None
    stack = list(tree_items["items"])
    while stack and first_single is None:
        item = stack.pop(0)
        if item["kind"] == "single spectrum":
            first_single = item["label"]
        stack = item["children"] + stack

    # A library of the run's own composites, searched with them and with their trees.
    library = os.path.join(tempfile.mkdtemp(prefix="msnav-schemas-"), "library.mgf")
    subprocess.run([msnav, "export", run, "--all", "-o", library], check=True, capture_output=True)

    cases = {
        "search": [document("search", run, "--library", library),
                   document("search", run, "--library", library, "--tree")],
        "tree": [document("tree", run), tree_items, document("tree", run, "--by-experiment")],
        "filters": [filters],
        "info": [document("info", run)],
        "spectrum": [document("spectrum", run, composite), document("spectrum", run, first_single),
                     document("spectrum", run, "--scan", "1")],
    }

    # One fault per schema that a schema must catch.
    faults = {
        "search": [drop("hits"), set_to("score", "dot"),
                   lambda d: d["hits"][0].__setitem__("rank", 0),
                   lambda d: d["hits"][0].pop("precursor_ppm")],
        "tree": [drop("items"), set_to("view", "by mass"),
                 lambda d: d["items"][0].__setitem__("kind", "level"),
                 lambda d: d["items"][0]["children"][0].pop("label")],
        "filters": [drop("filters"), set_to("filters", ["a", "a"])],
        "info": [drop("scans_by_order"), set_to("reader", "other"), set_to("time_range", {"low": 1})],
        "spectrum": [drop("data_type"), set_to("kind", "sum"), set_to("peaks", [[1.0]]),
                     set_to("extra", 1)],
    }

    check_cases(schema_dir, cases, faults)


if __name__ == "__main__":
    main()
