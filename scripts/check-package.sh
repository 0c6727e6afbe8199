#!/usr/bin/env bash
# Builds the Debian packages (msnav, libmsnav0, libmsnav-dev, python3-msnav; cpack, one per install
# component) from the Release build and checks them without installing them into the system
# (tests/install/check-packages.sh: unpacked into a clean root, the program, the module and the -dev
# files used from there).
set -euo pipefail
cd "$(dirname "$0")/.."
# The packages are made from the plain Release build that `scripts/test.sh --release` makes (same
# folder, same options), so that CI compiles that configuration once; the tests are not installed, so
# they stay out of the packages. It is configured for the prefix /usr, where the packages install:
# the libraries then go into the multiarch folder (lib/<triplet>) and the module into the folder of
# Debian's python3.
build=build-release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMSNAV_WERROR=OFF -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build"
(cd "$build" && rm -f ./*.deb && cpack >/dev/null)
ls "$build"/*.deb
./tests/install/check-packages.sh "$build" "$PWD" "$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")"
