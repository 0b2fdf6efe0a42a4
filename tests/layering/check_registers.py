#!/usr/bin/env python3
"""Checks that the run registers are reached by name, never by a literal index.

Usage: check_registers.py SRC_DIR

The run switches (SWITCH), the status words (KSTAT), the key words (KEYS) and the unit slots
(IFILE) mean what the two tables say they mean: runtime/run_state.hpp and runtime/unit_roles.hpp.
Everywhere else a literal index into one of them (SWITCH(8), SYSTA.KSTAT(18), IFILE(4)), a switch
asked for by number (SYSTC.on(7), SYSTC.set(26, ...)) or a word read by number through the named
accessors (kstat(3)) is refused: the next reader could not tell which word it is. Comments and
string literals are not code and are not looked at. Before the real check, the checker is run once
on a small tree with planted literals, and must refuse each of them and nothing else: a checker
that finds nothing proves nothing.
"""
import re
import sys
import tempfile
from pathlib import Path

TABLES = {"runtime/run_state.hpp", "runtime/unit_roles.hpp"}
LITERAL = re.compile(r'\b(SWITCH|KSTAT|KEYS|IFILE)\s*\(\s*[-+]?\d')
BY_NUMBER = re.compile(r'\b(SYSTC)\s*\.\s*(on|set)\s*\(\s*[-+]?\d|\.\s*(kstat|key)\s*\(\s*[-+]?\d')


def code_only(text):
    """The text with comments and string and character literals blanked, lines kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:j]))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(c + " " * (j - i - 2) + c if j - i >= 2 else c)
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def violations(src):
    found = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".cpp", ".hpp"):
            continue
        rel = path.relative_to(src).as_posix()
        if rel in TABLES:
            continue
        code = code_only(path.read_text(encoding="utf-8"))
        for number, line in enumerate(code.split("\n"), 1):
            for pattern in (LITERAL, BY_NUMBER):
                for m in pattern.finditer(line):
                    found.append(f"{rel}:{number}: register word by number: {m.group(0)}")
    return found


def self_test():
    with tempfile.TemporaryDirectory() as tmp:
        root = Path(tmp)
        (root / "runtime").mkdir()
        (root / "kernel").mkdir()
        (root / "runtime" / "run_state.hpp").write_text("SWITCH(7) KSTAT(3) KEYS(10)\n")
        (root / "kernel" / "a.cpp").write_text(
            "// SWITCH(8) in a comment\n"
            'const char* t = "KSTAT(18)";\n'
            "if (SYSTC.SWITCH(8) != 0) {}\n"
            "SYSTA.KSTAT( 18 ) = 2;\n"
            "x = SYSTC.on(26);\n"
            "y = SYSTA.kstat(3);\n"
            "z = IFILE(4);\n"
            "w = SYSTA.kstat(StatusWord::KPROG) + IFILE(unit::kQueue) + SYSTA.FNUM(1);\n"
            "/* KEYS(10)\n   IFILE(2) */ v = 1;\n")
        found = violations(root)
        lines = sorted(int(f.split(":")[1]) for f in found)
        return lines == [3, 4, 5, 6, 7]


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    if not self_test():
        print("the register check does not refuse exactly the planted literal indices")
        return 1
    found = violations(Path(sys.argv[1]))
    for f in found:
        print(f)
    print(f"{len(found)} register word(s) reached by number")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
