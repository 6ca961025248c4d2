#!/usr/bin/env bash
# One deterministic, bounded fuzzing run of a target for CI: a fixed seed and
# a fixed number of inputs, from a copy of the target's corpus, so the run
# cannot fail by chance and leaves the corpus as it was.
# Usage: bounded_run.sh TARGET_BINARY NAME RUNS
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
binary=$1 name=$2 runs=$3
# Inputs are written and read back for every run: memory-backed when possible.
[ -w /dev/shm ] && export TMPDIR=/dev/shm
work=$(mktemp -d "${TMPDIR:-/tmp}/fuzz-run-$name.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus" "$work/tmp"
# The target's own scratch folder goes inside the work folder, so it goes
# with it however the target ends.
export TMPDIR="$work/tmp"
cp "$here/corpus/$name"/* "$work/corpus/" 2>/dev/null || true
dict=()
[ -f "$here/dict/$name.dict" ] && dict=(-dict="$here/dict/$name.dict")
# The failing input is kept in the build tree for a look afterwards.
artifacts="$(pwd)/fuzz-artifacts/$name-"
mkdir -p "$(dirname "$artifacts")"
"$binary" -seed=1 -runs="$runs" -timeout=10 -malloc_limit_mb=256 -rss_limit_mb=2048 -detect_leaks=0 \
  -print_final_stats=0 "${dict[@]}" -artifact_prefix="$artifacts" "$work/corpus" 2>"$work/log" || {
  tail -n 60 "$work/log" >&2
  echo "fuzz-$name: finding, input kept as ${artifacts}*" >&2
  exit 1
}
