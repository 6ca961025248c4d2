#!/usr/bin/env bash
# Installs the Debian packages and builds the trees.
#
#   ./setup.sh         the packages the build needs, and the Release tree
#                      build/ (the programs, the drivers, the tests)
#   ./setup.sh --all   also the packages the tests need (the independent
#                      readers they compare with), the sanitizer tree
#                      build-asan/ (Debug with AddressSanitizer and
#                      UndefinedBehaviorSanitizer) and the fuzz tree
#                      build-fuzz/ (clang's fuzzing engine; only the fuzz
#                      targets and the libraries they link)
set -euo pipefail
cd "$(dirname "$0")"

all=0
case "${1:-}" in
  "") ;;
  --all) all=1 ;;
  *) echo "usage: ./setup.sh [--all]" >&2; exit 2 ;;
esac

# One package a line, so that additions merge cleanly.
# What the build needs (compilers, libraries, build-time data).
build_packages=(
  g++
  cmake
  ninja-build
  ccache
  pkg-config
  python3
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  libjpeg62-turbo-dev
  libpng-dev
  libsqlite3-dev
  libpq-dev
  libcairo2-dev
  libshp-dev
  libproj-dev
  libplot-dev
  libgeos-dev
  libfreetype-dev
  hershey-fonts-data
)
# What the tests need besides: the fuzz tree's compiler, and the servers,
# readers and tools the tests run.
test_packages=(
  clang
  libclang-rt-14-dev
  postgresql
  sqlite3
  gdal-bin
  python3-pyshp
  python3-fonttools
  python3-shapely
  proj-bin
  libtiff-tools
  netpbm
  ghostscript
  epstool
  libwmf-bin
  emf2svg
  plotutils
  libreoffice-impress-nogui
  libreoffice-draw-nogui
  fonts-dejavu-core
  fonts-urw-base35
  fonts-noto-mono
  t1utils
  grass-core
  time
)
packages=("${build_packages[@]}")
[ "$all" -eq 1 ] && packages+=("${test_packages[@]}")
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
# A compiler cache, where the machine has one, makes a rebuild of an
# unchanged tree (or of another clone) take a fraction of the time.
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
cmake --build build -j "$jobs"
[ "$all" -eq 1 ] || exit 0
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGIS_SANITIZE=ON "${launcher[@]}" >/dev/null
cmake --build build-asan -j "$jobs"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGIS_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" >/dev/null
cmake --build build-fuzz -j "$jobs"
