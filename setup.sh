#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, then configures
# and builds two trees: build/ (Release) and build-asan/ (Debug with
# AddressSanitizer and UndefinedBehaviorSanitizer), then the fuzz tree
# build-fuzz/ (clang's fuzzing engine; only the fuzz targets and the libraries
# they link).
set -euo pipefail
cd "$(dirname "$0")"

# One package a line, so that additions merge cleanly.
packages=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libjpeg62-turbo-dev
  libpng-dev
  libsqlite3-dev
  postgresql
  libpq-dev
  libcairo2-dev
  sqlite3
  gdal-bin
  libshp-dev
  python3-pyshp
  python3-fonttools
  proj-bin
  libproj-dev
  libtiff-tools
  netpbm
  libreoffice-impress-nogui
  ghostscript
  libplot-dev
  epstool
  libwmf-bin
  emf2svg
  libreoffice-draw-nogui
  plotutils
  hershey-fonts-data
  python3
  python3-shapely
  libgeos-dev
  libfreetype-dev
  fonts-dejavu-core
  fonts-urw-base35
  t1utils
  clang
  libclang-rt-14-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGIS_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGIS_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz -j "$jobs"
