#!/bin/sh
# Digests of what msnav prints for a run: the tree summary and items in both arrangements, the
# processing filters, and the spectra of every Nth filter text (plain and normalised). Run it with the
# msnav before and after a change to the engine and compare the lines; any difference is a change of
# behaviour.
#
#   MSNAV=build/bin/msnav bench/output_digest.sh RUN [N] [TOLERANCE]
set -eu
msnav=${MSNAV:-msnav}
run=$1
every=${2:-1}
tolerance=${3:-}
digest() { sha256sum | cut -c1-16; }
opts=""
[ -n "$tolerance" ] && opts="--tolerance $tolerance"
echo "tree            $("$msnav" tree $opts "$run" | digest)"
echo "tree items      $("$msnav" tree $opts --items "$run" | digest)"
echo "experiment tree $("$msnav" tree $opts --by-experiment --items "$run" | digest)"
filters=$(mktemp)
"$msnav" filters $opts "$run" >"$filters"
echo "filters         $(digest <"$filters") ($(wc -l <"$filters") texts)"
spectra=$(mktemp)
awk -v n="$every" 'NR % n == 1 || n == 1' "$filters" | while IFS= read -r text; do
    "$msnav" spectrum $opts "$run" "$text"
    "$msnav" spectrum $opts --normalize --format csv "$run" "$text"
done >"$spectra"
echo "spectra         $(digest <"$spectra") (every $every)"
rm -f "$filters" "$spectra"
