#!/usr/bin/python3
"""Times Run.scans() over every scan of a run against the C++ read-ahead over the same scans.

    PYTHONPATH=build-bench/python bench/python_scans.py RUN.mzML [ROUNDS] [--cxx build-bench/bin/rawfile_bench]

Each round iterates every spectrum of the run once, touching its peak columns (the first and the last
peak of both, as the C++ pass folds them) and, in a second pass, only the object itself; with
--attributes a third pass also reads every metadata attribute (the precursor dicts, the member scans
and their ids, the texts). The run is opened once (its open and discovery are not timed). With --cxx
the C++ pass (EveryScansPeaksAhead on every processor: the same scans, decoded ahead on worker
threads, taken one by one on the calling thread) runs after each round, as a process of its own, and
the ratios are taken pair by pair. Beside each pass's wall time is the interpreter thread's own CPU
time (time.thread_time): what the binding costs a spectrum on that thread, whatever the reading
threads behind it do.
"""

import argparse
import os
import re
import statistics
import subprocess
import sys
import time

import msnav


def touch_columns(run):
    count = 0
    fold = 0.0
    for s in run.scans():
        mz, intensity = s.mz, s.intensity
        if len(mz):
            fold += mz[0] + mz[-1] + intensity[0] + intensity[-1]
        count += 1
    return count, fold


def objects_only(run):
    count = 0
    for _ in run.scans():
        count += 1
    return count, 0.0


def attributes(run):
    count = 0
    for s in run.scans():
        s.mz, s.intensity, s.label, s.filter, s.kind, s.first_time, s.centroid, s.ms_level, s.polarity
        s.precursors, s.member_scans, s.native_ids
        count += 1
    return count, 0.0


def timed(fn, run, rounds, cpu=None):
    times = []
    for _ in range(rounds):
        start, start_cpu = time.perf_counter(), time.thread_time()
        count, _ = fn(run)
        times.append(time.perf_counter() - start)
        if cpu is not None:
            cpu.append(time.thread_time() - start_cpu)
    return count, times


def cxx_pass(binary, path):
    """The median wall time of the C++ read-ahead over every scan, every processor."""
    env = dict(os.environ, MSNAV_BENCH_RUN=path)
    out = subprocess.run(
        [binary, "--benchmark_filter=EveryScansPeaksAhead_Layer/0", "--benchmark_format=console"],
        env=env, check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        match = re.match(r"\S+_median\s+([\d.]+) ms", line)
        if match:
            return float(match.group(1)) / 1000.0
    sys.exit("no median in the C++ benchmark's output:\n" + out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("run")
    parser.add_argument("rounds", nargs="?", type=int, default=3)
    parser.add_argument("--cxx", help="rawfile_bench, to time the C++ read-ahead in the same session")
    parser.add_argument("--threads", type=int, default=None, help="the run's reader threads")
    parser.add_argument("--attributes", action="store_true", help="a pass that reads every attribute too")
    args = parser.parse_args()

    passes = [("Run.scans(), columns touched", touch_columns), ("Run.scans(), objects only", objects_only)]
    if args.attributes:
        passes.append(("Run.scans(), every attribute", attributes))
    walls = {name: [] for name, _ in passes}
    cpus = {name: [] for name, _ in passes}
    cxx, loads = [], []
    with msnav.Run(args.run, threads=args.threads) as run:
        # Pairs, one after the other, so that a ratio compares runs under the same load.
        for _ in range(args.rounds):
            loads.append(os.getloadavg()[0])
            for name, fn in passes:
                count, times = timed(fn, run, 1, cpus[name])
                walls[name] += times
            if args.cxx:
                cxx.append(cxx_pass(args.cxx, args.run))
    columns = walls[passes[0][0]]
    print(f"load average {min(loads):.1f} to {max(loads):.1f}, {count} spectra, {args.rounds} rounds")
    for name, _ in passes:
        times, cpu = walls[name], statistics.median(cpus[name])
        median = statistics.median(times)
        print(f"{name}: median {median:.3f} s (min {min(times):.3f}, max {max(times):.3f}),"
              f" {median / count * 1e6:.2f} us a spectrum; the interpreter's thread {cpu:.3f} s of CPU,"
              f" {cpu / count * 1e6:.2f} us a spectrum")
    if cxx:
        ratios = [p / c for p, c in zip(columns, cxx)]
        print(f"C++ read-ahead, every processor: median {statistics.median(cxx):.3f} s "
              f"(min {min(cxx):.3f}, max {max(cxx):.3f}); Python / C++ pair by pair: median "
              f"{statistics.median(ratios):.2f} (min {min(ratios):.2f}, max {max(ratios):.2f})")


if __name__ == "__main__":
    main()
