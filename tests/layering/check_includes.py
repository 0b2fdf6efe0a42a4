#!/usr/bin/env python3
"""Checks that every source file includes only its own subsystem and the subsystems it builds on.

Usage: check_includes.py SRC_DIR SUB:NEED,NEED ...

Each SUB:NEEDS argument names a subsystem folder of SRC_DIR and the folders it builds on directly;
what those build on is allowed as well. The composition root (src/app, src/main.cpp) may include
everything. Before the real check, the checker is run once on a small tree with a planted upward
include, and must refuse it: a checker that finds nothing proves nothing.
"""
import re
import sys
import tempfile
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s*"([A-Za-z0-9_]+)/[^"]+"')


def parse_table(args):
    needs = {}
    for arg in args:
        sub, _, rest = arg.partition(":")
        needs[sub] = [n for n in rest.split(",") if n]
    return needs


def closure(needs, sub, seen=None):
    seen = set() if seen is None else seen
    for n in needs.get(sub, []):
        if n not in seen:
            seen.add(n)
            closure(needs, n, seen)
    return seen


def violations(src, needs):
    found = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".hpp", ".cpp", ".h", ".in") or not path.is_file():
            continue
        rel = path.relative_to(src)
        if len(rel.parts) < 2 or rel.parts[0] == "app":
            continue  # the composition root
        sub = rel.parts[0]
        if sub not in needs:
            found.append(f"{rel}: folder {sub} is not in the layering table")
            continue
        allowed = closure(needs, sub) | {sub}
        for lineno, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            m = INCLUDE.match(line)
            if m and m.group(1) not in allowed:
                found.append(f"{rel}:{lineno}: {sub} includes {m.group(1)}, which it does not build on")
    return found


def self_test():
    with tempfile.TemporaryDirectory() as tmp:
        root = Path(tmp)
        (root / "kernel").mkdir()
        (root / "supervisor").mkdir()
        (root / "kernel" / "a.hpp").write_text('#include "kernel/b.hpp"\n#include "supervisor/c.hpp"\n')
        (root / "supervisor" / "c.hpp").write_text('#include "kernel/a.hpp"\n')
        found = violations(root, {"kernel": [], "supervisor": ["kernel"]})
        return len(found) == 1 and "kernel includes supervisor" in found[0]


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    if not self_test():
        print("the include check does not refuse a planted upward include")
        return 1
    found = violations(Path(sys.argv[1]), parse_table(sys.argv[2:]))
    for f in found:
        print(f)
    print(f"{len(found)} include(s) against the layering")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
