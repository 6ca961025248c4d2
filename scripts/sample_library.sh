#!/usr/bin/env bash
# Writes a small plain map library "lib1" of two tiles under DIR with the
# layers roads (one arc a tile) and labels (annotation in the subclasses
# streets and parks), and the master LIBRARIES table that registers it:
# point QORLIBRARIES at DIR/master to use it.
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 DIR" >&2
  exit 2
fi
featfix="${FEATFIX:-$(dirname "$0")/../build/bin/featfix}"
mkdir -p "$1"
out="$(cd "$1" && pwd)"
lib="$out/lib1"
rm -rf "$lib" "$out/master" "$out/scratch"
mkdir -p "$lib/info" "$lib/t1" "$lib/t4" "$out/master"
text="$(mktemp)"
done=0
# A run that fails leaves no half-written library behind.
trap 'rm -f "$text"; [ "$done" = 1 ] || rm -rf "$lib" "$out/master" "$out/scratch"' EXIT
load() {
  printf '%b' "$1" > "$text"
  "$featfix" load "$text" "$2" > /dev/null
}
arc() { printf 'COVERAGE DOUBLE\\nARC 1 1 2 0 0\\n%s %s\\n%s %s\\nEND\\nTABLE .AAT\\nITEM ID 4 5 5 0\\nROW %s\\n' "$1" "$2" "$3" "$4" "$1"; }
ann() { printf 'ANN %s 1 1 0 %s\\n%s %s\\n%s %s\\n%s %s\\nEND\\n' "$1" "$2" "$3" "$4" "$3" "$4" "$(($3 + 10))" "$4"; }
head='COVERAGE DOUBLE\nBND 0 0 100 50\n'

load 'TABLE layers\nITEM NAME 16 16 2 0\nITEM COVERAGE 16 16 2 0\nROW roads|roads\nROW labels|labels\n' "$lib/database"
load "COVERAGE\nBND 0 0 100 50\nLAB 1 2 25 12\nTABLE .PAT\nITEM AREA 8 18 6 5\nITEM LOCATION 128 128 2 0\nITEM roads 1 1 2 0\nITEM labels 1 1 2 0\nROW 0|||\nROW 1|$lib/t4|P|P\nROW 1|$lib/t1|P|P\n" "$lib/index"
load "$(arc 10 10 40 10)" "$lib/roads"
load "$(arc 10 10 40 10)" "$lib/t4/roads"
load "$(arc 60 40 90 40)" "$lib/t1/roads"
load "$head$(ann streets Alpha 10 20)$(ann parks Gamma 60 45)" "$lib/labels"
load "$head$(ann streets Alpha 10 20)" "$lib/t4/labels"
load "$head$(ann streets Beta 60 30)$(ann parks Gamma 60 45)" "$lib/t1/labels"
load "TABLE LIBRARIES\nITEM NAME 32 32 2 0\nITEM LOCATION 128 128 2 0\nROW lib1|$lib\n" "$out/scratch"
mv "$out/scratch/LIBRARIES" "$out/master/LIBRARIES"
rm -rf "$out/scratch"
done=1
