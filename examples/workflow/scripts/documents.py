"""Rule documents: the tree by precursor mass, the processing filter texts and the run header of one run
as JSON documents, with the keys of the command line's documents."""

import sys

sys.path.insert(0, snakemake.scriptdir)
from runs import job_log, open_run, write_json  # noqa: E402

with job_log(snakemake.log[0]) as log:
    with open_run(snakemake.params.run, snakemake.params.options, snakemake.threads) as run:
        for warning in run.warnings:
            print(f"warning: {warning}", file=log)
        write_json(
            snakemake.output.tree,
            {"run": run.path, "view": "mass", "scan_items": False, "items": [item.to_dict() for item in run.tree()]},
        )
        write_json(snakemake.output.filters, {"run": run.path, "filters": run.filters()})
        write_json(snakemake.output.info, run.info())
