"""Rule cohort: one line per run, tab-separated, from the run's documents and its library."""

import csv
import json
import sys

sys.path.insert(0, snakemake.scriptdir)
from runs import OPTION_KEYS  # noqa: E402


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def count_blocks(path):
    with open(path, encoding="utf-8") as f:
        return sum(1 for line in f if line.strip() == "BEGIN IONS")


def range_of(info, key, side):
    """One side of a range of the info document, to four decimals; empty when the run has none."""
    value = info.get(key)
    return "" if value is None else round(value[side], 4)


inputs = snakemake.input
infos = [load(p) for p in inputs.info]
orders = sorted({int(order) for info in infos for order in info["scans_by_order"]})
columns = ["run", "file", "size", "reader", "scans"] + [f"ms{order}" for order in orders]
columns += ["time_low", "time_high", "msn_time_low", "msn_time_high", "precursors", "filters", "library_spectra"]
# The options the results were made with, as options.json records them (empty: the run's own).
columns += list(OPTION_KEYS)

with open(snakemake.output[0], "w", newline="", encoding="utf-8") as out:
    table = csv.writer(out, delimiter="\t", lineterminator="\n")
    table.writerow(columns)
    for name, info, filters, tree, library, options in zip(
        snakemake.params.runs, infos, inputs.filters, inputs.tree, inputs.library, map(load, inputs.options)
    ):
        row = [name, info["file"], info["size"], info["reader"], info["scans"]]
        row += [info["scans_by_order"].get(str(order), 0) for order in orders]
        row += [range_of(info, "time_range", "low"), range_of(info, "time_range", "high")]
        row += [range_of(info, "msn_time_range", "low"), range_of(info, "msn_time_range", "high")]
        row += [len(load(tree)["items"]), len(load(filters)["filters"]), count_blocks(library)]
        row += ["" if options[key] is None else options[key] for key in OPTION_KEYS]
        table.writerow(row)
