"""Rule merged_library: the runs' MGF libraries in one file, run by run, block by block as written."""

import shutil

with open(snakemake.output[0], "wb") as merged:
    for library in snakemake.input:
        with open(library, "rb") as part:
            shutil.copyfileobj(part, merged)
