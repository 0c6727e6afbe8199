"""Rule library: every composite and total composite spectrum of one run as an MGF library, one block
each, in tree order (as msnav export --all writes it). A run without any gets an empty library."""

import pathlib
import sys

sys.path.insert(0, snakemake.scriptdir)
from runs import job_log, open_run  # noqa: E402

LIBRARY_KINDS = {"composite", "total composite"}

with job_log(snakemake.log[0]) as log:
    with open_run(snakemake.params.run, snakemake.params.options, snakemake.threads) as run:
        name = pathlib.Path(run.path).name
        if any(item.kind in LIBRARY_KINDS for top in run.tree() for item in top.walk()):
            count = run.export_all(snakemake.output[0])
        else:
            pathlib.Path(snakemake.output[0]).write_text("")
            count = 0
        print(f"{count} spectra from {name}", file=log)
