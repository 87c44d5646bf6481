#!/usr/bin/env python3
"""Prints the include graph between the program's folders and fails on a cycle
or on a screen that includes another screen.

A folder is one of the program's libraries: a top folder (engine, player, ...)
or a folder under platform/ (platform/base, platform/ui, ...). Every
`#include "folder/File.h"` in a .h or .cpp of one folder that names a file of
another makes an edge; the edge's count is the number of such lines. Tests,
benchmarks and tools are not counted: they may reach any layer.

The screens (library, network, player) meet only in shell/: none of them
includes another, with or without a way back.

Prints one edge a line, "from -> to  count", sorted; then, for each set of
folders that reach one another (a cycle), the set and its edges both ways,
and each screen that includes another. Exits 1 when there is either, 0
otherwise.

    scripts/include-graph.py [--root DIR]   (default: this repository)
"""
import os
import re
import sys
from collections import Counter

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NOT_PROGRAM = {"tests", "bench", "tools", "scripts", "resources", "cmake", "build"}
SCREENS = {"library", "network", "player"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(path):
    """The library a repository-relative path belongs to, or None."""
    parts = path.split("/")
    if len(parts) < 2 or parts[0] in NOT_PROGRAM or parts[0].startswith("."):
        return None
    if parts[0] == "platform":
        return "/".join(parts[:2]) if len(parts) >= 3 else None
    return parts[0]


def source_files():
    for top, dirs, files in os.walk(ROOT):
        rel_top = os.path.relpath(top, ROOT)
        if rel_top != "." and rel_top.split("/")[0] in NOT_PROGRAM | {".git"}:
            dirs[:] = []
            continue
        dirs[:] = [d for d in dirs if not d.startswith(".")]
        for name in files:
            if name.endswith((".h", ".cpp", ".c")):
                yield os.path.normpath(os.path.join(rel_top, name))


def edges():
    counts = Counter()
    for path in source_files():
        source = folder_of(path)
        if source is None:
            continue
        with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
            for line in f:
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = folder_of(match.group(1))
                if target and target != source and os.path.exists(os.path.join(ROOT, match.group(1))):
                    counts[(source, target)] += 1
    return counts


def strongly_connected(nodes, succ):
    """Tarjan's algorithm, iterative; returns the components of more than one node."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for start in sorted(nodes):
        if start in index:
            continue
        work = [(start, iter(sorted(succ.get(start, ()))))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is not None:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(succ.get(child, ())))))
                elif child in on_stack:
                    low[node] = min(low[node], index[child])
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    found.append(sorted(component))
    return found


def main():
    global ROOT
    args = sys.argv[1:]
    if len(args) == 2 and args[0] == "--root":
        ROOT = os.path.abspath(args[1])
    elif args:
        print(__doc__, file=sys.stderr)
        return 2
    counts = edges()
    succ = {}
    for (a, b) in counts:
        succ.setdefault(a, set()).add(b)
    nodes = {n for edge in counts for n in edge}
    width = max((len(a) + len(b) for a, b in counts), default=0) + 4
    for (a, b), n in sorted(counts.items()):
        print(f"{(a + ' -> ' + b).ljust(width)} {n}")
    cycles = strongly_connected(nodes, succ)
    for component in cycles:
        print(f"cycle between folders: {' '.join(component)}", file=sys.stderr)
        members = set(component)
        for (a, b), n in sorted(counts.items()):
            if a in members and b in members:
                print(f"  {a} -> {b}  {n}", file=sys.stderr)
    crossings = [(a, b, n) for (a, b), n in sorted(counts.items()) if a in SCREENS and b in SCREENS]
    for a, b, n in crossings:
        lines = f"{n} include{'s' if n > 1 else ''}"
        print(f"screen {a} includes screen {b} ({lines}): screens meet only in shell/", file=sys.stderr)
    return 1 if cycles or crossings else 0


if __name__ == "__main__":
    sys.exit(main())
