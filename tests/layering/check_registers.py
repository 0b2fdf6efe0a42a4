#!/usr/bin/env python3
"""Checks that the run registers and the parser's results are reached by name, never by a literal
index.

Usage: check_registers.py SRC_DIR

The run switches (SWITCH), the status words (KSTAT), the key words (KEYS) and the unit slots
(IFILE) mean what the two tables say they mean: runtime/run_state.hpp and runtime/unit_roles.hpp.
Everywhere else a literal index into one of them (SWITCH(8), SYSTA.KSTAT(18), IFILE(4)), a switch
asked for by number (SYSTC.on(7), SYSTC.set(26, ...)) or a word read by number through the named
accessors (kstat(3)) is refused: the next reader could not tell which word it is.

The parser's results, the numbers and words of the record last parsed (SYSTA.FNUM, SYSTB.LIT, and
the same members of a ParsedRecord), mean what the record kind says its items are: outside the
parser itself (kernel/keyword_parser, kernel/record_reader and the register table
runtime/registers.hpp) an item is reached by a name that says which item it is (rec.FNUM(kOccupancy),
rec.keyword()), never as FNUM(4) or LIT(2). The readers of the older programs that still read
items by number are listed in PARSED_BY_NUMBER_LEFT with the count each has now: such a file may
keep at most that many (a file that has fewer is told to lower its count, so the list only
shrinks), and every other file none. Comments and string literals are not code and are not looked
at. Before the real check, the checker is run once on a small tree with planted literals, and must
refuse each of them and nothing else: a checker that finds nothing proves nothing.
"""
import re
import sys
import tempfile
from pathlib import Path

TABLES = {"runtime/run_state.hpp", "runtime/unit_roles.hpp"}
PARSER = {"kernel/keyword_parser.hpp", "kernel/keyword_parser.cpp", "kernel/record_reader.hpp",
          "kernel/record_reader.cpp", "runtime/registers.hpp"}
LITERAL = re.compile(r'\b(SWITCH|KSTAT|KEYS|IFILE)\s*\(\s*[-+]?\d')
BY_NUMBER = re.compile(r'\b(SYSTC)\s*\.\s*(on|set)\s*\(\s*[-+]?\d|\.\s*(kstat|key)\s*\(\s*[-+]?\d')
# The folders of the solving programs, and the entry file of each program there: the entry reads the
# process records into the program's run at its start and writes its hand-over at its end.
PROGRAM_FOLDERS = ("patterson", "phase_expansion", "orientation", "translation", "model_editor")
PROGRAM_ENTRIES = {
    "patterson/holva.cpp",                      # HOLVA
    "phase_expansion/gelmor.cpp",               # GELMOR
    "orientation/orientation_program.cpp",      # ORIENT
    "translation/kimbra.cpp",                   # KIMBRA
    "translation/verification_program.cpp",     # DUNSEL
    "model_editor/command_loop.cpp",            # the editor (DOVARA)
    "model_editor/flexible_model.cpp",          # ORFLEX
}
PARSED_ITEM = re.compile(r'\b(FNUM|LIT)\s*\(\s*[-+]?\d')

# The files that still read parsed items by number, and how many such reads each has. The count of
# a file may go down, never up; a file reaches 0 by leaving the list.
PARSED_BY_NUMBER_LEFT = {
    "calculation/atom_set_input.cpp": 8,
    "calculation/qmmain.cpp": 3,
    "calculation/r2_history.cpp": 1,
    "calculation/recycling_control.cpp": 1,
    "crystal_data/cell_contents_dialog.cpp": 3,
    "crystal_data/crystal_data_program.cpp": 1,
    "crystal_data/crystal_input.cpp": 5,
    "crystal_data/shelx_crystal_input.cpp": 7,
    "crystal_data/space_group_dialog.cpp": 5,
    "interpretation/map_interpretation.cpp": 4,
    "reflections/merge_log.cpp": 5,
    "reflections/reflection_reader.cpp": 5,
    "supervisor/calculation_dialog.cpp": 1,
    "supervisor/candidate_chain.cpp": 1,
    "supervisor/console_atom_input.cpp": 5,
    "supervisor/job_record.cpp": 4,
    "supervisor/program_queue.cpp": 2,
    "supervisor/run_preparation.cpp": 1,
    "supervisor/script_interpreter.cpp": 11,
    "supervisor/search_model_preparation.cpp": 6,
    "supervisor/set_expansion.cpp": 6,
    "supervisor/start_dialog.cpp": 16,
    "supervisor/structure_factor_dialog.cpp": 2,
    "supervisor/supervisor.cpp": 1,
    "supervisor/user_defaults.cpp": 3,
    "utilities/atom_set_options.cpp": 15,
    "utilities/shelx_instructions.cpp": 2,
    "utilities/shelx_reflections.cpp": 2,
    "utilities/shelx_result_file.cpp": 5,
    "utilities/zebo.cpp": 2,
}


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


def violations(src, left=None):
    """The literal indices of src, and the notes on counts of PARSED_BY_NUMBER_LEFT set too high."""
    left = PARSED_BY_NUMBER_LEFT if left is None else left
    found = []
    notes = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".cpp", ".hpp"):
            continue
        rel = path.relative_to(src).as_posix()
        if rel in TABLES:
            continue
        code = code_only(path.read_text(encoding="utf-8"))
        parsed = []
        for number, line in enumerate(code.split("\n"), 1):
            for pattern in (LITERAL, BY_NUMBER):
                for m in pattern.finditer(line):
                    found.append(f"{rel}:{number}: register word by number: {m.group(0)}")
            if rel not in PARSER:
                for m in PARSED_ITEM.finditer(line):
                    parsed.append(f"{rel}:{number}: parsed item by number: {m.group(0)}")
        allowed = left.get(rel, 0)
        if len(parsed) > allowed:
            found.extend(parsed)
            if allowed:
                found.append(f"{rel}: {len(parsed)} parsed items by number, more than the {allowed} left")
        elif len(parsed) < allowed:
            notes.append(f"{rel}: {len(parsed)} parsed items by number now; lower its count "
                         f"({allowed}) in PARSED_BY_NUMBER_LEFT")
    for rel in sorted(set(left) - seen_files(src)):
        notes.append(f"{rel}: no longer there; take it out of PARSED_BY_NUMBER_LEFT")
    return found, notes


def seen_files(src):
    return {p.relative_to(src).as_posix() for p in src.rglob("*") if p.suffix in (".cpp", ".hpp")}


def self_test():
    with tempfile.TemporaryDirectory() as tmp:
        root = Path(tmp)
        (root / "runtime").mkdir()
        (root / "kernel").mkdir()
        (root / "runtime" / "run_state.hpp").write_text("SWITCH(7) KSTAT(3) KEYS(10)\n")
        (root / "kernel" / "record_reader.cpp").write_text("r.LEND = end_code(B.LIT(1));\nx = SYSTA.FNUM(2);\n")
        (root / "kernel" / "a.cpp").write_text(
            "// SWITCH(8) in a comment\n"
            'const char* t = "KSTAT(18)";\n'
            "if (SYSTC.SWITCH(8) != 0) {}\n"
            "SYSTA.KSTAT( 18 ) = 2;\n"
            "x = SYSTC.on(26);\n"
            "y = SYSTA.kstat(3);\n"
            "z = IFILE(4);\n"
            "w = SYSTA.kstat(StatusWord::KPROG) + IFILE(unit::kQueue) + SYSTA.FNUM(kOccupancy);\n"
            "/* KEYS(10)\n   IFILE(2) */ v = 1;\n"
            "a = SYSTA.FNUM(4) + rec.FNUM( 1 );\n"
            "if (SYSTB.LIT(2) == rec.keyword() && rec.LIT(kCodeWord) == \"FNUM(3)\") {}\n"
            "// LIT(1) in a comment\n"
            "b = NFNUM(1) + ILIT(2) + rec.FNUM(k + 1);\n")
        # A file of the list within its count passes; one above it shows every read; a count set
        # above what is left is a note, not a failure.
        (root / "kernel" / "old.cpp").write_text("a = SYSTA.FNUM(1);\nb = SYSTB.LIT(2);\n")
        (root / "kernel" / "older.cpp").write_text("a = SYSTA.FNUM(1);\nb = SYSTB.LIT(2);\n")
        (root / "kernel" / "oldest.cpp").write_text("a = SYSTA.FNUM(1);\n")
        left = {"kernel/old.cpp": 2, "kernel/older.cpp": 1, "kernel/oldest.cpp": 3}
        found, notes = violations(root, left)
        where = sorted((f.split(":")[0], f.split(":")[1]) for f in found)
        expected = sorted([("kernel/a.cpp", str(n)) for n in (3, 4, 5, 6, 7, 11, 11, 12)] +
                          [("kernel/older.cpp", "1"), ("kernel/older.cpp", "2"),
                           ("kernel/older.cpp", " 2 parsed items by number, more than the 1 left")])
        return where == expected and len(notes) == 1 and notes[0].startswith("kernel/oldest.cpp")


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    if not self_test():
        print("the register check does not refuse exactly the planted literal indices")
        return 1
    found, notes = violations(Path(sys.argv[1]))
    for f in found:
        print(f)
    for n in notes:
        print("note:", n)
    print(f"{len(found)} register word(s) or parsed item(s) reached by number")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
