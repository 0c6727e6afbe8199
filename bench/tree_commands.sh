#!/bin/sh
# Whole-process times of the msnav commands on a run against a plain read of the same file:
#
#   MSNAV=build-bench/bin/msnav bench/tree_commands.sh RUN [RUNS]
#
# Each command runs RUNS times (default 5), each time right after `cat RUN >/dev/null`, so that both
# find the file in the page cache and a drift of the machine's speed hits both alike. Prints, per
# command, the median wall time, the median wall time of the plain reads it was paired with, the
# median of the ratios taken pair by pair, and the largest peak resident size (GNU time's %M). Quote a
# ratio with the plain read beside it: the machine may be shared, and a run larger than the page cache
# makes the plain read a read from disk.
set -eu
msnav=${MSNAV:-msnav}
run=$1
runs=${2:-5}
first_total=$("$msnav" filters "$run" | grep -m1 'Total composite spectrum for' || true)
pdf=$(mktemp --suffix=.pdf)
times=$(mktemp)

timed() { /usr/bin/time -f '%e %M' -o "$times" "$@" >/dev/null 2>&1 || true; cat "$times"; }

measure() {
    name=$1
    shift
    ratios="" walls="" reads="" peak=0
    i=0
    while [ "$i" -lt "$runs" ]; do
        read -r cat_wall _ <<EOT
$(timed cat "$run")
EOT
        read -r wall mem <<EOT
$(timed "$@")
EOT
        ratios="$ratios $(echo "$wall $cat_wall" | awk '{ printf "%.3f", ($2 > 0 ? $1 / $2 : 0) }')"
        walls="$walls $wall"
        reads="$reads $cat_wall"
        [ "$mem" -gt "$peak" ] && peak=$mem
        i=$((i + 1))
    done
    median() { echo "$@" | tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
    printf '%-34s wall %6.2f s   plain read %5.2f s   %5.1f x the plain read   peak %5d MB\n' "$name" \
        "$(median $walls)" "$(median $reads)" "$(median $ratios)" $((peak / 1024))
}

measure "msnav tree" "$msnav" tree "$run"
measure "msnav filters" "$msnav" filters "$run"
[ -n "$first_total" ] && measure "msnav spectrum (total composite)" "$msnav" spectrum "$run" "$first_total"
measure "msnav print" "$msnav" print -o "$pdf" "$run"
rm -f "$pdf" "$times"
