#!/usr/bin/env bash
# One bounded fuzzing run of a target for CI: a fixed seed and a fixed
# number of inputs, from a copy of the target's corpus, which is left as it
# was. The run is repeatable: run again by the same user on the same
# machine, the same binary tries the same inputs and so reaches the same
# coverage and the same findings. What would make runs differ is held the
# same:
#  - the corpus is not read again while the run goes on (-reload=0: when it
#    is, is a matter of time);
#  - the process id and the random draws the readers make their scratch
#    and temporary names of are the same in every run (FUZZ_REPEATABLE, see
#    harness.cpp);
#  - addresses, which the fuzzer sees as compared values, are not
#    randomised (setarch -R, where the system allows it);
#  - the work folder has the same name in every run: the paths the readers
#    handle reach the fuzzer's table of compared bytes, so another name
#    leads it to other inputs. Runs of the target from other build trees
#    wait their turn for the folder.
# A slow input still meets -timeout by the machine's speed.
# Usage: bounded_run.sh TARGET_BINARY NAME RUNS
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
binary=$1 name=$2 runs=$3
# Inputs are written and read back for every run: memory-backed when possible.
base=${TMPDIR:-/tmp}
[ -w /dev/shm ] && base=/dev/shm
runs_dir="$base/fuzz-runs-$(id -u)"
work="$runs_dir/$name"
# The lock file goes at the end of the run, and the folder with the last
# one, so that a run leaves nothing behind: a run that takes the lock of a
# file removed meanwhile opens the file of that name again.
while :; do
  mkdir -p "$runs_dir" 2>/dev/null || true
  exec 9>>"$work.lock" 2>/dev/null || { sleep 0.05; continue; }
  flock 9
  [ "$(stat -L -c %d:%i /proc/self/fd/9)" = "$(stat -c %d:%i "$work.lock" 2>/dev/null)" ] && break
  exec 9>&-
done
rm -rf "$work"
trap 'rm -rf "$work"; rm -f "$work.lock"; rmdir "$runs_dir" 2>/dev/null || true' EXIT
mkdir "$work" "$work/corpus" "$work/tmp"
# The target's own scratch folder goes inside the work folder, so it goes
# with it however the target ends.
export TMPDIR="$work/tmp" FUZZ_REPEATABLE=1
cp "$here/corpus/$name"/* "$work/corpus/" 2>/dev/null || true
dict=()
[ -f "$here/dict/$name.dict" ] && dict=(-dict="$here/dict/$name.dict")
fixed=()
setarch "$(uname -m)" -R true 2>/dev/null && fixed=(setarch "$(uname -m)" -R)
# The failing input is kept in the build tree for a look afterwards.
artifacts="$(pwd)/fuzz-artifacts/$name-"
mkdir -p "$(dirname "$artifacts")"
"${fixed[@]}" "$binary" -seed=1 -runs="$runs" -reload=0 -timeout=10 -malloc_limit_mb=256 -rss_limit_mb=2048 \
  -detect_leaks=0 -print_final_stats=0 "${dict[@]}" -artifact_prefix="$artifacts" "$work/corpus" 2>"$work/log" || {
  tail -n 60 "$work/log" >&2
  echo "fuzz-$name: finding, input kept as ${artifacts}*" >&2
  exit 1
}
