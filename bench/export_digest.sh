#!/bin/sh
# Digests of `msnav export --all` for every kind and output format, on one thread and on several:
#
#   MSNAV=build-release/bin/msnav bench/export_digest.sh RUN [KINDS] [FORMATS] [THREADS]
#
# KINDS is a blank-separated list of --kind values (default: the default kind, then single, average,
# composite, total and all), FORMATS of mgf, msp and mzml (default all three), THREADS of --threads
# values (default "1 4 0", 0 for the default count). Prints one line a kind and format with the digest
# of each thread count, and "DIFFERENT" where the thread counts disagree (exit status 1). Run it with the
# program before and after a change and compare the lines: any difference is a change of behaviour.
set -eu
msnav=${MSNAV:-msnav}
run=$1
kinds=${2:-"default single average composite total all"}
formats=${3:-"mgf msp mzml"}
threads=${4:-"1 4 0"}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0
for kind in $kinds; do
    for format in $formats; do
        line=$(printf '%-10s %-5s' "$kind" "$format")
        first=""
        same=yes
        for n in $threads; do
            set -- export --all --format "$format" -o "$out/x"
            [ "$kind" != default ] && set -- "$@" --kind "$kind"
            [ "$n" != 0 ] && set -- "$@" --threads "$n"
            if "$msnav" "$@" "$run" 2>"$out/err"; then
                digest=$(sha256sum <"$out/x" | cut -c1-16)
            else
                digest="failed:$(head -c 60 "$out/err" | tr '\n' ' ')"
            fi
            line="$line  t$n $digest"
            [ -z "$first" ] && first=$digest
            [ "$digest" != "$first" ] && same=no
        done
        [ "$same" = no ] && line="$line  DIFFERENT" && status=1
        echo "$line"
    done
done
exit $status
