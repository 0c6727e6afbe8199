#!/bin/sh
# The open of a gzip-compressed run against the open of the plain run and against gzip's own
# decompression of it:
#
#   MSNAV=build-bench/bin/msnav bench/compressed_run.sh RUN [RUNS]
#
# Compresses RUN (gzip -6) into the temporary folder, then runs each command RUNS times (default 3)
# and prints its median wall time and largest peak resident size (GNU time's %M). `msnav info` of the
# compressed run costs about the decompression plus the plain open; its peak should stay that of the
# plain open whatever the size of the run, since the decompressed run goes to a temporary file (in
# TMPDIR), never to memory.
set -eu
msnav=${MSNAV:-msnav}
run=$1
runs=${2:-3}
packed=$(mktemp --suffix=.mzML.gz)
times=$(mktemp)
trap 'rm -f "$packed" "$times"' EXIT
gzip -c -6 "$run" >"$packed"
echo "$run: $(stat -c %s "$run") bytes, compressed $(stat -c %s "$packed") bytes"

timed() { /usr/bin/time -f '%e %M' -o "$times" sh -c "$1" >/dev/null 2>&1 || true; cat "$times"; }

measure() {
    name=$1 command=$2 walls="" peak=0 i=0
    while [ "$i" -lt "$runs" ]; do
        read -r wall mem <<EOT
$(timed "$command")
EOT
        walls="$walls $wall"
        [ "$mem" -gt "$peak" ] && peak=$mem
        i=$((i + 1))
    done
    median=$(echo "$walls" | tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
    printf '%-28s wall %6.2f s   peak %5d MB\n' "$name" "$median" $((peak / 1024))
}

measure "gzip -dc (to /dev/null)" "gzip -dc '$packed' >/dev/null"
measure "msnav info, plain run" "'$msnav' info '$run'"
measure "msnav info, compressed run" "'$msnav' info '$packed'"
measure "msnav tree, plain run" "'$msnav' tree '$run'"
measure "msnav tree, compressed run" "'$msnav' tree '$packed'"
