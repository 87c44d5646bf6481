#!/bin/bash
# Runs one benchmark of two petrel_bench binaries in turn, PAIRS times,
# on the same processors, and prints each run's counters with the load it
# ran under: old and new side by side under the same conditions.
#
# Usage: scripts/bench-pairs.sh FILTER PAIRS OLD_BENCH NEW_BENCH [CPUS]
# Example: scripts/bench-pairs.sh PlayerWindowCpu1080p 5 /tmp/bench-old build/dev/bench/petrel_bench 2-7
set -euo pipefail
if [ $# -lt 4 ]; then
  sed -n '2,8p' "$0"
  exit 2
fi
filter=$1 pairs=$2 old=$3 new=$4 cpus=${5:-0-$(($(nproc) - 1))}
for i in $(seq 1 "$pairs"); do
  for bench in "$old" "$new"; do
    counters=$(taskset -c "$cpus" "$bench" --benchmark_filter="$filter" 2>/dev/null |
      grep -E "^BM_" | sed -E 's/^[^ ]+ +[^ ]+ [^ ]+ +[^ ]+ [^ ]+ +[0-9]+ *//')
    echo "$(date +%T) load=$(cut -d' ' -f1 /proc/loadavg) $bench $counters"
  done
done
