"""Run.scans, the bulk read: the same spectra and warnings as spectrum(scan=N) one by one, in the order
asked for, on one thread or many; a scan the run lacks, a closed run and numbers that are not integers."""

import gc
import os
import time
import warnings

import pytest


def same_spectrum(a, b):
    """Equal documents and peak columns equal to the bit."""
    return a.to_dict() == b.to_dict() and a.mz.tobytes() == b.mz.tobytes() and a.intensity.tobytes() == b.intensity.tobytes()


@pytest.mark.parametrize("threads", [None, 1, 4])
def test_every_scan_reads_as_it_does_alone(msnav, sample, threads):
    with msnav.Run(sample) as alone, msnav.Run(sample, threads=threads) as bulk:
        info = alone.info()
        spectra = list(bulk.scans())
        assert [s.first_scan for s in spectra] == list(range(info["first_scan"], info["last_scan"] + 1))
        for spectrum in spectra:
            assert same_spectrum(spectrum, alone.spectrum(scan=spectrum.first_scan))
            assert spectrum.kind == "single" and spectrum.scans == 1
            # The attributes made directly hold what the document holds, keys in the same order.
            doc = spectrum.to_dict()
            assert [list(p.items()) for p in spectrum.precursors] == [list(p.items()) for p in doc["precursors"]]


def test_scans_come_in_the_order_asked_for_repeats_and_all(msnav, sample):
    numbers = [40, 3, 3, 17, 1, 42, 17] + list(range(30, 5, -1))
    with msnav.Run(sample) as alone, msnav.Run(sample) as bulk:
        spectra = list(bulk.scans(numbers))
        assert [s.first_scan for s in spectra] == numbers
        assert all(same_spectrum(s, alone.spectrum(scan=n)) for s, n in zip(spectra, numbers))
        assert list(bulk.scans([])) == []
        assert [s.first_scan for s in bulk.scans(iter((5, 6)))] == [5, 6]


def test_a_scan_the_run_lacks_ends_the_iteration_when_reached(msnav, sample):
    with msnav.Run(sample) as run:
        it = run.scans([2, 999999, 3])
        assert next(it).first_scan == 2
        with pytest.raises(msnav.Error, match="has no scan 999999") as raised:
            next(it)
        with pytest.raises(msnav.Error) as alone:
            run.spectrum(scan=999999)
        assert str(raised.value) == str(alone.value)
        with pytest.raises(StopIteration):
            next(it)


def test_a_damaged_scan_warns_when_its_spectrum_comes(msnav, sample, tmp_path):
    doc = sample.read_bytes()
    at = doc.index(b"<binary>", doc.index(b'scan=3"')) + len(b"<binary>")
    damaged = tmp_path / "damaged.mzML"
    damaged.write_bytes(doc[:at] + b"-" + doc[at + 1 :])  # outside the base64 alphabet
    with warnings.catch_warnings(record=True) as expected:
        warnings.simplefilter("always")
        with msnav.Run(damaged) as run:
            run.spectrum(scan=3)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        with msnav.Run(damaged) as run:
            it = run.scans([1, 2, 3, 3, 4] + list(range(5, 40)))
            next(it), next(it)
            assert caught == []  # decoded ahead, but not read yet
            assert len(next(it)) == 0
            assert [(w.category, str(w.message)) for w in caught] == [
                (w.category, str(w.message)) for w in expected
            ]
            rest = list(it)
            assert len(rest) == 37 and len(caught) == 1  # the same scan again adds nothing


def test_a_run_closed_while_reading_raises_at_the_next_spectrum(msnav, sample):
    run = msnav.Run(sample)
    it = run.scans()
    next(it)
    run.close()
    with pytest.raises(ValueError, match="is closed"):
        next(it)
    # The iterator keeps its run alive: dropping the run first is harmless.
    it = msnav.Run(sample).scans()
    assert next(it).first_scan == 1


def test_numbers_must_be_integers(msnav, sample):
    with msnav.Run(sample) as run:
        for bad in (["3"], [2.0], [True], 7):
            with pytest.raises(TypeError):
                run.scans(bad)


@pytest.fixture(scope="module")
def many_batches(tmp_path_factory, large_run_writer):
    """A run of several batches of the bulk read, which reads two batches ahead of the one it hands out."""
    import subprocess

    path = tmp_path_factory.mktemp("batches") / "large.mzML"
    subprocess.run([str(large_run_writer), str(path), "3000"], check=True)
    return path


@pytest.mark.parametrize("threads", [None, 1])
def test_batches_read_ahead_give_every_scan_as_it_reads_alone(msnav, many_batches, threads):
    with msnav.Run(many_batches) as alone, msnav.Run(many_batches, threads=threads) as bulk:
        numbers = list(range(1, 3001)) + list(range(3000, 0, -7))
        spectra = list(bulk.scans(numbers))
        assert [s.first_scan for s in spectra] == numbers
        assert all(same_spectrum(s, alone.spectrum(scan=n)) for s, n in zip(spectra, numbers))


def test_a_late_scan_the_run_lacks_ends_the_batches_there(msnav, many_batches):
    numbers = list(range(1, 2001)) + [999999] + list(range(1, 1500))
    with msnav.Run(many_batches) as run:
        it = run.scans(numbers)
        assert [next(it).first_scan for _ in range(2000)] == numbers[:2000]
        with pytest.raises(msnav.Error, match="has no scan 999999"):
            next(it)
        with pytest.raises(StopIteration):
            next(it)


def test_a_damaged_late_scan_warns_when_its_spectrum_comes(msnav, many_batches, tmp_path):
    doc = many_batches.read_bytes()
    at = doc.index(b"<binary>", doc.index(b'scan=2500"')) + len(b"<binary>")
    damaged = tmp_path / "damaged.mzML"
    damaged.write_bytes(doc[:at] + b"-" + doc[at + 1 :])
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        with msnav.Run(damaged) as run:
            it = run.scans()
            for _ in range(2499):
                next(it)
            assert caught == []  # read two batches ahead, not handed out yet
            assert next(it).first_scan == 2500
            assert len(caught) == 1 and "scan 2500" in str(caught[0].message)
            assert len(list(it)) == 500 and len(caught) == 1


def test_closing_or_dropping_with_batches_in_flight(msnav, many_batches):
    run = msnav.Run(many_batches)
    it = run.scans()
    next(it)
    run.close()  # waits for the batches being read
    with pytest.raises(ValueError, match="is closed"):
        next(it)
    with msnav.Run(many_batches) as run:
        for _ in range(3):
            it = run.scans()
            next(it)
            del it  # its batches are waited for, and the run reads on
        assert run.spectrum(scan=2999).first_scan == 2999


def iteration_threads():
    """The threads of this process that work for a Run.scans iteration (its reader and its layer)."""
    names = []
    for task in os.listdir("/proc/self/task"):
        try:
            with open(f"/proc/self/task/{task}/comm") as comm:
                names.append(comm.read().strip())
        except FileNotFoundError:  # a thread that ended meanwhile
            pass
    return sorted(n for n in names if n.startswith("msnav-scan"))


def test_the_iterations_threads_end_with_it(msnav, many_batches):
    with msnav.Run(many_batches) as run:
        it = run.scans()
        next(it)
        assert iteration_threads() == ["msnav-scan-lay", "msnav-scan-read"]
        del it  # given up half way
        gc.collect()
        assert iteration_threads() == []
        assert len(list(run.scans(range(1, 1200)))) == 1199  # read to its end
        assert iteration_threads() == []
        it = run.scans()
        next(it)
        time.sleep(0.2)  # the reader is ahead, waiting for room
    assert iteration_threads() == []  # the run closed under an iterator still held
    with pytest.raises(ValueError, match="is closed"):
        next(it)


def test_other_calls_between_spectra_read_as_they_do_alone(msnav, many_batches):
    """A spectrum, a second iteration or a composite between two spectra of an iteration read what
    they read alone, and the iteration goes on with the spectra it gives alone."""
    with msnav.Run(many_batches) as alone:
        expected = [s.to_dict() for s in alone.scans(range(1, 2001))]
        composite = next(t for t in alone.filters() if t.startswith("Composite"))
        composite_alone = alone.spectrum(composite).to_dict()
    with msnav.Run(many_batches) as run:
        it = run.scans(range(1, 2001))
        got = []
        for i, spectrum in enumerate(it):
            got.append(spectrum.to_dict())
            if i % 600 == 5:
                assert run.spectrum(scan=2000 - i).to_dict() == expected[1999 - i]
                other = run.scans([7, 8])
                assert next(other).to_dict() == expected[6]
                if i == 5:
                    assert run.spectrum(composite).to_dict() == composite_alone
                assert next(other).to_dict() == expected[7]
        assert got == expected
