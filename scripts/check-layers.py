#!/usr/bin/env python3
"""Checks that the sources keep to the build's layers.

Each folder below may include headers of the folders it lists and of what
those list in turn, and nothing else of ours; and no two units (a header and
its source) include each other, directly or round a longer loop. Headers are
found by file name, as the build's include paths find them.

Usage: check-layers.py [source root]   (prints each fault; exit status 1 on any)
"""
import os
import re
import sys

# folder -> the folders it builds on directly. Keep in step with the targets'
# link lines in each folder's CMakeLists.txt.
LAYERS = {
    "src/base": [],
    "src/text": ["src/base"],
    "src/platform": ["src/base"],
    "src/db": ["src/base", "src/text"],
    "src/desktop": ["src/base", "src/text"],
    "src/store": ["src/db", "src/platform", "src/text"],
    "src/swf": ["src/base"],
    "src/flash": ["src/swf"],
    "src/jpeg": [],
    "src/picture": ["src/jpeg", "src/platform"],
    "src/mesh": ["src/platform"],
    "src/video": ["src/platform"],
    "src/media": ["src/jpeg", "src/swf", "src/desktop", "src/platform"],
    "src/messaging": ["src/media"],
    "src/commands": ["src/messaging", "src/store"],
    "src/viewers": ["src/messaging", "src/picture", "src/flash", "src/mesh", "src/video"],
    "src/shell": ["src/commands", "src/viewers"],
    "tools": ["src/store", "src/media", "src/picture", "src/mesh", "src/video"],
    "demo/tool": ["tools"],
}

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', re.MULTILINE)


def allowed(folder):
    seen, todo = {folder}, [folder]
    while todo:
        for below in LAYERS[todo.pop()]:
            if below not in seen:
                seen.add(below)
                todo.append(below)
    return seen


def sources(root):
    for folder in LAYERS:
        top = os.path.join(root, folder)
        for directory, _, names in os.walk(top):
            for name in sorted(names):
                if name.endswith((".h", ".cpp")):
                    yield folder, os.path.relpath(os.path.join(directory, name), root)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    files = list(sources(root))
    headers = {}
    for folder, path in files:
        if path.endswith(".h"):
            headers.setdefault(os.path.basename(path), []).append((folder, path))
    faults = []
    for name, places in headers.items():
        if len(places) > 1:
            faults.append(f"{name}: more than one header of this name: "
                          + ", ".join(p for _, p in places))

    unit_of = lambda path: os.path.splitext(path)[0]
    edges = {}
    for folder, path in files:
        reach = allowed(folder)
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for included in INCLUDE.findall(text):
            places = headers.get(os.path.basename(included))
            if not places:
                continue  # Qt, the system or a library
            target_folder, target = places[0]
            if target_folder not in reach:
                faults.append(f"{path}: includes {target}, from {target_folder}, "
                              f"which {folder} does not build on")
            if unit_of(target) != unit_of(path):
                edges.setdefault(unit_of(path), set()).add(unit_of(target))

    faults += [f"units include each other: {' -> '.join(loop)}" for loop in loops(edges)]
    for fault in faults:
        print(fault)
    return 1 if faults else 0


def loops(edges):
    """The strongly connected groups of more than one unit (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []
    counter = [0]

    def visit(unit):
        index[unit] = low[unit] = counter[0]
        counter[0] += 1
        stack.append(unit)
        on_stack.add(unit)
        for nxt in sorted(edges.get(unit, ())):
            if nxt not in index:
                visit(nxt)
                low[unit] = min(low[unit], low[nxt])
            elif nxt in on_stack:
                low[unit] = min(low[unit], index[nxt])
        if low[unit] == index[unit]:
            group = []
            while True:
                top = stack.pop()
                on_stack.discard(top)
                group.append(top)
                if top == unit:
                    break
            if len(group) > 1:
                found.append(sorted(group))

    sys.setrecursionlimit(10000)
    for unit in sorted(edges):
        if unit not in index:
            visit(unit)
    return found


if __name__ == "__main__":
    sys.exit(main())
