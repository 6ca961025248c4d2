#!/usr/bin/env bash
# A fuzzing campaign outside CI: every target named (all by default) runs for
# M minutes, in parallel, on a working copy of its corpus in build-fuzz/;
# each finding is minimised and kept as build-fuzz/campaign/NAME/minimised-*.
# Usage: fuzz/run.sh --minutes M [--cpus LIST] [TARGET...]
#   --cpus LIST  pin the campaign to these CPUs (taskset list, e.g. 0-5)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bin="$here/../build-fuzz/bin"
minutes="" cpus=""
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --minutes) minutes=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    -*) echo "run.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
[[ "$minutes" =~ ^[0-9]+$ ]] && [ "$minutes" -gt 0 ] || { echo "usage: run.sh --minutes M [--cpus LIST] [TARGET...]" >&2; exit 2; }
[ -d "$bin" ] || { echo "run.sh: build the fuzz tree first (build-fuzz/)" >&2; exit 2; }
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$bin"/fuzz-*; do targets+=("${f##*/fuzz-}"); done
fi
pin=()
[ -n "$cpus" ] && pin=(taskset -c "$cpus")
[ -w /dev/shm ] && export TMPDIR=/dev/shm
seconds=$((minutes * 60))
out="$here/../build-fuzz/campaign"
options=(-timeout=10 -malloc_limit_mb=256 -rss_limit_mb=2048 -detect_leaks=0)

campaign() {
  local name=$1 dir="$out/$1"
  [ -x "$bin/fuzz-$name" ] || { echo "$name: no target fuzz-$name" >&2; return 1; }
  rm -rf "$dir" && mkdir -p "$dir/corpus"
  cp "$here/corpus/$name"/* "$dir/corpus/" 2>/dev/null || true
  local dict=()
  [ -f "$here/dict/$name.dict" ] && dict=(-dict="$here/dict/$name.dict")
  # -fork keeps going after a finding, so one run reports all it meets.
  "${pin[@]}" "$bin/fuzz-$name" "${options[@]}" "${dict[@]}" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 \
    -ignore_ooms=1 -max_total_time="$seconds" -artifact_prefix="$dir/" "$dir/corpus" >"$dir/log" 2>&1 || true
  local n=0
  for a in "$dir"/crash-* "$dir"/timeout-* "$dir"/oom-* "$dir"/leak-*; do
    [ -f "$a" ] || continue
    n=$((n + 1))
    # Bounded: a slow input takes up to the time limit on every attempt.
    "${pin[@]}" "$bin/fuzz-$name" "${options[@]}" -minimize_crash=1 -runs=2000 -max_total_time=300 \
      -exact_artifact_path="$dir/minimised-$n" "$a" >>"$dir/minimise.log" 2>&1 || true
    [ -f "$dir/minimised-$n" ] || cp "$a" "$dir/minimised-$n"
  done
  echo "$name: $minutes min, $n finding(s)"
}

for t in "${targets[@]}"; do campaign "$t" & done
wait
