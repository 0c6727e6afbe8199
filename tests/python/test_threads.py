"""Runs on several threads: two runs side by side, one run shared, a run opened on one thread and used
and closed on another, and the interpreter free while a run is read."""

import concurrent.futures
import json
import os
import signal
import subprocess
import sys
import threading
import time

import pytest

from helpers import indented


def everything(run):
    """All a run gives: its tree with scans, filter texts and every spectrum, plain and normalised."""
    texts = run.filters()
    spectra = [run.spectrum(t, normalize=n).to_dict() for t in texts for n in (False, True)]
    return indented(run.tree(scans=True)), texts, spectra


@pytest.fixture(scope="module")
def expected(msnav, sample, runs):
    results = {}
    for path in (sample, runs["deep"], runs["small"]):
        with msnav.Run(path) as run:
            results[path] = everything(run)
    return results


def test_two_runs_in_two_threads_give_what_they_give_alone(msnav, sample, runs, expected):
    def work(path, backend, threads):
        with msnav.Run(path, backend=backend, threads=threads) as run:
            return everything(run), run.info()["reader"]

    jobs = [
        (sample, "fast", None),
        (runs["deep"], "reference", None),
        (sample, "reference", 2),
        (runs["small"], "fast", 1),
    ] * 3
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        results = list(pool.map(lambda job: work(*job), jobs))
    for (path, backend, threads), (result, reader) in zip(jobs, results):
        assert result == expected[path], f"{path} with the {backend} reader on {threads} threads"
        assert reader == backend


def test_one_run_shared_by_four_threads(msnav, sample, expected):
    _, texts, spectra = expected[sample]
    plain = spectra[::2]
    with msnav.Run(sample) as run:
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            results = list(pool.map(lambda text: run.spectrum(text).to_dict(), texts * 4))
    assert results == plain * 4


def test_a_run_opened_on_one_thread_is_used_and_closed_on_another(msnav, sample, expected):
    opened = {}
    opener = threading.Thread(target=lambda: opened.setdefault("run", msnav.Run(sample)))
    opener.start()
    opener.join()
    run = opened["run"]
    out = {}

    def use():
        out["result"] = everything(run)
        run.close()

    user = threading.Thread(target=use)
    user.start()
    user.join()
    assert out["result"] == expected[sample]
    assert run.closed


def test_closing_while_another_thread_computes_waits_for_it(msnav, sample, expected):
    _, texts, spectra = expected[sample]
    run = msnav.Run(sample)
    with concurrent.futures.ThreadPoolExecutor(max_workers=1) as pool:
        pending = pool.submit(lambda: [run.spectrum(t).to_dict() for t in texts])
        run.close()
        try:
            done = pending.result()
        except ValueError as closed:  # the close came first
            assert "is closed" in str(closed)
        else:
            assert done == spectra[::2]


def test_the_interpreter_runs_other_threads_while_a_run_is_read(msnav, tmp_path, large_run_writer):
    path = tmp_path / "large.mzML"
    subprocess.run([str(large_run_writer), str(path), "60000"], check=True)
    started = threading.Event()
    finished = threading.Event()

    def open_run():
        started.set()
        with msnav.Run(path) as run:
            run.filters()
        finished.set()

    worker = threading.Thread(target=open_run)
    worker.start()
    started.wait()
    ticks = 0
    while not finished.is_set():
        ticks += 1
    worker.join()
    # With the interpreter held through the read this thread would barely get a turn; released, it
    # spins freely for the whole read (hundreds of thousands of turns).
    assert ticks > 50000, ticks


def test_two_threads_reading_peaks_first_in_a_fresh_interpreter_finish(sample):
    """The first numpy arrays of a process, made on two threads at once: the module sets numpy up
    when it is imported, so neither thread waits for the other with the interpreter held."""
    script = """
import sys, threading
import msnav
run = msnav.Run(sys.argv[1])
spectra = [run.spectrum(scan=2), run.spectrum(scan=3)]
barrier = threading.Barrier(2)
sizes = []
def read(spectrum):
    barrier.wait()
    sizes.append(len(spectrum.mz) + len(spectrum.intensity))
threads = [threading.Thread(target=read, args=(s,)) for s in spectra]
for t in threads:
    t.start()
for t in threads:
    t.join()
print(sorted(sizes))
"""
    for attempt in range(3):
        try:
            done = subprocess.run(
                [sys.executable, "-c", script, str(sample)], capture_output=True, text=True, timeout=60
            )
        except subprocess.TimeoutExpired:
            pytest.fail(f"attempt {attempt + 1}: the two threads never finished (deadlock)", pytrace=False)
        assert done.returncode == 0, done.stderr
        assert done.stdout.strip() == "[1800, 1800]"


def wait_for_child(pid, seconds):
    """The exit status of a forked child; a child still running after `seconds` is killed and fails
    the test, so that a hang never holds up the suite."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done == pid:
            return os.waitstatus_to_exitcode(status)
        time.sleep(0.02)
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    pytest.fail(f"the forked child was still waiting after {seconds} s", pytrace=False)


def test_a_forked_child_computes_composites_and_reads_scans(msnav, tmp_path, large_run_writer):
    """After the parent read scans ahead on worker threads, a child made by fork has none of them: its
    composites and scan reads decode with workers of its own, and give what the parent gets."""
    if "libtsan" in os.environ.get("LD_PRELOAD", ""):
        pytest.skip("the thread sanitizer ends a child that starts threads after a fork of a process with threads")
    path = tmp_path / "large.mzML"
    subprocess.run([str(large_run_writer), str(path), "3000"], check=True)
    out = tmp_path / "child.json"
    with msnav.Run(path, threads=4) as run:
        label = next(t for t in run.filters() if t.startswith("Composite"))
        numbers = [s.first_scan for s in run.scans()][:200]

        def work():
            composite = run.spectrum(label).to_dict()
            scans = [s.to_dict() for s in run.scans(numbers)]
            return {"composite": composite, "scans": scans}

        pid = os.fork()
        if pid == 0:  # the child: never back into pytest
            code = 1
            try:
                out.write_text(json.dumps(work()))
                run.close()
                code = 0
            finally:
                os._exit(code)
        assert wait_for_child(pid, 60) == 0
        assert json.loads(out.read_text()) == json.loads(json.dumps(work()))


def test_a_forked_child_goes_on_with_an_iteration_begun_before(msnav, tmp_path, large_run_writer):
    """A fork in the middle of Run.scans, its reader at work: the child reads the batches its parent was
    working on again, on threads of its own, and both get every spectrum that comes after."""
    if "libtsan" in os.environ.get("LD_PRELOAD", ""):
        pytest.skip("the thread sanitizer ends a child that starts threads after a fork of a process with threads")
    path = tmp_path / "large.mzML"
    subprocess.run([str(large_run_writer), str(path), "3000"], check=True)
    out = tmp_path / "child.json"
    with msnav.Run(path, threads=4) as run:
        for taken in (700, 1):  # the reader busy with the batches ahead, or just started
            it = run.scans()
            head = [next(it).first_scan for _ in range(taken)]
            assert head == list(range(1, taken + 1))
            pid = os.fork()
            if pid == 0:  # the child: never back into pytest
                code = 1
                try:
                    out.write_text(json.dumps([s.to_dict() for s in it]))
                    code = 0
                finally:
                    os._exit(code)
            rest = [s.to_dict() for s in it]
            assert wait_for_child(pid, 60) == 0
            assert len(rest) == 3000 - taken
            assert json.loads(out.read_text()) == json.loads(json.dumps(rest))
