"""Rule options: the options the run's results are made with, as msnav.Run takes them, and the run."""

import sys

sys.path.insert(0, snakemake.scriptdir)
from runs import write_json  # noqa: E402

write_json(snakemake.output[0], {"run": snakemake.params.run, **snakemake.params.options})
