"""Rule library: every composite and total composite spectrum of one run as an MGF library, one block
each, in tree order."""

import pathlib
import re
import sys

sys.path.insert(0, snakemake.scriptdir)
from runs import open_run  # noqa: E402

COMPOSITE = re.compile(r"^Composite spectrum MS(\d+) ([\d.]+)")
TOTAL = re.compile(r"^Total composite spectrum for ([\d.]+)")


def block(spectrum, run_name):
    composite = COMPOSITE.match(spectrum.label)
    total = TOTAL.match(spectrum.label)
    level, precursor = (int(composite[1]), composite[2]) if composite else (2, total[1])
    lines = [
        "BEGIN IONS",
        f"TITLE={spectrum.label} ({run_name})",
        f"PEPMASS={precursor}",
        f"MSLEVEL={level}",
        f"RTINSECONDS={spectrum.first_time * 60:.3f}",
        f"SCANS={spectrum.first_scan}-{spectrum.last_scan}",
    ]
    lines += [f"{mz!r} {intensity!r}" for mz, intensity in zip(spectrum.mz.tolist(), spectrum.intensity.tolist())]
    lines.append("END IONS")
    return "\n".join(lines) + "\n\n"


with open(snakemake.log[0], "w") as log, open_run(snakemake.input.run, snakemake.config, snakemake.threads) as run:
    name = pathlib.Path(run.path).name
    texts = [t for t in run.filters() if COMPOSITE.match(t) or TOTAL.match(t)]
    with open(snakemake.output[0], "w", encoding="utf-8") as library:
        for text in texts:
            library.write(block(run.spectrum(text), name))
    print(f"{len(texts)} spectra from {name}", file=log)
