#!/usr/bin/env python3
"""Process start to the first drawn main menu, headless and in a window.

Usage: bench/startup.py [--petrel build/dev/petrel ...] [--runs 7] [--device pad|phone]

Each run starts a fresh program with a fresh home (`--startup-probe`: it
draws the menu once, prints the monotonic clock and quits) and measures
from just before the process is started to the printed time. Headless and
windowed runs alternate, so a busy machine slows both alike. The windowed
runs use a private Xvfb (software GL) unless --display is given.
"""

import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def one_run(petrel, home, device, env):
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(home)
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic_ns()
    proc = subprocess.Popen([petrel, "--home", home, "--device", device, "--startup-probe", "--log-level", "error"]
                            + (["--headless"] if env is None else []),
                            env=env if env is not None else dict(os.environ, DISPLAY="", WAYLAND_DISPLAY=""),
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    stdout, stderr = proc.communicate(timeout=60)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime) * 1e3
    for line in stdout.splitlines():
        if line.startswith("first-frame-ns "):
            return (int(line.split()[1]) - start) / 1e6, cpu
    raise RuntimeError("no first frame reported (exit %s): %s" % (proc.returncode, stderr[-400:]))


def start_xvfb():
    for n in range(90, 140):
        if os.path.exists("/tmp/.X11-unix/X%d" % n) or os.path.exists("/tmp/.X%d-lock" % n):
            continue
        proc = subprocess.Popen(["Xvfb", ":%d" % n, "-screen", "0", "1280x1100x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if os.path.exists("/tmp/.X11-unix/X%d" % n):
                return proc, ":%d" % n
            if proc.poll() is not None:
                break
            time.sleep(0.05)
        proc.kill()
        proc.wait()
    raise RuntimeError("no Xvfb display could be started")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--petrel", action="append")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--device", default="pad")
    parser.add_argument("--display", help="an X display to use instead of a private Xvfb")
    args = parser.parse_args()
    programs = args.petrel or [os.path.join(os.path.dirname(__file__), "..", "build", "dev", "petrel")]

    xvfb = None
    display = args.display
    if not display:
        xvfb, display = start_xvfb()
    windowed_env = dict(os.environ, DISPLAY=display)
    windowed_env.pop("WAYLAND_DISPLAY", None)
    windowed_env.pop("SDL_VIDEODRIVER", None)
    times = {(p, kind): [] for p in programs for kind in ("headless", "windowed")}
    try:
        with tempfile.TemporaryDirectory() as tmp:
            home = os.path.join(tmp, "home")
            for _ in range(args.runs):
                for p in programs:
                    times[(p, "headless")].append(one_run(p, home, args.device, None))
                    times[(p, "windowed")].append(one_run(p, home, args.device, windowed_env))
    finally:
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
    for (p, kind), runs in times.items():
        wall = [w for w, _ in runs]
        cpu = [c for _, c in runs]
        print("%s %-9s first frame median %6.1f ms (min %6.1f, max %6.1f), cpu median %6.1f ms, %d runs"
              % (p, kind, statistics.median(wall), min(wall), max(wall), statistics.median(cpu), len(runs)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
