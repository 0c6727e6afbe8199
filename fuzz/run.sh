#!/usr/bin/env bash
# Builds the fuzz targets with clang, writes their seed corpora from run-builder runs, and runs each
# target for a bounded time (FUZZ_SECONDS, 60 by default; or FUZZ_TOTAL_SECONDS shared out evenly among
# the targets, at least 10 each, so that adding a target does not lengthen a run). Corpora and findings stay in the build
# folder; a crash stops the script with the target's output and the crashing input's path.
# Usage: fuzz/run.sh [target...]    (all four without arguments)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${FUZZ_BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(open_run labels filter_text status_log)
if [ -n "${FUZZ_TOTAL_SECONDS:-}" ]; then
  seconds=$((FUZZ_TOTAL_SECONDS / ${#targets[@]}))
  [ "$seconds" -ge 10 ] || seconds=10
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DMSNAV_BUILD_FUZZ=ON -DMSNAV_BUILD_TESTS=OFF -DMSNAV_WERROR=ON >/dev/null
cmake --build "$build" --target make_fuzz_seeds "${targets[@]/%/_fuzzer}"

# The status-log fuzzer links the raw-file objects twice, as the static white-box copy (for the writer's
# insides, which the shared library hides) and inside the shared library the engine links: the same
# definitions in two places. Level 1 still reports globals of one name whose sizes differ.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_odr_violation=1:suppressions=$PWD/fuzz/asan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
seeds="$build/fuzz-seeds"
rm -rf "$seeds"
"$build/bin/make_fuzz_seeds" "$seeds"

# Inputs kept longer than this only slow the targets down; labels and filter texts are short.
declare -A max_len=([open_run]=16384 [labels]=2048 [filter_text]=512 [status_log]=4096)
status=0
for target in "${targets[@]}"; do
  corpus="$build/fuzz-corpus/$target"
  findings="$build/fuzz-findings/$target"
  mkdir -p "$corpus" "$findings"
  log="$build/fuzz-$target.log"
  echo "== $target ($seconds s)"
  # Every input that once failed is replayed first.
  regressions=(tests/regressions/"$target"/*)
  if [ -e "${regressions[0]}" ] && ! "$build/bin/${target}_fuzzer" "${regressions[@]}" >"$log" 2>&1; then
    status=1
    tail -n 40 "$log"
    echo "a kept regression input fails again"
    continue
  fi
  if "$build/bin/${target}_fuzzer" "$corpus" "$seeds/$target" -max_total_time="$seconds" \
      -max_len="${max_len[$target]}" -timeout=20 -rss_limit_mb=2048 -artifact_prefix="$findings/" \
      -print_final_stats=1 >"$log" 2>&1; then
    grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$log" | tail -n 2
  else
    status=1
    tail -n 60 "$log"
    echo "finding kept under $findings/"
  fi
done
exit $status
