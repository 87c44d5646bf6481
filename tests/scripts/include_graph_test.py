#!/usr/bin/env python3
"""scripts/include-graph.py over small trees made here: the edges it counts
and the cycles and screen-to-screen includes it fails on (exit 1), and what it leaves out (tests, a
folder's includes of itself, includes of files that do not exist)."""
import os
import subprocess
import sys
import tempfile

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "include-graph.py")


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for path, includes in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write("".join(f'#include "{i}"\n' for i in includes))
        done = subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True, text=True)
        return done.returncode, done.stdout.split("\n"), done.stderr


CASES = [
    # name, files, exit code, edge lines expected in the output, error line or None
    ("a chain of layers", {
        "shell/S.cpp": ["screen/V.h", "leaf/L.h", "leaf/M.h"],
        "screen/V.h": ["leaf/L.h"],
        "leaf/L.h": ["platform/base/B.h", "leaf/M.h"],
        "leaf/M.h": [],
        "platform/base/B.h": [],
    }, 0, ["shell -> leaf 2", "shell -> screen 1", "screen -> leaf 1", "leaf -> platform/base 1"], None),
    ("two folders including each other", {
        "a/A.cpp": ["b/B.h"],
        "b/B.h": ["a/A.h"],
        "a/A.h": [],
    }, 1, ["a -> b 1", "b -> a 1"], "cycle between folders: a b"),
    ("a cycle round three folders", {
        "a/A.h": ["b/B.h"],
        "b/B.h": ["c/C.h"],
        "c/C.h": ["a/A.h"],
    }, 1, ["a -> b 1", "b -> c 1", "c -> a 1"], "cycle between folders: a b c"),
    ("a screen including another with no way back", {
        "shell/S.cpp": ["library/L.h", "player/P.h"],
        "library/L.h": ["player/P.h", "media/M.h"],
        "player/P.h": ["media/M.h"],
        "media/M.h": [],
    }, 1, ["shell -> library 1", "shell -> player 1", "library -> player 1", "library -> media 1", "player -> media 1"],
     "screen library includes screen player (1 include)"),
    ("tests and missing headers make no edge", {
        "a/A.h": ["b/Gone.h"],
        "b/B.h": [],
        "tests/a/ATest.cpp": ["a/A.h", "b/B.h"],
        "b/B.cpp": ["a/A.h"],
    }, 0, ["b -> a 1"], None),
]


def main():
    failures = 0
    for name, files, code, edges, cycle in CASES:
        got_code, out, err = run(files)
        lines = [" ".join(line.replace("->", " -> ").split()) for line in out if line.strip()]
        problems = []
        if got_code != code:
            problems.append(f"exit {got_code}, expected {code}")
        for edge in edges:
            if edge not in lines:
                problems.append(f"missing edge '{edge}'")
        if len(lines) != len(edges):
            problems.append(f"{len(lines)} edges printed, expected {len(edges)}: {lines}")
        if cycle and cycle not in err:
            problems.append(f"no '{cycle}' in: {err!r}")
        if not cycle and err.strip():
            problems.append(f"a cycle reported: {err!r}")
        for problem in problems:
            print(f"{name}: {problem}")
        failures += bool(problems)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
