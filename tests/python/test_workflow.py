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

from helpers import WORKFLOW, snakemake

RUN_NAMES = ["cohort_1", "cohort_2", "cohort_3", "ms2 only", "sample run \u00fc"]


@pytest.fixture
def standin_sbatch(tmp_path):
    """A stand-in sbatch that runs each job script through /bin/sh at once, as a cluster would later,
    and notes its options, and a stand-in scontrol that tells how each job ended: (the environment
    that finds them, the file of sbatch's calls)."""
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    calls, states = tmp_path / "sbatch-calls.txt", tmp_path / "sbatch-states.txt"
    (bin_dir / "sbatch").write_text(
        f"""#!{sys.executable}
import subprocess, sys
with open({str(calls)!r}, "a") as calls:
    calls.write(" ".join(sys.argv[1:-1]) + "\\n")
done = subprocess.run(["/bin/sh", sys.argv[-1]])
job = 4000 + sum(1 for _ in open({str(calls)!r}))
with open({str(states)!r}, "a") as states:
    states.write(f"{{job}} {{'COMPLETED' if done.returncode == 0 else 'FAILED'}}\\n")
print(job)
"""
    )
    (bin_dir / "scontrol").write_text(
        f"""#!{sys.executable}
import sys
states = dict(line.split() for line in open({str(states)!r}))
print(f"JobId={{sys.argv[-1]}} JobState={{states[sys.argv[-1]]}}")
"""
    )
    for tool in ("sbatch", "scontrol"):
        (bin_dir / tool).chmod(0o755)
    return dict(os.environ, PATH=f"{bin_dir}{os.pathsep}{os.environ['PATH']}"), calls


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


def test_the_cluster_profile_submits_every_job_through_sbatch(cohort, tmp_path, standin_sbatch):
    env, calls = standin_sbatch
    out = tmp_path / "out"
    # Started beside the runs with a relative runs=, as a shell (which sets PWD) would: the jobs, which
    # start in the working directory, must still find them. The job logs' folder is made for them.
    env = dict(env, PWD=str(cohort.parent))
    snakemake(
        "--profile", str(WORKFLOW / "profiles" / "slurm"), "--latency-wait", "5",
        "--config", f"runs={cohort.name}", "--directory", str(out), cwd=cohort.parent, env=env,
    )
    submitted = calls.read_text().splitlines()
    # Per run its documents and its library, then the merged library and the table (the options of a
    # run are written where snakemake runs).
    assert len(submitted) == 2 * len(RUN_NAMES) + 2
    documents = [line for line in submitted if "--job-name=msnav-documents" in line]
    assert len(documents) == len(RUN_NAMES)
    assert all("--cpus-per-task=2" in line and "--mem=2000M" in line and "--time=30" in line for line in documents)
    assert (out / "results" / "cohort.tsv").is_file() and (out / "results" / "library.mgf").is_file()


# Names snakemake cannot take as they are: a quote with a command (it quotes with repr, so the job's
# shell would run it), a brace (read as a wildcard), a comma (splits its job targets), the name of
# the cohort table, a blank first.
UNUSUAL_NAMES = ["it's $(touch INJECTED)", "`touch INJECTED`", "{w}", "a,b", "cohort.tsv", "library.mgf", " x"]


@pytest.fixture(scope="module")
def unusual(tmp_path_factory, runs):
    """One sound run under each unusual name, beside a plain one and a run cut short."""
    folder = tmp_path_factory.mktemp("unusual")
    for name in UNUSUAL_NAMES + ["plain"]:
        shutil.copy(runs["small"], folder / f"{name}.mzML")
    data = runs["small"].read_bytes()
    (folder / "cut.mzML").write_bytes(data[: len(data) // 3])
    at = data.index(b"<binary>", data.index(b'scan=3"')) + len(b"<binary>")
    (folder / "damaged.mzML").write_bytes(data[:at] + b"-" + data[at + 1 :])  # one scan of a composite
    return folder


@pytest.mark.parametrize("profile", ["local", "slurm"])
def test_unusual_names_get_safe_result_names_and_a_bad_run_loses_no_other(
    msnav, cli, unusual, tmp_path, standin_sbatch, profile
):
    env, calls = standin_sbatch
    out = tmp_path / "out"
    extra = ["--latency-wait", "5"] if profile == "slurm" else []
    done = snakemake(
        "--profile", str(WORKFLOW / "profiles" / profile), *extra, "--config", f"runs={unusual}",
        "--directory", str(out), cwd=tmp_path, env=env, check=False,
    )
    said = done.stdout + done.stderr
    assert done.returncode != 0, said  # the run cut short failed, after everything else was done
    assert not list(tmp_path.rglob("INJECTED")) and not list(unusual.rglob("INJECTED")), "a name ran as a command"
    if profile == "slurm":
        assert calls.read_text().count("--job-name=msnav-documents") >= len(UNUSUAL_NAMES) + 2
    # Each unusual run is named with the folder of its results, and its results are those of the run.
    expected = None
    with msnav.Run(unusual / "plain.mzML") as run:
        expected = [i.to_dict() for i in run.tree()], run.filters()
    folders = {}
    for name in UNUSUAL_NAMES:
        line = next(line for line in said.splitlines() if f"run {name + '.mzML'!r}" in line)
        folder = line.rsplit("results/", 1)[1].rstrip("/")
        assert folder not in folders.values() and folder != name and folder.isprintable()
        folders[name] = folder
    for name, folder in {**folders, "plain": "plain"}.items():
        results = out / "results" / folder
        tree = json.loads((results / "tree.json").read_text(encoding="utf-8"))
        assert tree["run"] == str((unusual / f"{name}.mzML").resolve())
        assert (tree["items"], json.loads((results / "filters.json").read_text())["filters"]) == expected
        assert (results / "library.mgf").stat().st_size > 0
        assert json.loads((results / "options.json").read_text())["run"] == tree["run"]
    # The run cut short: its logs hold msnav's message, and the tables of the whole cohort wait for it.
    message = "msnav: " + cli.error("filters", unusual / "cut.mzML")
    for log in ("documents", "library"):
        assert (out / "logs" / "cut" / f"{log}.log").read_text().splitlines() == [message]
    assert message in said
    assert not (out / "results" / "cohort.tsv").exists()
    # A damaged scan: the run's results are made, and the log says what the command line warns.
    damaged = (unusual / "damaged.mzML").resolve()
    warned = cli.run("export", damaged, "--all", "-o", tmp_path / "cli.mgf").stderr.splitlines()
    assert warned and all(line.startswith("msnav: warning: ") for line in warned)
    logged = (out / "logs" / "damaged" / "library.log").read_text().splitlines()
    assert logged[:-1] == [line.replace("msnav: warning: ", "warning: ", 1) for line in warned]
    assert (out / "results" / "damaged" / "library.mgf").read_bytes() == (tmp_path / "cli.mgf").read_bytes()


def test_paths_a_cluster_job_cannot_take_are_refused_before_any_job(unusual, tmp_path, standin_sbatch):
    env, calls = standin_sbatch
    out = tmp_path / "out's $(touch INJECTED)"
    done = snakemake(
        "--profile", str(WORKFLOW / "profiles" / "slurm"), "--config", f"runs={unusual}",
        "--directory", str(out), cwd=tmp_path, env=env, check=False,
    )
    assert done.returncode != 0
    assert f"the working directory {str(out)!r} cannot be passed safely" in done.stdout + done.stderr
    assert not calls.exists() and not list(tmp_path.rglob("INJECTED"))


def test_a_changed_option_makes_the_results_again_and_they_record_it(msnav, cohort, tmp_path):
    out = tmp_path / "out"
    name = "cohort_2"
    path = str((cohort / f"{name}.mzML").resolve())

    def results(*config):
        snakemake("-j", "2", "--config", f"runs={cohort}", *config, "--directory", str(out), cwd=tmp_path)
        folder = out / "results" / name
        with open(out / "results" / "cohort.tsv", encoding="utf-8", newline="") as f:
            row = next(r for r in csv.DictReader(f, delimiter="\t") if r["run"] == name)
        return (
            json.loads((folder / "options.json").read_text()),
            json.loads((folder / "tree.json").read_text())["items"],
            json.loads((folder / "filters.json").read_text())["filters"],
            row,
        )

    def made_with(**options):
        with msnav.Run(path, **options) as run:
            return [i.to_dict() for i in run.tree()], run.filters()

    options, tree, filters, row = results()
    assert options == {"run": path, "tolerance": None, "time": None, "mass": None, "backend": "fast"}
    assert (tree, filters) == made_with()
    for config, recorded in [
        (["tolerance=2"], {"tolerance": 2.0}),
        # An open end in quotes: snakemake's parser reads a bare `1:` as a mapping.
        (["tolerance=2", "time='1:'", "mass=400:500"], {"tolerance": 2.0, "time": "1:", "mass": "400:500"}),
        (["time=:2.5"], {"time": ":2.5"}),
        (["mass=400:500", "backend=reference"], {"mass": "400:500", "backend": "reference"}),
    ]:
        options, tree, filters, row = results(*config)
        want = {"run": path, "tolerance": None, "time": None, "mass": None, "backend": "fast", **recorded}
        assert options == want, config
        assert (tree, filters) == made_with(**{k: v for k, v in want.items() if k != "run"}), config
        assert [row[k] for k in ("tolerance", "time", "mass", "backend")] == [
            "" if want[k] is None else str(want[k]) for k in ("tolerance", "time", "mass", "backend")
        ]
        assert row["filters"] == str(len(filters))
    again = snakemake("-j", "2", "--config", f"runs={cohort}", "mass=400:500", "backend=reference",
                      "--directory", str(out), cwd=tmp_path)
    assert "Nothing to be done" in again.stdout + again.stderr


@pytest.mark.parametrize(
    "setting,message",
    [
        ("tolerance=abc", "tolerance: expected a"),
        ("tolerance=-1", "tolerance: expected a positive number"),
        ("time=5:1", "time: END lies before START"),
        ("mass=a:b", "mass"),
        ("backend=other", "backend: must be 'fast' or 'reference'"),
    ],
)
def test_options_msnav_cannot_take_are_refused_before_any_job(cohort, tmp_path, setting, message):
    out = tmp_path / "out"
    done = snakemake("-j", "1", "--config", f"runs={cohort}", setting, "--directory", str(out), cwd=tmp_path,
                     check=False)
    assert done.returncode != 0
    assert f"--config {message}" in done.stdout + done.stderr
    assert not (out / "results").exists()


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
