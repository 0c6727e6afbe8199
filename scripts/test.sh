#!/usr/bin/env bash
# Builds msnav and runs its tests. With --sanitize, in an address + undefined-behaviour sanitizer build;
# with --threads, the raw-file tests of threads (the fast reader's, runs opened on two threads, scans
# read ahead), the spectra that read ahead and the Python module's tests of threads and bulk reads
# under the thread sanitizer; with --release, in a plain Release build as a user or a distribution
# makes it (warnings stay warnings there; configured for the prefix /usr, so that
# scripts/check-package.sh packs the same build).
# Every other build treats warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DMSNAV_WERROR=ON)
if [ "${1:-}" = "--sanitize" ]; then
  build=build-sanitize
  flags=(-DCMAKE_BUILD_TYPE=Debug -DMSNAV_SANITIZE=ON -DMSNAV_WERROR=ON)
fi
if [ "${1:-}" = "--release" ]; then
  build=build-release
  flags=(-DCMAKE_BUILD_TYPE=Release -DMSNAV_WERROR=OFF -DCMAKE_INSTALL_PREFIX=/usr)
fi
if [ "${1:-}" = "--threads" ]; then
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMSNAV_SANITIZE_THREADS=ON -DMSNAV_WERROR=ON \
    >/dev/null
  cmake --build build-tsan --target rawfile_tests msnspectra_tests msnav_python msnav_cli make_python_runs \
    make_large_run
  TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j"$(nproc)" \
    -R '^(Fast|RunOptions|ReadAhead|AverageReads|python_threads$|python_scans$)'
  exit 0
fi
cmake -S . -B "$build" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$build"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:suppressions=$PWD/fuzz/asan.supp UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
