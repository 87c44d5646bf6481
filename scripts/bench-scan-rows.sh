#!/bin/bash
# Runs every BM_ScanAgainstFind row (10,000 and 50,000 files, flat and
# nested, rescan and new library) in a process of its own, the given
# petrel_bench binaries in turn per row on the same processors, and prints
# each row's scan/find ratios and resident memory per item with the load
# it ran under. A row per process keeps one row's heap out of the next
# row's memory figure.
#
# Usage: scripts/bench-scan-rows.sh CPUS BENCH...
# Example: scripts/bench-scan-rows.sh 4-7 /tmp/bench-old build/test/bench/petrel_bench
set -euo pipefail
if [ $# -lt 2 ]; then
  sed -n '2,10p' "$0"
  exit 2
fi
cpus=$1
shift
uptime
for files in 10000 50000; do
  for nested in 0 1; do
    for fresh in 0 1; do
      row="BM_ScanAgainstFind/files:$files/nested:$nested/fresh:$fresh"
      for bench in "$@"; do
        figures=$(taskset -c "$cpus" "$bench" --benchmark_filter="^$row/" --benchmark_format=json 2>/dev/null |
          python3 -c '
import json, sys
for b in json.load(sys.stdin)["benchmarks"]:
    print("scan/find=%.2f cpu=%.2f find_ms=%.1f scan_ms=%.1f rss_kib/item=%.2f" % (
        b["scan_per_find"], b["cpu_scan_per_find"], b["find_ms"], b["scan_ms"], b["rss_kib_per_item"]))')
        echo "$(date +%T) load=$(cut -d' ' -f1 /proc/loadavg) $row $bench $figures"
      done
    done
  done
done
uptime
