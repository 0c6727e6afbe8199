#!/usr/bin/env bash
# Installs every Debian 12 package that msnav needs to build, test and run.
set -euo pipefail
packages=(
  build-essential cmake ninja-build ccache pkg-config clang clang-format libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libpwizlite-dev libboost-dev zlib1g-dev libdeflate-dev libmsnumpress-dev
  libcairo2-dev fonts-dejavu-core
  libcli11-dev nlohmann-json3-dev
  libxml2-dev libxml2-utils openms-common openms poppler-utils valgrind
  python3-jsonschema
  python3-dev pybind11-dev python3-pybind11 python3-numpy python3-pytest python3-mypy snakemake
  slurm-wlm munge
  libcpp-httplib-dev chromium chromium-driver
  lintian groff-base
)
# msnav view's page is built with npm packages; Debian's Node.js only where none is installed.
command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq >/dev/null
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}" >/dev/null
fi
# The page's packages (TypeScript, esbuild, uPlot; playwright-core for the browser tests), exactly as
# web/package-lock.json has them.
(cd "$(dirname "$0")/../web" && npm ci --no-audit --no-fund --prefer-offline >/dev/null)
