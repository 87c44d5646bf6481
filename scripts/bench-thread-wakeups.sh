#!/bin/bash
# One play of BM_PlaybackRealtime1080p/10/ and, 21 s into it, each of its
# threads' voluntary context switches (wake-ups) and processor ticks from
# /proc, summed by thread name; then the play's own counters. Run it for
# two binaries in turn to compare what each worker costs.
#
# Usage: scripts/bench-thread-wakeups.sh BENCH [CPUS]
# Example: scripts/bench-thread-wakeups.sh build/test/bench/petrel_bench 4-7
# (PETREL_BENCH_THREADS and PETREL_BENCH_MEDIA_DIR are passed on; see bench/README.md)
set -euo pipefail
if [ $# -lt 1 ]; then
  sed -n '2,9p' "$0"
  exit 2
fi
bench=$1 cpus=${2:-0-$(($(nproc) - 1))}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
uptime
taskset -c "$cpus" "$bench" --benchmark_filter='BM_PlaybackRealtime1080p/10/' >"$out" 2>&1 &
pid=$!
sleep 21
for task in /proc/$pid/task/*; do
  name=$(cat "$task/comm" 2>/dev/null) || continue
  wakeups=$(awk '/^voluntary_ctxt_switches/ {print $2}' "$task/status" 2>/dev/null) || continue
  ticks=$(sed 's/.*) //' "$task/stat" 2>/dev/null | awk '{print $12 + $13}') || continue
  echo "$name $wakeups $ticks"
done | awk '{w[$1] += $2; t[$1] += $3; n[$1]++}
  END {for (k in w) printf "%-16s threads=%d wakeups=%d ticks=%d\n", k, n[k], w[k], t[k]}' | sort
wait "$pid"
grep -E "^BM_" "$out" | sed -E 's/^[^ ]+ +[^ ]+ [^ ]+ +[^ ]+ [^ ]+ +[0-9]+ *//'
