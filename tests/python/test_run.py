"""msnav.Run against the command line: the same tree, filter texts and spectra on the sample and the
test runs, with every discovery option; the peak arrays; closing; many runs without leaks."""

import gc
import os
import subprocess
import warnings

import numpy as np
import pytest

from helpers import indented, rss_kib

RUNS = ["sample", "small", "ms2only", "profile", "deep", "shared"]

# Module options and the command line's flags that say the same.
DISCOVERY = [
    pytest.param({}, [], id="defaults"),
    pytest.param({"tolerance": 0.5}, ["--tolerance", "0.5"], id="tolerance"),
    pytest.param({"time": (None, 15.0)}, ["--time", ":15"], id="time-pair"),
    pytest.param({"time": "0.5:"}, ["--time", "0.5:"], id="time-text"),
    pytest.param({"mass": (400, 800)}, ["--mass", "400:800"], id="mass"),
    pytest.param({"backend": "reference"}, ["--backend", "reference"], id="reference-reader"),
]


# Tree views of the module and the command line's flags for them.
TREE_VIEWS = [
    ("mass", False, []),
    ("mass", True, ["--items"]),
    ("experiment", False, ["--by-experiment"]),
    ("experiment", True, ["--by-experiment", "--items"]),
]


@pytest.fixture
def path_of(runs, sample):
    return lambda name: sample if name == "sample" else runs[name]


@pytest.mark.parametrize("name", RUNS)
@pytest.mark.parametrize("options,flags", DISCOVERY)
def test_tree_and_filters_match_the_command_line(msnav, cli, path_of, name, options, flags):
    path = path_of(name)
    with msnav.Run(path, **options) as run:
        assert run.filters() == cli.filters(path, *flags)
        assert run.filters() == cli.document("filters", path, *flags)["filters"]
        assert indented(run.tree(scans=True)) == cli.items(path, *flags)
        assert indented(run.tree("experiment", scans=True)) == cli.items(path, "--by-experiment", *flags)
        for view, scans, view_flags in TREE_VIEWS:
            document = cli.document("tree", path, *view_flags, *flags)
            assert [item.to_dict() for item in run.tree(view, scans=scans)] == document["items"], view_flags
        # The header does not depend on discovery: info takes the reader alone.
        assert run.info() == cli.document("info", path, *(flags if "--backend" in flags else []))


@pytest.mark.parametrize("name", RUNS)
@pytest.mark.parametrize("options,flags", DISCOVERY[:3])
def test_every_spectrum_matches_the_command_line(msnav, cli, path_of, name, options, flags):
    path = path_of(name)
    with msnav.Run(path, **options) as run:
        texts = run.filters()
        assert texts, f"{name} gives no spectra to compare"
        # Normalised and plain spectra alternate on one run: no state may carry from one to the next.
        for text in texts:
            for normalize in (False, True):
                expected = cli.spectrum(path, text, *flags, *(["--normalize"] if normalize else []))
                spectrum = run.spectrum(text, normalize=normalize)
                assert spectrum.to_dict() == expected
                assert spectrum.label == text
                assert spectrum.mz.tolist() == [peak[0] for peak in expected["peaks"]]
                assert spectrum.intensity.tolist() == [peak[1] for peak in expected["peaks"]]
                assert spectrum.labels == expected["labels"]
                for attribute in ("kind", "filter", "scans", "first_scan", "last_scan", "first_time", "last_time"):
                    assert getattr(spectrum, attribute) == expected[attribute], attribute


@pytest.mark.parametrize("name", RUNS)
@pytest.mark.parametrize("view", ["mass", "experiment"])
def test_every_tree_item_opens_as_itself(msnav, cli, path_of, name, view):
    path = path_of(name)
    with msnav.Run(path) as run:
        for top in run.tree(view, scans=True):
            for item in top.walk():
                if item.kind in ("precursor", "experiment precursor"):
                    with pytest.raises(msnav.Error, match="gives no spectrum of its own"):
                        run.spectrum(item)
                    continue
                spectrum = run.spectrum(item)
                assert spectrum.label == item.label
                by = ["--item", item.path] if view == "mass" else [item.label]
                assert spectrum.to_dict() == cli.spectrum(path, *by), item.path


def test_items_that_share_a_label_open_as_their_own_groups(msnav, runs):
    with msnav.Run(runs["shared"], tolerance=0.3) as run:
        shared = [item for top in run.tree() for item in top.walk() if item.label == "Average spectrum MS2 (x-x)"]
        assert [item.path for item in shared] == ["1.0", "2.3"]
        assert [(s.first_scan, s.last_scan) for s in map(run.spectrum, shared)] == [(4, 5), (2, 3)]
        assert run.spectrum("Average spectrum MS2 (x-x)").to_dict() == run.spectrum(shared[0]).to_dict()
    with msnav.Run(runs["small"]) as other:
        with pytest.raises(msnav.Error, match="take the item from this run's own tree"):
            other.spectrum(shared[1])
        with pytest.raises(msnav.Error, match="take the item from this run's own tree"):
            other.spectrum(shared[0])


def test_tree_items_carry_kind_image_and_children(msnav, sample):
    with msnav.Run(sample) as run:
        tree = run.tree()
        everything = [item for top in tree for item in top.walk()]
    kinds = {item.kind for item in everything}
    assert kinds == {"precursor", "composite", "average", "total composite", "single spectrum"}
    for item in everything:
        if item.kind == "precursor":
            order = int(item.label[2])
            assert item.image == order - 2 and item.data == int(float(item.label.split()[-1]))
            assert item.children
        else:
            assert item.image == 11 and item.children == []
    top = tree[0].to_dict()
    assert top["label"] == tree[0].label and len(top["children"]) == len(tree[0].children)
    assert "MS2 precursor 445.12" in repr(tree[0])


def test_peak_arrays_are_read_only_float64_views_that_outlive_the_spectrum(msnav, sample):
    with msnav.Run(sample) as run:
        spectrum = run.spectrum("Composite spectrum MS3 788.90,650.40")
    assert len(spectrum) == 449
    assert spectrum.centroid is True
    for column in (spectrum.mz, spectrum.intensity):
        assert column.dtype == np.float64 and column.shape == (449,)
        assert column.flags.c_contiguous and not column.flags.writeable and not column.flags.owndata
        with pytest.raises(ValueError):
            column[0] = 1.0
    # Each access is a view of the same buffer, not a copy.
    assert np.shares_memory(spectrum.mz, spectrum.mz)
    assert np.all(np.diff(spectrum.mz) > 0)
    mz, expected = spectrum.mz, spectrum.mz.copy()
    del spectrum
    gc.collect()
    assert np.array_equal(mz, expected)


def test_profile_spectra_say_so(msnav, runs):
    with msnav.Run(runs["profile"]) as run:
        spectra = [run.spectrum(text) for text in run.filters()]
    assert spectra and all(not s.centroid for s in spectra)


def test_closing_releases_the_run(msnav, small_run_closed):
    run = small_run_closed
    assert run.closed
    for call in (run.filters, run.tree, lambda: run.spectrum("Average spectrum MS2 445.12 (2-10)")):
        with pytest.raises(ValueError, match="is closed"):
            call()
    run.close()  # a second close is harmless


@pytest.fixture
def small_run_closed(msnav, runs):
    with msnav.Run(runs["small"]) as run:
        assert not run.closed
        assert run.path == str(runs["small"])
    return run


def test_an_exception_inside_with_closes_and_propagates(msnav, runs):
    with pytest.raises(KeyError):
        with msnav.Run(runs["small"]) as run:
            raise KeyError("inside")
    assert run.closed


def test_many_runs_opened_and_closed_keep_memory_and_descriptors(msnav, sample, runs):
    def use(path):
        with msnav.Run(path) as run:
            texts = run.filters()
            run.tree(scans=True)
            run.spectrum(texts[0], normalize=True)

    def descriptors():
        return len(os.listdir("/proc/self/fd"))

    for _ in range(20):  # allocator pools and caches settle
        use(sample)
    rss, fds = rss_kib(), descriptors()
    for i in range(300):
        use(sample if i % 2 else runs["deep"])
    growth = rss_kib() - rss
    assert descriptors() == fds
    # Each round maps a 400 kB run and builds its experiments; a leak of any of that shows at once. (The
    # address sanitizer holds freed memory back on purpose: there its own checks stand in.)
    if not os.environ.get("MSNAV_SANITIZED"):
        assert growth < 4096, f"resident memory grew by {growth} KiB over 300 runs"

    held = [msnav.Run(runs["small"]) for _ in range(64)]
    assert all(r.filters() == held[0].filters() for r in held)
    for r in held:
        r.close()
    assert descriptors() == fds


NOT_UTF8 = os.fsdecode(b"bytes \xff.mzML")


@pytest.mark.parametrize(
    "name",
    ["blank and \u00fc.mzML", NOT_UTF8, os.fsdecode(b"donn\xe9es/run.mzML")],
    ids=["unicode", "not-utf8", "in-a-not-utf8-folder"],
)
@pytest.mark.parametrize("as_bytes", [False, True], ids=["str", "bytes"])
def test_runs_under_any_file_name(msnav, cli, sample, tmp_path, name, as_bytes):
    path = tmp_path / name
    path.parent.mkdir(exist_ok=True)
    path.write_bytes(sample.read_bytes())
    with msnav.Run(os.fsencode(path) if as_bytes else path) as run:
        assert run.path == str(path)
        spectrum = run.spectrum("Average spectrum MS2 612.35 (13-38)")
        assert spectrum.run == str(path)
        expected = cli.spectrum(sample, "Average spectrum MS2 612.35 (13-38)")
        assert spectrum.to_dict() == dict(expected, run=str(path))
    with pytest.raises(msnav.Error) as raised:
        msnav.Run(path).spectrum("nothing")
    assert "nothing" in str(raised.value)


def test_messages_show_undecodable_file_names_escaped(msnav, tmp_path):
    with pytest.raises(FileNotFoundError) as raised:
        msnav.Run(tmp_path / NOT_UTF8)
    assert "bytes \\xff.mzML" in raised.value.strerror


@pytest.mark.parametrize("name", ["sample", "small", "deep"])
def test_scans_by_number_and_by_label_match_the_command_line(msnav, cli, path_of, name):
    path = path_of(name)
    with msnav.Run(path) as run:
        items = [item for top in run.tree(scans=True) for item in top.walk() if item.kind == "scan"]
        assert items
        for item in items[:12]:
            by_number = run.spectrum(scan=item.scan)
            assert by_number.kind == "single" and by_number.first_scan == by_number.last_scan == item.scan
            assert by_number.to_dict() == cli.spectrum(path, "--scan", item.scan)
            assert run.spectrum(item.label).to_dict() == cli.spectrum(path, item.label)


@pytest.mark.parametrize("backend", ["fast", "reference"])
def test_info_describes_the_run_and_its_reader(msnav, sample, backend):
    with msnav.Run(sample, backend=backend) as run:
        info = run.info()
        scans = [item for top in run.tree("experiment") for item in top.walk() if item.kind == "scan"]
    assert info["reader"] == backend
    assert info["file"] == str(sample) and info["size"] == sample.stat().st_size
    assert info["scans"] == sum(info["scans_by_order"].values()) == info["last_scan"] - info["first_scan"] + 1
    # Every MSn scan hangs in the view by experiment once.
    assert len(scans) == info["scans"] - info["scans_by_order"]["1"]
    assert info["msn_time_range"]["low"] >= info["time_range"]["low"]


def test_a_window_without_scans_warns_as_the_command_line_does(msnav, cli, sample):
    with pytest.warns(UserWarning) as caught:
        run = msnav.Run(sample, time=(100, 200))
    # The spectrum command reports the warning before it fails to find the label.
    stderr = cli.run("spectrum", sample, "--time", "100:200", "nothing", check=False).stderr.splitlines()[:-1]
    assert [str(w.message) for w in caught] == run.warnings
    assert ["msnav: warning: " + text for text in run.warnings] == stderr
    assert run.filters() == [] and run.tree() == []
    with msnav.Run(sample, time=(13, 15)) as fine:
        assert fine.warnings == []


def test_options_of_one_run_do_not_stay_with_the_next(msnav, sample, large_run_writer, tmp_path):
    path = tmp_path / "large.mzML"
    subprocess.run([str(large_run_writer), str(path), "20000"], check=True)
    results = []
    for options in ({}, {"backend": "reference", "threads": 1}, {}, {"threads": 3}, {}):
        with msnav.Run(path, **options) as run:
            results.append((run.info()["reader"], run.filters()))
    assert [reader for reader, _ in results] == ["fast", "reference", "fast", "fast", "fast"]
    assert all(filters == results[0][1] for _, filters in results)


def test_a_damaged_scan_warns_once_when_it_is_first_read(msnav, cli, sample, tmp_path):
    doc = sample.read_bytes()
    at = doc.index(b"<binary>", doc.index(b'scan=3"')) + len(b"<binary>")
    damaged = tmp_path / "damaged.mzML"
    damaged.write_bytes(doc[:at] + b"-" + doc[at + 1 :])  # outside the base64 alphabet
    stderr = cli.run("spectrum", damaged, "--scan", "3").stderr.splitlines()
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        with msnav.Run(damaged) as run:
            assert caught == []  # opening reads no peaks
            assert len(run.spectrum(scan=3)) == 0
            assert [(w.category, "msnav: warning: " + str(w.message)) for w in caught] == [
                (msnav.RunWarning, line) for line in stderr
            ]
            run.spectrum(scan=3)
            run.spectrum(scan=2)
            assert len(caught) == 1  # the same scan again, or a sound one, adds nothing
    assert issubclass(msnav.RunWarning, UserWarning)
    with msnav.Run(damaged) as run, warnings.catch_warnings():
        warnings.simplefilter("error", msnav.RunWarning)
        with pytest.raises(msnav.RunWarning, match="scan 3 .*not valid base64"):
            run.spectrum(scan=3)


def test_a_damaged_scan_whose_id_is_not_utf8_warns_with_the_bytes_escaped(msnav, cli, sample, tmp_path):
    """Spectrum ids are the run's bytes: the warning shows the ones that are not UTF-8 escaped and the
    read goes on, as the command line's does."""
    doc = sample.read_bytes()
    sound = b'id="controllerType=0 controllerNumber=1 scan=2"'
    at = doc.index(b"<binary>", doc.index(sound)) + len(b"<binary>")
    doc = doc[:at] + b"-" + doc[at + 1 :]  # outside the base64 alphabet
    damaged = tmp_path / "id.mzML"
    damaged.write_bytes(doc.replace(sound, b'id="controllerType=0 controllerNumber=1 scan=2 caf\xe9"'))
    done = subprocess.run([str(cli.exe), "spectrum", str(damaged), "--scan", "2"], capture_output=True)
    assert done.returncode == 0 and b"not valid base64" in done.stderr  # the command warns and goes on
    expected = [
        f"run '{damaged}', scan 2 (controllerType=0 controllerNumber=1 scan=2 caf\\xe9): "
        "the m/z array is not valid base64"
    ]
    for read in (lambda run: run.spectrum(scan=2), lambda run: next(run.scans([2]))):
        with msnav.Run(damaged) as run, warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            assert len(read(run)) == 0
            assert [(w.category, str(w.message)) for w in caught] == [(msnav.RunWarning, text) for text in expected]
            assert run.spectrum(scan=3).first_scan == 3
