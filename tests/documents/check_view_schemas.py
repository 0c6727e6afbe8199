#!/usr/bin/python3
"""Checks the documents msnav view serves (chromatograms, scan headers, an item's scans, library hits and
records) against their schemas in docs/schemas, and that each schema rejects a document with a fault.

Usage: check_view_schemas.py MSNAV SCHEMA_DIR RUN
"""
import json
import re
import subprocess
import sys
import tempfile
import urllib.parse
import urllib.request

from schema_cases import check_cases, drop, set_to


def main():
    msnav, schema_dir, run = sys.argv[1:4]
    folder = tempfile.TemporaryDirectory()
    library = folder.name + "/sample.mgf"
    subprocess.run([msnav, "export", run, "--all", "-o", library], check=True, capture_output=True)
    view = subprocess.Popen([msnav, "view", run, "--library", library], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
    try:
        line = view.stdout.readline()
        address = re.search(r"(http://\S+/)", line)
        if not address:
            sys.exit(f"msnav view printed no address: {line}")
        base = address.group(1) + "api/runs/" + urllib.parse.quote(run.rsplit("/", 1)[-1]) + "/"

        def document(what, at=None, **params):
            url = (at or base) + what + ("?" + urllib.parse.urlencode(params) if params else "")
            for _ in range(200):
                try:
                    with urllib.request.urlopen(url) as answer:
                        return json.load(answer)
                except urllib.error.HTTPError as e:
                    if e.code != 409:  # still opening
                        sys.exit(f"{url}: {e.code} {e.read().decode()}")
                subprocess.run(["sleep", "0.05"])
            sys.exit(f"{url}: the run never opened")

        composite = "Composite spectrum MS3 788.90,650.40"
        cases = {
            "chromatogram": [document("chromatogram"), document("chromatogram", kind="bpc"),
                             document("chromatogram", kind="xic", mz="788.9", tolerance="0.5")],
            "scan": [document("scan", scan="11"), document("scan", scan="1")],
            "item-scans": [document("item-scans", item=composite)],
            "search": [document("hits", item=composite), document("hits", scan="11", score="cosine")],
            "library-record": [document("record", at=address.group(1) + "api/libraries/", library="0", record="1")],
        }
    finally:
        view.terminate()
        view.wait()

    faults = {
        "chromatogram": [drop("points"), set_to("kind", "uv"), set_to("time", ["1"]), set_to("extra", 1)],
        "scan": [drop("precursors"), set_to("ms_level", 0), lambda d: d["precursors"][0].pop("mz"),
                 set_to("base_peak", {"mz": 1})],
        "item-scans": [drop("scans"), lambda d: d["scans"][0].pop("time")],
        "search": [drop("hits"), lambda d: d["hits"][0].pop("score"), lambda d: d["hits"][0].__setitem__("kind", "x")],
        "library-record": [drop("mz"), set_to("record", 0), set_to("precursors", [-1])],
    }
    check_cases(schema_dir, cases, faults)


main()
