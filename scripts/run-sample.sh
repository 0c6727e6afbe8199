#!/usr/bin/env bash
# Builds msnav and runs its main job on the bundled sample run: the tree summary of its MSn
# experiments, then the first composite spectrum the tree offers, with its peak labels and a plot.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target msnav_cli >/dev/null
msnav="$build/bin/msnav"

echo "\$ msnav tree"
"$msnav" tree
echo

filters=$("$msnav" filters)
text=$(grep -m1 '^Composite spectrum ' <<<"$filters" || grep -m1 '^Total composite spectrum ' <<<"$filters" || true)
if [ -z "$text" ]; then
  echo "the sample run offers no composite spectrum" >&2
  exit 1
fi
mkdir -p out
echo "\$ msnav spectrum \"$text\" -o out/sample-composite.txt --plot out/sample-composite.png"
"$msnav" spectrum "$text" -o out/sample-composite.txt --plot out/sample-composite.png
# The report up to its peak list; the whole report, every peak included, is in the file.
sed '/^Peaks:/q' out/sample-composite.txt
echo
echo "all peaks: out/sample-composite.txt   plot: out/sample-composite.png"
