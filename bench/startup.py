#!/usr/bin/env python3
"""Process start to the first drawn main menu, headless and in a window.

Usage: bench/startup.py [--petrel build/dev/petrel ...] [--runs 7] [--device pad|phone] [--stages]

Each run starts a fresh program with a fresh home (`--startup-probe`: it
draws the menu once, prints the monotonic clock and quits) and measures
from just before the process is started to the printed time. Headless and
windowed runs alternate, so a busy machine slows both alike. The windowed
runs use a private Xvfb (software GL) unless --display is given.

With --stages the programs log at debug level and the median time of each
step of the start-up is printed too: from the process start to the log's
clock (loading and static set-up), then between the steps' log lines.
"""

import argparse
import os
import re
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


# The log lines that end each step of the start-up, in order: (step, what
# the line's message starts with, or a tuple of such).
STAGES = [
    ("launch set-up", "petrel "),
    ("menu built", "launched into the main menu"),
    ("display opened", "video driver "),
    ("GL surface", ("GLX surface configured", "EGL surface configured")),
    ("window", "window created"),
    ("GL context", "window "),
    ("first frame", "first frame presented"),
    ("probe frame", "first picture drawn"),
]
LOG_LINE = re.compile(r"^\[\s*(\d+)\.(\d{3})\] \[[^\]]+\] \w+: (.*)$")


def stage_times(stderr, first_frame_ms):
    """Milliseconds of each step: the first from the process start."""
    seen = {}
    for line in stderr.splitlines():
        match = LOG_LINE.match(line)
        if not match:
            continue
        at = int(match.group(1)) * 1000 + int(match.group(2))
        for name, prefix in STAGES:
            if name not in seen and match.group(3).startswith(prefix):
                seen[name] = at
                break
    if "probe frame" not in seen:
        return {}
    origin = first_frame_ms - seen["probe frame"]  # the log clock's zero, from the process start
    steps, last = {"loading": origin}, 0
    for name, _ in STAGES:
        if name in seen:
            steps[name] = seen[name] - last
            last = seen[name]
    return steps


def one_run(petrel, home, device, env, log_level="error"):
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(home)
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic_ns()
    proc = subprocess.Popen([petrel, "--home", home, "--device", device, "--startup-probe", "--log-level", log_level]
                            + (["--headless"] if env is None else []),
                            env=env if env is not None else dict(os.environ, DISPLAY="", WAYLAND_DISPLAY=""),
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    stdout, stderr = proc.communicate(timeout=60)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime) * 1e3
    for line in stdout.splitlines():
        if line.startswith("first-frame-ns "):
            wall = (int(line.split()[1]) - start) / 1e6
            return wall, cpu, stage_times(stderr, wall)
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
    parser.add_argument("--stages", action="store_true", help="also print the median time of each start-up step")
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
                    level = "debug" if args.stages else "error"
                    times[(p, "headless")].append(one_run(p, home, args.device, None, level))
                    times[(p, "windowed")].append(one_run(p, home, args.device, windowed_env, level))
    finally:
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
    for (p, kind), runs in times.items():
        wall = [w for w, _, _ in runs]
        cpu = [c for _, c, _ in runs]
        print("%s %-9s first frame median %6.1f ms (min %6.1f, max %6.1f), cpu median %6.1f ms, %d runs"
              % (p, kind, statistics.median(wall), min(wall), max(wall), statistics.median(cpu), len(runs)))
        if args.stages:
            for name in ["loading"] + [name for name, _ in STAGES]:
                values = [steps[name] for _, _, steps in runs if name in steps]
                if values:
                    print("    %-15s median %6.1f ms (min %6.1f, max %6.1f)"
                          % (name, statistics.median(values), min(values), max(values)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
