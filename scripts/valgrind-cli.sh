#!/usr/bin/env bash
# Runs the msnav command line end to end on the bundled sample under valgrind's memcheck: the tree,
# the filter texts, a composite and a total composite spectrum, the PDF print and (once the command
# exists) the export. Any memory error or leak fails the script.
# Usage: scripts/valgrind-cli.sh [build-dir]   (default: build; it is built when missing)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[ -x "$build/bin/msnav" ] || { cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
  cmake --build "$build" --target msnav_cli; }
msnav=$build/bin/msnav
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

check() {
  echo "== msnav $*"
  valgrind --quiet --suppressions=scripts/valgrind.supp --error-exitcode=1 --leak-check=full --show-leak-kinds=definite,indirect,possible \
    --errors-for-leak-kinds=definite,indirect,possible --track-origins=yes "$msnav" "$@" >"$out/stdout"
}

composite=$("$msnav" filters | grep -m1 '^Composite spectrum MS3 ')
total=$("$msnav" filters | grep -m1 '^Total composite spectrum for ')
check tree
check tree --help >/dev/null
check filters
check spectrum examples/sample.mzML "$composite" --normalize
check spectrum examples/sample.mzML "$total" --format json
check print -o "$out/tree.pdf"
if "$msnav" export --help >/dev/null 2>&1; then
  check export examples/sample.mzML "$composite" -o "$out/composite.mzML"
fi
# A missing run is an error with a message, and must be as clean.
if valgrind --quiet --suppressions=scripts/valgrind.supp --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect,possible \
    "$msnav" tree "$out/missing.mzML" >/dev/null 2>&1; [ $? -eq 99 ]; then
  echo "memory errors on the error path" >&2
  exit 1
fi
echo "valgrind: no errors, no leaks"
