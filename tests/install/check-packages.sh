#!/usr/bin/env bash
# Checks the Debian packages that cpack made in BUILD_DIR as a Debian user meets them, without
# installing them into the system: unpacked with dpkg -x into a clean root, the program runs on the
# bundled sample, Python imports the module from the root and reads the sample, and the outside
# project and the C++ API's example (examples/cpp) build against the -dev package with CMake and with
# pkg-config. Checked on the way: each
# package's names, dependencies (ours or Debian 12's), copyright file, the gzipped manual page, the
# libraries' SONAMEs and versioned names, and no RPATH anywhere (the multiarch folder is on the
# loader's path; LD_LIBRARY_PATH stands in for it in the unpacked root). lintian, where installed,
# must find no errors.
# Usage: check-packages.sh BUILD_DIR SOURCE_DIR CXX
set -euo pipefail
build=$1 source=$2 cxx=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/msnav-debs-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
packages=(msnav libmsnav0 libmsnav-dev python3-msnav)
root=$work/root
mkdir -p "$root"
for package in "${packages[@]}"; do
  deb=$build/${package}_${version}_${arch}.deb
  [ -f "$deb" ] || fail "no package $deb"
  [ "$(dpkg-deb -f "$deb" Package)" = "$package" ] || fail "$deb is not named $package"
  # Every dependency is another of these packages or one apt knows.
  for dep in $(dpkg-deb -f "$deb" Depends | tr ',|' '\n' | sed 's/(.*//; s/ //g'); do
    [[ " ${packages[*]} " == *" $dep "* ]] || apt-cache show "$dep" >/dev/null 2>&1 ||
      fail "$package depends on $dep, which is not a package apt knows"
  done
  files=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
  grep -qx "./usr/share/doc/$package/copyright" <<<"$files" || fail "$package has no copyright file"
  ! grep -v "^./usr/" <<<"$files" | grep -qv "^./$" || fail "$package installs outside /usr: $files"
  dpkg-deb -x "$deb" "$root"
done
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
lib=$root/usr/lib/$multiarch

# What Debian's tools ask of every package.
if command -v lintian >/dev/null; then
  lintian --fail-on error \
    "$build"/{msnav,libmsnav0,libmsnav-dev,python3-msnav}_"${version}_${arch}".deb >"$work/lintian" 2>&1 ||
    fail "lintian: $(grep '^E:' "$work/lintian" | head -5)"
fi

# The copyright files: Debian's machine-readable format, with the project's licence.
for package in "${packages[@]}"; do
  copyright=$root/usr/share/doc/$package/copyright
  head -1 "$copyright" | grep -q "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
    fail "$package's copyright file is not in the machine-readable format"
  grep -q "^License: Apache-2.0" "$copyright" || fail "$package's copyright file names no Apache-2.0 licence"
done
man=$root/usr/share/man/man1/msnav.1.gz
gzip -t "$man" 2>/dev/null || fail "the manual page is not gzipped at $man"
zcat "$man" | grep -q "^\.TH MSNAV 1" || fail "$man is not the manual page"

# The libraries: versioned files under their SONAMEs, the unversioned names only in -dev, no RPATH.
dev_files=$(dpkg-deb -c "$build/libmsnav-dev_${version}_${arch}.deb")
[ -f "$lib/libmsnav.so.$version" ] || fail "no $lib/libmsnav.so.$version"
for file in "$lib"/lib*.so.*; do
  [ -L "$file" ] && continue
  name=$(basename "$file")
  name=${name#lib}
  name=${name%.so.*}
  [ "$file" = "$lib/lib$name.so.$version" ] || fail "$file is not named after the version $version"
  soname=$(objdump -p "$lib/lib$name.so.$version" | awk '$1 == "SONAME" { print $2 }')
  [ "$soname" = "lib$name.so.${version%%.*}" ] || fail "lib$name.so.$version has SONAME '$soname'"
  [ -L "$lib/$soname" ] || fail "no link $soname"
  grep -q "usr/lib/$multiarch/lib$name.so -> " <<<"$dev_files" ||
    fail "libmsnav-dev lacks lib$name.so"
done
while IFS= read -r -d '' file; do
  if file -b "$file" | grep -q "^ELF"; then
    ! objdump -p "$file" | grep -qE "^ *(RPATH|RUNPATH)" || fail "${file#"$root"} carries an RPATH"
  fi
done < <(find "$root" -type f -print0)

# The program, with the libraries of the root only.
export LD_LIBRARY_PATH=$lib
libs=$(ldd "$root/usr/bin/msnav")
! grep -q "not found" <<<"$libs" || fail "the program misses libraries: $libs"
grep -q "$lib/libmsnav.so.0" <<<"$libs" || fail "libmsnav is not taken from the root: $libs"
"$root/usr/bin/msnav" --version | grep -qx "msnav $version" || fail "msnav --version does not say $version"
env -u MSNAV_SAMPLE_RUN "$root/usr/bin/msnav" tree | grep -q "MS2 precursor" ||
  fail "the unpacked program does not show the sample's tree"
sample=$root/usr/share/msnav/sample.mzML

# The Python module, as Debian's python3 finds it in dist-packages.
site=$root/usr/lib/python3/dist-packages
PYTHONPATH=$site /usr/bin/python3 - "$site" "$sample" <<'PY' || fail "python3 cannot use the unpacked module"
import sys
import msnav
assert msnav.__file__.startswith(sys.argv[1]), msnav.__file__
with msnav.Run(sys.argv[2]) as run:
    labels = run.filters()
    spectrum = run.spectrum(labels[0])
    assert len(spectrum.mz) > 0, labels[0]
PY

# The -dev package: an outside project with find_package(msnav) and with pkg-config.
cmake -S "$source/tests/install" -B "$work/outside" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_PREFIX_PATH="$root/usr" >/dev/null || fail "find_package(msnav) fails against libmsnav-dev"
cmake --build "$work/outside" >/dev/null || fail "the outside project does not build against libmsnav-dev"
"$work/outside/outside" "$sample" | grep -q "Composite spectrum" ||
  fail "the find_package build does not list composite spectra"
flags=$(PKG_CONFIG_PATH="$lib/pkgconfig" pkg-config --cflags --libs msnav) || fail "no msnav.pc in libmsnav-dev"
! grep -q -- "-rpath" <<<"$flags" || fail "msnav.pc hard-codes an RPATH: $flags"
# shellcheck disable=SC2086
"$cxx" -std=c++20 "$source/tests/install/main.cpp" -o "$work/outside-pc" $flags ||
  fail "the outside program does not build with pkg-config against libmsnav-dev"
"$work/outside-pc" "$sample" | grep -q "Composite spectrum" || fail "the pkg-config build does not list composite spectra"
# The C++ API's example against the -dev package, both ways: open the sample, rebuild a spectrum by
# label, write it as MGF.
label="Composite spectrum MS3 788.90,650.40"
cmake -S "$source/examples/cpp" -B "$work/example" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_PREFIX_PATH="$root/usr" >/dev/null || fail "the C++ example's find_package(msnav) fails against libmsnav-dev"
cmake --build "$work/example" >/dev/null || fail "the C++ example does not build against libmsnav-dev"
# shellcheck disable=SC2086
"$cxx" -std=c++20 "$source/examples/cpp/main.cpp" -o "$work/example-pc" $flags ||
  fail "the C++ example does not build with pkg-config against libmsnav-dev"
for example in "$work/example/tree_and_spectrum" "$work/example-pc"; do
  listing=$("$example" "$sample" "$label" "$work/example.mgf") || fail "$example failed: $listing"
  grep -q "^$label: composite, " <<<"$listing" || fail "$example printed: $listing"
  grep -q "^TITLE=$label (run sample.mzML)$" "$work/example.mgf" || fail "$example wrote no MGF record"
  rm "$work/example.mgf"
done
echo "package checks passed: ${packages[*]}"
