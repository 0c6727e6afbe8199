#!/usr/bin/env bash
# Installs the build folder into a fresh prefix, then checks what a user of the installed tree sees:
# the program runs from a copy of the prefix (nothing taken from the build folder) and finds its
# bundled sample; an outside project builds and runs against the library with find_package and with
# pkg-config, and so does the C++ API's example (examples/cpp); the libraries export the classes a host
# needs and none of the raw-file layer's insides, the API's library msnav::Run alone.
# Usage: check.sh BUILD_DIR SOURCE_DIR CXX [CXXFLAGS]   (the flags of a sanitizer build, say)
set -euo pipefail
build=$1 source=$2 cxx=$3 cxxflags=${4:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/msnav-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
cmake --install "$build" --prefix "$work/prefix" >/dev/null
# A copy elsewhere: an RPATH into the build folder or the first prefix would still be followed.
cp -a "$work/prefix" "$work/moved"
prefix=$work/moved
libs=$(ldd "$prefix/bin/msnav")
! grep -q "not found" <<<"$libs" || fail "the program misses libraries: $libs"
grep -q "$prefix/bin/../$libdir/libmsnav.so" <<<"$libs" || fail "libmsnav is not taken from the prefix: $libs"
! grep -q "$build" <<<"$libs" || fail "the program reaches into the build folder: $libs"
summary=$(env -u MSNAV_SAMPLE_RUN "$prefix/bin/msnav" tree) || fail "msnav tree without a run failed"
grep -q "MS2 precursor" <<<"$summary" || fail "msnav tree without a run printed: $summary"
gzip -t "$prefix/share/man/man1/msnav.1.gz" 2>/dev/null || fail "no gzipped manual page"

cmake -S "$source/tests/install" -B "$work/outside" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null || fail "find_package(msnav) failed"
cmake --build "$work/outside" >/dev/null || fail "the outside project does not build with find_package"
"$work/outside/outside" "$prefix/share/msnav/sample.mzML" | grep -q "Composite spectrum" ||
  fail "the find_package build does not list composite spectra"

flags=$(PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" pkg-config --cflags --libs msnav) || fail "no msnav.pc"
# The .pc file names no RPATH: the program finds the libraries as the user says (here LD_LIBRARY_PATH).
# shellcheck disable=SC2086
"$cxx" $cxxflags -std=c++20 "$source/tests/install/main.cpp" -o "$work/outside-pc" $flags ||
  fail "the outside program does not build with pkg-config"
LD_LIBRARY_PATH="$prefix/$libdir" "$work/outside-pc" "$prefix/share/msnav/sample.mzML" | grep -q "Composite spectrum" ||
  fail "the pkg-config build does not list composite spectra"

# The C++ API's example: open the sample, print its tree, rebuild a spectrum by label, write an MGF.
[ -f "$prefix/include/msnav/run.h" ] || fail "no msnav/run.h"
label="Composite spectrum MS3 788.90,650.40"
cmake -S "$source/examples/cpp" -B "$work/example" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null || fail "the example's find_package(msnav) failed"
cmake --build "$work/example" >/dev/null || fail "the C++ example does not build with find_package"
# shellcheck disable=SC2086
"$cxx" $cxxflags -std=c++20 "$source/examples/cpp/main.cpp" -o "$work/example-pc" $flags ||
  fail "the C++ example does not build with pkg-config"
for example in "$work/example/tree_and_spectrum" "$work/example-pc"; do
  listing=$(LD_LIBRARY_PATH="$prefix/$libdir" "$example" "$prefix/share/msnav/sample.mzML" "$label" "$work/example.mgf") ||
    fail "$example failed: $listing"
  grep -q "^    Composite spectrum MS3 788.90,650.40  \[3.0.1\]$" <<<"$listing" ||
    fail "$example does not print the tree: $listing"
  grep -q "^$label: composite, 449 peaks from 6 scans" <<<"$listing" || fail "$example printed: $listing"
  grep -q "^TITLE=$label (run sample.mzML)$" "$work/example.mgf" || fail "$example wrote no MGF record"
  rm "$work/example.mgf"
done
! LD_LIBRARY_PATH="$prefix/$libdir" ldd "$work/example-pc" | grep -q "$build" || fail "the example reaches into the build folder"

# What the libraries export: CMSnData from libmsnav, the raw-file classes, nothing of the readers.
exported() { nm -DC --defined-only "$prefix/$libdir/$1" | awk '{ $1 = ""; $2 = ""; print }'; }
engine=$(exported libmsnav.so)
raw=$(exported libmsnav-rawfile.so)
others=$(grep -v "CMSnData" <<<"$engine" || true)
[ -z "$others" ] || fail "libmsnav exports more than CMSnData: $(head -3 <<<"$others")"
grep -q "CRawfile::CRawfile" <<<"$raw" || fail "librawfile does not export CRawfile"
# Of its namespace only the encodings and status-log texts that include/rawfile/ declares.
insides=$(grep "msnav::rawfile::" <<<"$raw" | grep -vE "msnav::rawfile::(Base64|Sha1|XmlNumber|XmlAttribute|CvParam|StatusLogValue)" || true)
[ -z "$insides" ] || fail "librawfile exports its insides: $(head -5 <<<"$insides")"
# From the API's library msnav::Run and the errors it throws, none of the session inside it.
api=$(exported libmsnav-run.so | grep -vE "^ *msnav::Run::|msnav::(Error|UsageError|RunError|OutputError|NotFoundError)$" || true)
[ -z "$api" ] || fail "libmsnav-run exports more than msnav::Run: $(head -5 <<<"$api")"
echo "install checks passed"
