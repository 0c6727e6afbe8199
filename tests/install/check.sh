#!/usr/bin/env bash
# Installs the build folder into a fresh prefix, then checks what a user of the installed tree sees:
# the program runs from a copy of the prefix (nothing taken from the build folder) and finds its
# bundled sample; an outside project builds and runs against the library with find_package and with
# pkg-config; the libraries export the classes a host needs and none of the raw-file layer's insides.
# Usage: check.sh BUILD_DIR SOURCE_DIR CXX [CXXFLAGS]   (the flags of a sanitizer build, say)
set -euo pipefail
build=$1 source=$2 cxx=$3 cxxflags=${4:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/msnav-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
# A copy elsewhere: an RPATH into the build folder or the first prefix would still be followed.
cp -a "$work/prefix" "$work/moved"
prefix=$work/moved
libs=$(ldd "$prefix/bin/msnav")
! grep -q "not found" <<<"$libs" || fail "the program misses libraries: $libs"
grep -q "$prefix/bin/../lib/libmsnav.so" <<<"$libs" || fail "libmsnav is not taken from the prefix: $libs"
! grep -q "$build" <<<"$libs" || fail "the program reaches into the build folder: $libs"
summary=$(env -u MSNAV_SAMPLE_RUN "$prefix/bin/msnav" tree) || fail "msnav tree without a run failed"
grep -q "MS2 precursor" <<<"$summary" || fail "msnav tree without a run printed: $summary"
[ -f "$prefix/share/man/man1/msnav.1" ] || fail "no manual page"

cmake -S "$source/tests/install" -B "$work/outside" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null || fail "find_package(msnav) failed"
cmake --build "$work/outside" >/dev/null || fail "the outside project does not build with find_package"
"$work/outside/outside" "$prefix/share/msnav/sample.mzML" | grep -q "Composite spectrum" ||
  fail "the find_package build does not list composite spectra"

flags=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs msnav) || fail "no msnav.pc"
# shellcheck disable=SC2086
"$cxx" $cxxflags -std=c++20 "$source/tests/install/main.cpp" -o "$work/outside-pc" $flags ||
  fail "the outside program does not build with pkg-config"
"$work/outside-pc" "$prefix/share/msnav/sample.mzML" | grep -q "Composite spectrum" ||
  fail "the pkg-config build does not list composite spectra"

# What the libraries export: CMSnData from libmsnav, the raw-file classes, nothing of the readers.
exported() { nm -DC --defined-only "$prefix/lib/$1" | awk '{ $1 = ""; $2 = ""; print }'; }
engine=$(exported libmsnav.so)
raw=$(exported libmsnav-rawfile.so)
others=$(grep -v "CMSnData" <<<"$engine" || true)
[ -z "$others" ] || fail "libmsnav exports more than CMSnData: $(head -3 <<<"$others")"
grep -q "CRawfile::CRawfile" <<<"$raw" || fail "librawfile does not export CRawfile"
# Of its namespace only the encodings and status-log texts that include/rawfile/ declares.
insides=$(grep "msnav::rawfile::" <<<"$raw" | grep -vE "msnav::rawfile::(Base64|Sha1|XmlNumber|XmlAttribute|CvParam|StatusLogValue)" || true)
[ -z "$insides" ] || fail "librawfile exports its insides: $(head -5 <<<"$insides")"
echo "install checks passed"
