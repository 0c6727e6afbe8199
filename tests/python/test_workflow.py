"""The Snakemake workflow of examples/workflow over a few generated runs, with two jobs: every output is
there and says what the module and the command line say about each run; the cluster profile submits
every job through sbatch."""

import csv
import json
import os
import pathlib
import shutil
import subprocess
import sys

import pytest

WORKFLOW = pathlib.Path(os.environ.get("MSNAV_SOURCE_DIR", ".")) / "examples" / "workflow"
RUN_NAMES = ["cohort_1", "cohort_2", "cohort_3", "ms2 only", "sample run \u00fc"]


def snakemake(*args, cwd, env=None):
    if shutil.which("snakemake") is None:
        pytest.fail("snakemake is not installed (Debian: snakemake, installed by scripts/setup.sh)", pytrace=False)
    done = subprocess.run(
        ["snakemake", "-s", str(WORKFLOW / "Snakefile"), *args],
        cwd=cwd,
        capture_output=True,
        text=True,
        env=env or os.environ,
    )
    assert done.returncode == 0, done.stdout + done.stderr
    return done


@pytest.fixture(scope="module")
def cohort(tmp_path_factory, sample, runs):
    """Three generated runs of one study, a run without composites, and the sample under a name with a
    blank and a non-ASCII letter."""
    folder = tmp_path_factory.mktemp("cohort")
    subprocess.run([os.environ["MSNAV_MAKE_RUNS"], str(folder), "--cohort", "3"], check=True)
    shutil.copy(runs["ms2only"], folder / "ms2 only.mzML")
    shutil.copy(sample, folder / "sample run \u00fc.mzML")
    (folder / "notes.txt").write_text("not a run\n")
    return folder


@pytest.fixture(scope="module")
def results(cohort, tmp_path_factory):
    out = tmp_path_factory.mktemp("out")
    # Started elsewhere: outputs go under --directory, not where snakemake was started.
    snakemake("-j", "2", "--config", f"runs={cohort}", "--directory", str(out), cwd=tmp_path_factory.mktemp("elsewhere"))
    return out / "results"


def read_mgf(path):
    """The blocks of an MGF file: (headers, peaks)."""
    blocks, headers, peaks = [], None, None
    for line in pathlib.Path(path).read_text(encoding="utf-8").splitlines():
        if line == "BEGIN IONS":
            headers, peaks = {}, []
        elif line == "END IONS":
            blocks.append((headers, peaks))
            headers = None
        elif headers is not None and "=" in line and not line[0].isdigit():
            key, value = line.split("=", 1)
            headers[key] = value
        elif headers is not None and line.strip():
            mz, intensity = line.split()[:2]
            peaks.append((float(mz), float(intensity)))
    return blocks


def test_every_run_has_its_documents_as_the_module_gives_them(msnav, cli, cohort, results):
    assert sorted(p.name for p in results.iterdir() if p.is_dir()) == sorted(RUN_NAMES)
    for name in RUN_NAMES:
        path = str((cohort / f"{name}.mzML").resolve())
        folder = results / name
        tree = json.loads((folder / "tree.json").read_text(encoding="utf-8"))
        filters = json.loads((folder / "filters.json").read_text(encoding="utf-8"))
        info = json.loads((folder / "info.json").read_text(encoding="utf-8"))
        with msnav.Run(path) as run:
            assert tree == {"run": path, "view": "mass", "scan_items": False, "items": [i.to_dict() for i in run.tree()]}
            assert filters == {"run": path, "filters": run.filters()}
            assert info == run.info()
        # The same documents as the command line's.
        assert tree == cli.document("tree", path)
        assert filters == cli.document("filters", path)
        assert info == cli.document("info", path)


def test_every_library_holds_each_composite_once_with_its_peaks(msnav, cli, cohort, results, tmp_path):
    for name in RUN_NAMES:
        path = cohort / f"{name}.mzML"
        library = results / name / "library.mgf"
        blocks = read_mgf(library)
        with msnav.Run(path) as run:
            composites = [t for t in run.filters() if t.startswith(("Composite", "Total composite"))]
            assert [headers["TITLE"] for headers, _ in blocks] == [f"{t} (run {path.name})" for t in composites]
            for (headers, peaks), text in zip(blocks, composites):
                spectrum = run.spectrum(text)
                # m/z to five decimals, intensities to six significant digits.
                assert [mz for mz, _ in peaks] == pytest.approx(spectrum.mz.tolist(), abs=5e-6, rel=0)
                assert [i for _, i in peaks] == pytest.approx(spectrum.intensity.tolist(), rel=5e-6)
                assert float(headers["RTINSECONDS"]) == pytest.approx((spectrum.first_time + spectrum.last_time) * 30)
        if composites:
            cli.run("export", path, "--all", "-o", tmp_path / "cli.mgf")
            assert library.read_bytes() == (tmp_path / "cli.mgf").read_bytes()
        else:
            assert library.read_bytes() == b""


def test_the_merged_library_is_the_runs_libraries_in_run_order(results):
    parts = b"".join((results / name / "library.mgf").read_bytes() for name in sorted(RUN_NAMES))
    assert (results / "library.mgf").read_bytes() == parts
    assert len(read_mgf(results / "library.mgf")) == sum(len(read_mgf(results / n / "library.mgf")) for n in RUN_NAMES)


def test_the_cohort_table_has_a_line_per_run(cohort, results):
    with open(results / "cohort.tsv", encoding="utf-8", newline="") as f:
        rows = list(csv.DictReader(f, delimiter="\t"))
    assert [row["run"] for row in rows] == sorted(RUN_NAMES)
    for row in rows:
        info = json.loads((results / row["run"] / "info.json").read_text(encoding="utf-8"))
        assert int(row["scans"]) == info["scans"] == sum(int(row[f"ms{o}"]) for o in range(1, 5))
        assert int(row["library_spectra"]) == len(read_mgf(results / row["run"] / "library.mgf"))
        assert int(row["filters"]) == len(json.loads((results / row["run"] / "filters.json").read_text())["filters"])
    by_run = {row["run"]: row for row in rows}
    # The odd-numbered runs of the cohort hold a third precursor.
    assert [by_run[f"cohort_{i}"]["precursors"] for i in (1, 2, 3)] == ["2", "3", "2"]
    assert by_run["ms2 only"]["library_spectra"] == "0" and by_run["ms2 only"]["ms3"] == "0"
    assert by_run["sample run \u00fc"]["ms4"] == "4"


def test_a_second_run_has_nothing_to_do(cohort, results):
    done = snakemake("-j", "2", "--config", f"runs={cohort}", "--directory", str(results.parent), cwd=results.parent)
    assert "Nothing to be done" in done.stdout + done.stderr


def test_the_cluster_profile_submits_every_job_through_sbatch(cohort, tmp_path):
    """A stand-in sbatch runs each job script at once, as a cluster would later, and notes its options."""
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    calls = tmp_path / "sbatch-calls.txt"
    sbatch = bin_dir / "sbatch"
    sbatch.write_text(
        f"""#!{sys.executable}
import subprocess, sys
with open({str(calls)!r}, "a") as calls:
    calls.write(" ".join(sys.argv[1:-1]) + "\\n")
done = subprocess.run(["/bin/sh", sys.argv[-1]])
print(4000 + sum(1 for _ in open({str(calls)!r})))
sys.exit(done.returncode)
"""
    )
    sbatch.chmod(0o755)
    out = tmp_path / "out"
    (out / "logs" / "slurm").mkdir(parents=True)
    # Started beside the runs with a relative runs=, as a shell (which sets PWD) would: the jobs, which
    # start in the working directory, must still find them.
    env = dict(os.environ, PATH=f"{bin_dir}{os.pathsep}{os.environ['PATH']}", PWD=str(cohort.parent))
    snakemake(
        "--profile", str(WORKFLOW / "profiles" / "slurm"), "--latency-wait", "5",
        "--config", f"runs={cohort.name}", "--directory", str(out), cwd=cohort.parent, env=env,
    )
    submitted = calls.read_text().splitlines()
    # Per run its documents and its library, then the merged library and the table.
    assert len(submitted) == 2 * len(RUN_NAMES) + 2
    documents = [line for line in submitted if "--job-name=msnav-documents" in line]
    assert len(documents) == len(RUN_NAMES)
    assert all("--cpus-per-task=2" in line and "--mem=2000M" in line and "--time=30" in line for line in documents)
    assert (out / "results" / "cohort.tsv").is_file() and (out / "results" / "library.mgf").is_file()


def test_a_folder_without_runs_is_refused(tmp_path):
    (tmp_path / "empty").mkdir()
    done = subprocess.run(
        ["snakemake", "-s", str(WORKFLOW / "Snakefile"), "-j", "1", "--config", f"runs={tmp_path / 'empty'}"],
        cwd=tmp_path,
        capture_output=True,
        text=True,
    )
    assert done.returncode != 0
    assert "no .mzML or .mzXML run in it" in done.stdout + done.stderr
