#!/usr/bin/env python3
"""Whole-process comparisons with other players' tools, same input and threads.

Usage: scripts/bench-vs-peers.py decode|playback [--build build/dev] [--runs 5] [--threads N]
                                 [--clip NAME_PART] [--pin CPU_LIST]

decode    petrel_decode_clip (the engine's decoder context) against
          `ffmpeg -threads N -i CLIP -an -f null -` on the 30 s 1080p H.264
          High and 720p HEVC clips: wall and CPU seconds.
playback  petrel_bench playing the 1080p clip in real time headless with a null
          sound output (1x) against `mpv --vo=null --ao=null` with the same
          decoder threads: CPU seconds.

Both sides are cold processes, run in turn (the order swapped every pair) so
the machine's load falls on both alike; the figure is the median of the
pairs' ratios (ours / peer; below 1 is faster or cheaper). --pin runs both
on the same processors (taskset), away from what else the machine runs;
--clip keeps the decode clips whose names contain it. A peer that is
not installed is reported as "<name> not found" and skipped. The clips come
from bench/make-bench-media.sh (PETREL_BENCH_MEDIA_DIR).
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def run(argv):
    """Wall, user+sys CPU seconds of one run; None when it failed."""
    start = time.monotonic()
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        return None
    return wall, usage.ru_utime + usage.ru_stime


def pairs(name, ours, peer, runs):
    """Runs the two in turn; prints medians and the median ratio of each figure."""
    got = {"ours": [], "peer": []}
    for i in range(runs):
        order = [("ours", ours), ("peer", peer)] if i % 2 == 0 else [("peer", peer), ("ours", ours)]
        for side, argv in order:
            result = run(argv)
            if result is None:
                print(f"{name}: {side} failed: {' '.join(argv)}")
                return
            got[side].append(result)
    for index, figure in ((0, "wall_s"), (1, "cpu_s")):
        a = [r[index] for r in got["ours"]]
        b = [r[index] for r in got["peer"]]
        ratio = statistics.median(x / y for x, y in zip(a, b))
        print(f"{name} {figure}: ours {statistics.median(a):.2f} peer {statistics.median(b):.2f} "
              f"ratio {ratio:.3f} (min {min(x / y for x, y in zip(a, b)):.3f} max {max(x / y for x, y in zip(a, b)):.3f})")


def clip(name):
    folder = os.environ.get("PETREL_BENCH_MEDIA_DIR", "/tmp/petrel-bench-media")
    path = os.path.join(folder, name)
    if not os.path.exists(path):
        subprocess.run([os.path.join(ROOT, "bench", "make-bench-media.sh"), folder], check=True,
                       stdout=subprocess.DEVNULL)
    return path


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("what", choices=["decode", "playback"])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "dev"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--threads", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--clip", default="")
    parser.add_argument("--pin", default="")
    args = parser.parse_args()
    pin = ["taskset", "-c", args.pin] if args.pin else []
    threads = str(args.threads)
    os.environ["PETREL_BENCH_THREADS"] = threads
    print(f"threads {threads}, load {os.getloadavg()[0]:.1f}" + (f", on processors {args.pin}" if args.pin else ""))
    if args.what == "decode":
        if shutil.which("ffmpeg") is None:
            print("ffmpeg not found")
            return 0
        tool = os.path.join(args.build, "bench", "petrel_decode_clip")
        for name in ("h264_1080p30_30s.mp4", "hevc_720p30_30s.mp4"):
            if args.clip not in name:
                continue
            path = clip(name)
            pairs(f"decode {name}", pin + [tool, path, threads],
                  pin + ["ffmpeg", "-nostdin", "-v", "error", "-threads", threads, "-i", path, "-an", "-f", "null", "-"],
                  args.runs)
    else:
        if shutil.which("mpv") is None:
            print("mpv not found")
            return 0
        path = clip("h264_1080p30_30s.mp4")
        pairs("playback 1x h264_1080p30_30s.mp4",
              pin + [os.path.join(args.build, "bench", "petrel_bench"), "--benchmark_filter=BM_PlaybackRealtime1080p/10/"],
              pin + ["mpv", "--no-config", "--really-quiet", "--vo=null", "--ao=null", f"--vd-lavc-threads={threads}", path],
              args.runs)
    return 0


if __name__ == "__main__":
    sys.exit(main())
