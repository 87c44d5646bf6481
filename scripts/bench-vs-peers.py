#!/usr/bin/env python3
"""Whole-process comparisons with other players' tools, same input and threads.

Usage: scripts/bench-vs-peers.py decode|playback [--build build/dev] [--runs 5] [--threads N]
                                 [--clip NAME_PART] [--pin CPU_LIST] [--plays 1,2,4]

decode    petrel_decode_clip (the engine's decoder context) against
          `ffmpeg -threads N -i CLIP -an -f null -` on the 30 s 1080p H.264
          High and 720p HEVC clips: wall and CPU seconds.
playback  petrel_bench playing the 1080p clip in real time headless with a null
          sound output (1x) against `mpv --vo=null --ao=null` with the same
          decoder threads: CPU seconds and pictures shown per play, with
          --plays N (a list) N plays at once on each side. The CPU is also
          given per picture shown, so a side that drops pictures does not
          look cheaper for the work it left undone.

Both sides are cold processes, run in turn (the order swapped every pair) so
the machine's load falls on both alike; the figure is the median of the
pairs' ratios (ours / peer; below 1 is faster or cheaper). --pin runs both
on the same processors (taskset), away from what else the machine runs;
--clip keeps the decode clips whose names contain it. A peer that is
not installed is reported as "<name> not found" and skipped. The clips come
from bench/make-bench-media.sh (PETREL_BENCH_MEDIA_DIR).
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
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


# Reports mpv's pictures when a play ends: the clip's count and those its
# video output and its decoder dropped.
MPV_COUNTER = """
local vo, dec, frames = 0, 0, 0
mp.observe_property("frame-drop-count", "number", function(_, v) if v then vo = v end end)
mp.observe_property("decoder-frame-drop-count", "number", function(_, v) if v then dec = v end end)
mp.observe_property("estimated-frame-count", "number", function(_, v) if v then frames = v end end)
mp.register_event("end-file", function()
  io.stderr:write(string.format("PEER_PICTURES %d %d\\n", frames, vo + dec))
end)
"""


def parse_ours(out, err):
    """Pictures shown and not shown of one petrel_bench play (its JSON report)."""
    try:
        bench = json.loads(out)["benchmarks"][0]
        return int(bench["shown"]), int(bench["not_shown"])
    except (ValueError, KeyError, IndexError):
        return None


def parse_peer(out, err):
    """Pictures shown and dropped of one mpv play (MPV_COUNTER's line)."""
    for line in err.splitlines():
        if line.startswith("PEER_PICTURES "):
            frames, dropped = (int(x) for x in line.split()[1:3])
            return frames - dropped, dropped
    return None


def run_together(argv, count, parse):
    """Starts `count` copies of argv at once; for each: wall, CPU seconds,
    pictures shown and dropped. None when one failed."""
    start = time.monotonic()
    procs = []
    for _ in range(count):
        out = tempfile.TemporaryFile()
        err = tempfile.TemporaryFile()
        procs.append((subprocess.Popen(argv, stdout=out, stderr=err), out, err))
    results = []
    for proc, out, err in procs:
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.monotonic() - start
        out.seek(0)
        err.seek(0)
        pictures = parse(out.read().decode(errors="replace"), err.read().decode(errors="replace"))
        out.close()
        err.close()
        if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0 or pictures is None:
            return None
        results.append((wall, usage.ru_utime + usage.ru_stime, pictures[0], pictures[1]))
    return results


def playback_pairs(name, ours, peer, plays, runs):
    """N plays at once per side, the sides in turn; medians per play."""
    got = {"ours": [], "peer": []}
    for i in range(runs):
        order = [("ours", ours, parse_ours), ("peer", peer, parse_peer)]
        if i % 2 == 1:
            order.reverse()
        for side, argv, parse in order:
            result = run_together(argv, plays, parse)
            if result is None:
                print(f"{name}: {side} failed: {' '.join(argv)}")
                return
            got[side].append(result)
    med = statistics.median
    # Per run: the plays' medians, so the ratios pair runs made at the same time.
    cpu = {side: [med(r[1] for r in run) for run in got[side]] for side in got}
    shown = {side: [med(r[2] for r in run) for run in got[side]] for side in got}
    dropped = {side: [med(r[3] for r in run) for run in got[side]] for side in got}
    per_picture = {side: [c / max(s, 1) for c, s in zip(cpu[side], shown[side])] for side in got}
    print(f"{name}, {plays} at once, per play (medians of {runs} runs):")
    print(f"  shown ours {med(shown['ours']):.0f} peer {med(shown['peer']):.0f}; "
          f"dropped ours {med(dropped['ours']):.0f} peer {med(dropped['peer']):.0f} "
          f"(all runs: ours {[int(x) for x in dropped['ours']]} peer {[int(x) for x in dropped['peer']]})")
    for figure, values in (("cpu_s", cpu), ("cpu_ms_per_shown_picture", per_picture)):
        ratios = [a / b for a, b in zip(values["ours"], values["peer"])]
        scale = 1000.0 if figure.startswith("cpu_ms") else 1.0
        print(f"  {figure}: ours {med(values['ours']) * scale:.2f} peer {med(values['peer']) * scale:.2f} "
              f"ratio {med(ratios):.3f} (min {min(ratios):.3f} max {max(ratios):.3f})")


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
    parser.add_argument("--plays", default="1", help="plays at once on each side, a list: 1,2,4")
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
        with tempfile.NamedTemporaryFile("w", suffix=".lua") as counter:
            counter.write(MPV_COUNTER)
            counter.flush()
            for plays in (int(n) for n in args.plays.split(",")):
                playback_pairs(
                    "playback 1x h264_1080p30_30s.mp4",
                    pin + [os.path.join(args.build, "bench", "petrel_bench"),
                           "--benchmark_filter=BM_PlaybackRealtime1080p/10/", "--benchmark_format=json"],
                    pin + ["mpv", "--no-config", "--really-quiet", "--vo=null", "--ao=null",
                           f"--vd-lavc-threads={threads}", f"--script={counter.name}", path],
                    plays, args.runs)
    return 0


if __name__ == "__main__":
    sys.exit(main())
