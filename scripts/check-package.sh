#!/usr/bin/env bash
# Builds the Debian package (cpack -G DEB) from a Release build and checks it as far as this machine
# allows without installing it into the system: its files, that every package it depends on is a
# Debian 12 package apt knows, and that the program unpacked from it runs on the bundled sample.
set -euo pipefail
cd "$(dirname "$0")/.."
# The package is made from the plain Release build that `scripts/test.sh --release` makes (same folder,
# same options), so that CI compiles that configuration once; the tests are not installed, so they stay
# out of the package.
build=build-release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMSNAV_WERROR=OFF >/dev/null
cmake --build "$build"
(cd "$build" && rm -f msnav_*.deb && cpack -G DEB >/dev/null)
deb=$(ls "$build"/msnav_*.deb)
echo "package: $deb"
dpkg-deb -c "$deb" | awk '{ print $6 }' | grep -E "^\./usr/(bin/msnav|lib/libmsnav\.so$|include/msnav/MSnData\.h|share/msnav/sample\.mzML|share/man/man1/msnav\.1)" |
  sort | tee /dev/stderr | wc -l | grep -qx 5 || { echo "FAIL: files missing from the package" >&2; exit 1; }
for dep in $(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/(.*//; s/ //g'); do
  apt-cache show "$dep" >/dev/null 2>&1 || { echo "FAIL: $dep is not a package apt knows" >&2; exit 1; }
done
root=$(mktemp -d "${TMPDIR:-/tmp}/msnav-deb-XXXXXX")
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
env -u MSNAV_SAMPLE_RUN "$root/usr/bin/msnav" tree | grep -q "MS2 precursor" ||
  { echo "FAIL: the unpacked program does not show the sample's tree" >&2; exit 1; }
echo "package checks passed"
