"""msnav.Library, Library.search and Run.search give the hits msnav search gives, and refuse what it
refuses."""

import json
import warnings

import numpy as np
import pytest


@pytest.fixture
def library_file(cli, sample, tmp_path):
    path = tmp_path / "sample library.mgf"
    cli.run("export", sample, "--all", "-o", path)
    return path


def cli_hits(cli, *args):
    return json.loads(cli.run("search", *args, "--format", "json").stdout)["hits"]


def without_peaks(hits):
    return [{k: v for k, v in hit.items() if k not in ("mz", "intensity")} for hit in hits]


@pytest.mark.parametrize(
    "options, flags",
    [
        ({}, []),
        ({"kind": "all", "top": 2}, ["--kind", "all", "--top", "2"]),
        ({"precursor_tolerance": "any", "min_score": 0.3}, ["--precursor-tolerance", "any", "--min-score", "0.3"]),
        ({"tree": True}, ["--tree"]),
        ({"scan": 7}, ["--scan", "7"]),
    ],
)
@pytest.mark.parametrize("score", ["entropy", "cosine"])
def test_run_search_gives_the_command_lines_hits(msnav, cli, sample, library_file, options, flags, score):
    library = msnav.Library(library_file, score=score, cache=False)
    with msnav.Run(sample) as run:
        ours = run.search(library, **options)
    theirs = cli_hits(cli, sample, "-l", library_file, "--score", score, "--no-cache", *flags)
    assert without_peaks(ours) == theirs
    for hit in ours:
        assert isinstance(hit["mz"], np.ndarray) and hit["mz"].dtype == np.float64
        assert len(hit["mz"]) == len(hit["intensity"]) > 0


def test_library_search_of_a_spectrum_and_of_arrays(msnav, sample, library_file):
    library = msnav.Library(library_file)
    assert len(library) == 8 and library.score == "entropy"
    with msnav.Run(sample) as run:
        spectrum = run.spectrum("Composite spectrum MS3 788.90,650.40")
        by_spectrum = library.search(spectrum, top=3)
    assert by_spectrum[0]["name"] == "Composite spectrum MS3 788.90,650.40 (run sample.mzML)"
    assert by_spectrum[0]["score"] == pytest.approx(1.0)
    by_arrays = library.search(spectrum.mz, spectrum.intensity, precursors=[788.9, 650.4], top=3)
    assert [dict(h, query="") for h in without_peaks(by_arrays)] == [dict(h, query="") for h in without_peaks(by_spectrum)]
    # Without precursors only an open search can be asked for.
    with pytest.raises(ValueError, match="give the precursors"):
        library.search(spectrum.mz, spectrum.intensity)
    assert library.search(spectrum.mz, spectrum.intensity, ms_level=3, precursor_tolerance=None)


def test_bad_libraries_and_options_are_refused_with_the_command_lines_words(msnav, tmp_path, library_file):
    with pytest.raises(msnav.Error, match="cannot open library"):
        msnav.Library(tmp_path / "missing.mgf")
    notes = tmp_path / "notes.txt"
    notes.write_text("some notes\n")
    with pytest.raises(msnav.Error, match="is neither MGF nor MSP"):
        msnav.Library(notes)
    with pytest.raises(ValueError, match="score"):
        msnav.Library(library_file, score="dot")
    cut = tmp_path / "cut.mgf"
    cut.write_text(library_file.read_text() + "BEGIN IONS\nTITLE=cut\n100 1\n")
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        library = msnav.Library(cut, cache=False)
    assert len(library) == 8
    assert any("ends before its END IONS" in str(w.message) for w in caught)
    assert any("ends before its END IONS" in text for text in library.warnings)
    with pytest.raises(ValueError, match="precursor_tolerance"):
        msnav.Library(library_file).search(np.array([100.0]), np.array([1.0]), precursors=[200.0],
                                            precursor_tolerance="10pp")
