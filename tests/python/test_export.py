"""Run.export and Run.export_all write what msnav export writes, byte for byte, and refuse what it
refuses with its messages."""

import pytest

COMPOSITE = "Composite spectrum MS3 788.90,650.40"


@pytest.fixture
def path_of(runs, sample):
    return lambda name: sample if name == "sample" else runs[name]


@pytest.mark.parametrize("name", ["sample", "small", "deep", "profile"])
@pytest.mark.parametrize("suffix", [".mzML", ".mgf", ".msp"])
def test_each_composite_is_written_as_the_command_line_writes_it(msnav, cli, path_of, tmp_path, name, suffix):
    path = path_of(name)
    with msnav.Run(path) as run:
        texts = [t for t in run.filters() if t.startswith(("Composite", "Total composite"))]
        assert texts, name
        for i, text in enumerate(texts):
            ours, theirs = tmp_path / f"module-{i}{suffix}", tmp_path / f"cli-{i}{suffix}"
            run.export(text, ours)
            cli.run("export", path, text, "-o", theirs)
            assert ours.read_bytes() == theirs.read_bytes(), text


def test_an_exported_run_reads_back_as_its_composite(msnav, sample, tmp_path):
    out = tmp_path / "composite.mzML"
    with msnav.Run(sample) as run:
        composite = run.spectrum(COMPOSITE)
        run.export(COMPOSITE, out)
    with msnav.Run(out) as exported:
        assert exported.info()["scans"] == 1
        back = exported.spectrum(scan=exported.info()["first_scan"])
    assert back.mz.tolist() == pytest.approx(composite.mz.tolist(), rel=1e-9)
    assert back.intensity.tolist() == pytest.approx(composite.intensity.tolist(), rel=1e-6)


@pytest.mark.parametrize("suffix", [".mgf", ".msp"])
def test_the_whole_run_library_is_the_command_lines(msnav, cli, sample, tmp_path, suffix):
    ours, theirs = tmp_path / f"module{suffix}", tmp_path / f"cli{suffix}"
    with msnav.Run(sample, tolerance=0.5) as run:
        count = run.export_all(ours)
        expected = len([t for t in run.filters() if t.startswith(("Composite", "Total composite"))])
    cli.run("export", sample, "--all", "--tolerance", "0.5", "-o", theirs)
    assert ours.read_bytes() == theirs.read_bytes()
    assert count == expected == ours.read_text().count("BEGIN IONS" if suffix == ".mgf" else "Name: ")


def test_an_output_is_replaced_whole(msnav, sample, tmp_path):
    out = tmp_path / "entry.mgf"
    out.write_text("old content that is longer than nothing\n" * 1000)
    with msnav.Run(sample) as run:
        run.export(COMPOSITE, out)
    text = out.read_text()
    assert text.startswith("BEGIN IONS\n") and "old content" not in text


def test_refusals_carry_the_command_lines_messages(msnav, cli, runs, sample, tmp_path):
    cases = [
        ("Composite spectrum MS3 1.00,2.00", tmp_path / "b.mgf"),
        (COMPOSITE, tmp_path / "missing folder" / "c.mgf"),
    ]
    with msnav.Run(sample) as run:
        for text, out in cases:
            with pytest.raises(msnav.Error) as raised:
                run.export(text, out)
            assert str(raised.value) == cli.error("export", sample, text, "-o", out)
            assert not out.exists()
        with pytest.raises(ValueError, match="msnav never writes onto a file it reads"):
            run.export(COMPOSITE, sample)
    with msnav.Run(runs["ms2only"]) as run:
        with pytest.raises(msnav.Error) as raised:
            run.export_all(tmp_path / "none.mgf")
        assert str(raised.value) == cli.error("export", runs["ms2only"], "--all", "-o", tmp_path / "none.mgf")


@pytest.mark.parametrize(
    "call,message",
    [
        (lambda run, d: run.export(COMPOSITE, d / "x.txt"), "names no format"),
        (lambda run, d: run.export_all(d / "x.mzML", kind="averages"), "'averages' is not a kind of spectrum"),
        (lambda run, d: run.export_all(d / "x.mzML", kind=""), "an empty kind is not a kind of spectrum"),
        (lambda run, d: run.export(COMPOSITE, "-"), "give the file to write"),
        (lambda run, d: run.export(COMPOSITE, ""), "give the file to write"),
        (lambda run, d: run.export(COMPOSITE + "\x00", d / "x.mgf"), "NUL"),
    ],
    ids=["suffix", "kind", "empty-kind", "stdout", "empty", "nul"],
)
def test_outputs_that_cannot_be_asked_for_are_value_errors(msnav, sample, tmp_path, call, message):
    with msnav.Run(sample) as run:
        with pytest.raises(ValueError, match=message):
            call(run, tmp_path)


def test_export_after_close_is_refused(msnav, sample, tmp_path):
    run = msnav.Run(sample)
    run.close()
    with pytest.raises(ValueError, match="is closed"):
        run.export(COMPOSITE, tmp_path / "x.mgf")


@pytest.mark.parametrize("suffix", [".mgf", ".mzML"])
def test_a_run_of_ms2_scans_exports_every_kind_it_has(msnav, cli, runs, tmp_path, suffix):
    ours, theirs = tmp_path / f"module{suffix}", tmp_path / f"cli{suffix}"
    with msnav.Run(runs["ms2only"]) as run:
        count = run.export_all(ours, kind="all")
        averages = [t for t in run.filters() if t.startswith("Average")]
        scans = run.info()["scans_by_order"]["2"]
    cli.run("export", runs["ms2only"], "--all", "--kind", "all", "-o", theirs)
    assert ours.read_bytes() == theirs.read_bytes()
    assert count == len(averages) + scans
    if suffix == ".mzML":
        with msnav.Run(ours) as exported:
            assert exported.info()["scans"] == count


def test_spectra_carry_what_their_scans_agree_on(msnav, sample):
    with msnav.Run(sample) as run:
        s = run.spectrum(COMPOSITE)
        document = s.to_dict()
    assert s.ms_level == document["ms_level"] == 3
    assert s.polarity == "positive"
    assert s.precursors == document["precursors"]
    assert [p["mz"] for p in s.precursors] == [788.9, 650.4]
    assert s.member_scans == document["member_scans"] and s.member_scans == sorted(set(s.member_scans))
    assert len(s.native_ids) == len(s.member_scans)
    assert all(i.endswith(f"scan={n}") for i, n in zip(s.native_ids, s.member_scans))
