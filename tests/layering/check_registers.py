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
at.

The process records (the registers SYSTA, SYSTB and SYSTC, the buffers XDATX, ATOMX, ATNAMA,
FCALCA and BUFBUF, and the loaded crystal data CRYSA) are the hand-over between programs: in the
folders of the solving programs (PROGRAM_FOLDERS) only a program's entry file (PROGRAM_ENTRIES)
names them, reading what its stages need into its run at its start and writing the hand-over at its
end; the stages get values (the crystal data as const values the run holds). The doors to process
state by other names count alike: parsed_registers(), the parser's registers as a value (a stage
has the record from the reader that read it: read_record, read_answer, ...); the stored Patterson
map of the process, its layout DEKDAT, its table stored_map_table() or the blank record BLANK it
lay in, and the peak profile PROFIX (a run owns its StoredMap and hands it to its stages); and the
Patterson constants SINGP, which the entry reads into the run. A member of the same name (the
orientation store's S.layout) is not such a door.
The files that still name them are listed in PROCESS_RECORDS_LEFT with the number of names each
has now; like the parsed items, a count may only go down, a file over its count is refused with
every name it holds, and every other file of those folders may name none. Before the real check, the checker is run once on a small tree with planted literals, and must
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
PROGRAM_FOLDERS = ("patterson", "phase_expansion", "orientation", "translation", "model_editor", "ab_initio")
PROGRAM_ENTRIES = {
    "patterson/holva.cpp",                      # HOLVA
    "phase_expansion/gelmor.cpp",               # GELMOR
    "orientation/orientation_program.cpp",      # ORIENT
    "translation/kimbra.cpp",                   # KIMBRA
    "translation/verification_program.cpp",     # DUNSEL
    "model_editor/command_loop.cpp",            # the editor (DOVARA)
    "model_editor/flexible_model.cpp",          # ORFLEX
    "ab_initio/flip_entry.cpp",                 # FLIP
}
PROCESS_RECORD = re.compile(r'\b(SYSTA|SYSTB|SYSTC|XDATX|ATOMX|ATNAMA|FCALCA|BUFBUF|CRYSA)\b'
                            r'|(?<![.\w>])(parsed_registers|DEKDAT|stored_map_table|BLANK|PROFIX|SINGP)\b')

# The files of the solving programs' folders, other than the entry files, that still name a process
# record, and how many names each has. A count may go down, never up; none is left.
PROCESS_RECORDS_LEFT = {}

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
    "crystal_data/crystal_input.cpp": 4,
    "crystal_data/shelx_crystal_input.cpp": 4,
    "crystal_data/space_group_dialog.cpp": 5,
    "interpretation/map_interpretation.cpp": 4,
    "reflections/merge_log.cpp": 5,
    "reflections/reflection_reader.cpp": 2,
    "supervisor/calculation_dialog.cpp": 1,
    "supervisor/candidate_chain.cpp": 1,
    "supervisor/console_atom_input.cpp": 4,
    "supervisor/job_record.cpp": 4,
    "supervisor/program_queue.cpp": 2,
    "supervisor/run_preparation.cpp": 1,
    "supervisor/script_interpreter.cpp": 11,
    "supervisor/search_model_preparation.cpp": 6,
    "supervisor/set_expansion.cpp": 3,
    "supervisor/start_dialog.cpp": 14,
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


def violations(src, left=None, records_left=None):
    """The literal indices of src and the process records named outside the program entries, and
    the notes on counts of PARSED_BY_NUMBER_LEFT or PROCESS_RECORDS_LEFT set too high."""
    left = PARSED_BY_NUMBER_LEFT if left is None else left
    records_left = PROCESS_RECORDS_LEFT if records_left is None else records_left
    found = []
    notes = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".cpp", ".hpp"):
            continue
        rel = path.relative_to(src).as_posix()
        if rel in TABLES:
            continue
        code = code_only(path.read_text(encoding="utf-8"))
        if rel.split("/")[0] in PROGRAM_FOLDERS and rel not in PROGRAM_ENTRIES:
            check_process_records(rel, code, records_left, found, notes)
        parsed = []
        for number, line in enumerate(code.split("\n"), 1):
            for pattern in (LITERAL, BY_NUMBER):
                for m in pattern.finditer(line):
                    found.append(f"{rel}:{number}: register word by number: {m.group(0)}")
            if rel not in PARSER:
                for m in PARSED_ITEM.finditer(line):
                    parsed.append(f"{rel}:{number}: parsed item by number: {m.group(0)}")
        judge_count(rel, parsed, left.get(rel, 0), "parsed items by number", "PARSED_BY_NUMBER_LEFT", found, notes)
    for rel in sorted(set(left) - seen_files(src)):
        notes.append(f"{rel}: no longer there; take it out of PARSED_BY_NUMBER_LEFT")
    for rel in sorted(set(records_left) - seen_files(src)):
        notes.append(f"{rel}: no longer there; take it out of PROCESS_RECORDS_LEFT")
    return found, notes


def check_process_records(rel, code, records_left, found, notes):
    """The process records that rel (a file of a solving program's folder, not an entry) names,
    against its count in records_left."""
    named = []
    for number, line in enumerate(code.split("\n"), 1):
        for m in PROCESS_RECORD.finditer(line):
            named.append(f"{rel}:{number}: process record outside the program's entry: {m.group(0)}")
    judge_count(rel, named, records_left.get(rel, 0), "process records named", "PROCESS_RECORDS_LEFT", found, notes)


def judge_count(rel, hits, allowed, what, table, found, notes):
    """The hits of rel (lines that break a rule) against the count its allowlist `table` leaves it:
    above the count every hit is refused, with a line that says so when the file has a count;
    below it a note asks for the count to be lowered, so that the list only shrinks."""
    if len(hits) > allowed:
        found.extend(hits)
        if allowed:
            found.append(f"{rel}: {len(hits)} {what}, more than the {allowed} left")
    elif len(hits) < allowed:
        notes.append(f"{rel}: {len(hits)} {what} now; lower its count ({allowed}) in {table}")


def run_check(argv, self_test, refusal, violations, summary):
    """The command of a source check: its self test on the planted tree first (a checker that finds
    nothing proves nothing), then src: every line found and every note, and the summary."""
    if len(argv) != 2:
        print(sys.modules["__main__"].__doc__)
        return 2
    if not self_test():
        print(refusal)
        return 1
    found, notes = violations(Path(argv[1]))
    for f in found:
        print(f)
    for n in notes:
        print("note:", n)
    print(summary(len(found)))
    return 1 if found else 0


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
        found, notes = violations(root, left, {})
        where = sorted((f.split(":")[0], f.split(":")[1]) for f in found)
        expected = sorted([("kernel/a.cpp", str(n)) for n in (3, 4, 5, 6, 7, 11, 11, 12)] +
                          [("kernel/older.cpp", "1"), ("kernel/older.cpp", "2"),
                           ("kernel/older.cpp", " 2 parsed items by number, more than the 1 left")])
        if not (where == expected and len(notes) == 1 and notes[0].startswith("kernel/oldest.cpp")):
            return False
    return self_test_process_records()


def self_test_process_records():
    """A tree of the solving programs' folders with planted names of the process records: refused
    in a stage file, in a file over its count; passed in an entry file, in a comment or literal,
    in a file within its count, and outside those folders; a count set too high is a note."""
    with tempfile.TemporaryDirectory() as tmp:
        root = Path(tmp)
        for folder in ("orientation", "translation", "kernel"):
            (root / folder).mkdir()
        (root / "orientation" / "orientation_program.cpp").write_text("s.KLAUE = SYSTA.key(KeyWord::KLAUE);\n")
        (root / "orientation" / "stage.cpp").write_text(
            "// SYSTA in a comment\n"
            'const char* t = "XDATX";\n'
            "if (SYSTC.on(RunSwitch::SWPRI)) {}\n"
            "n = XDATX.NAT + ATOMX.IZAT(1);\n"
            "v = SYSTA_like + MYBUFBUF + crystal.NSYMM;\n"
            "w = CRYSA.NSYMM;\n"
            "const ParsedRecord r = parsed_registers();\n"
            "const ParsedRecord s = read_record(unit, L, 1);\n"
            "d = DEKDAT.NUM(1) + store.layout.NUM(1) + S->DEKDAT.NUM(2);\n"
            "t = stored_map_table(); p = PROFIX.RMAX + run.map.profile.RMAX; q = SINGP.ORIGIN + run.SINGPK;\n"
            "b = BLANK.view<int16_t>(1, 3);\n")
        (root / "translation" / "kept.cpp").write_text("a = FCALCA.FC(1);\nb = BUFBUF.W(2);\n")
        (root / "translation" / "over.cpp").write_text("a = ATNAMA.ATNAME(1);\nb = SYSTB.CCODE;\n")
        (root / "translation" / "high.cpp").write_text("a = SYSTA.NFNUM;\n")
        (root / "kernel" / "shared.cpp").write_text("a = SYSTA.key(KeyWord::KLAUE);\n")
        records_left = {"translation/kept.cpp": 2, "translation/over.cpp": 1, "translation/high.cpp": 2}
        found, notes = violations(root, {}, records_left)
        where = sorted((f.split(":")[0], f.split(":")[1]) for f in found)
        expected = sorted([("orientation/stage.cpp", "3"), ("orientation/stage.cpp", "4"),
                           ("orientation/stage.cpp", "4"), ("orientation/stage.cpp", "6"),
                           ("orientation/stage.cpp", "7"), ("orientation/stage.cpp", "9"),
                           ("orientation/stage.cpp", "10"), ("orientation/stage.cpp", "10"),
                           ("orientation/stage.cpp", "10"), ("orientation/stage.cpp", "11"),
                           ("translation/over.cpp", "1"),
                           ("translation/over.cpp", "2"),
                           ("translation/over.cpp", " 2 process records named, more than the 1 left")])
        return where == expected and len(notes) == 1 and notes[0].startswith("translation/high.cpp")


def main():
    return run_check(sys.argv, self_test,
                     "the register check does not refuse exactly the planted literal indices and process records",
                     violations, lambda n: f"{n} register word(s) or parsed item(s) reached by number, or process "
                                           "record(s) named outside a program's entry")


if __name__ == "__main__":
    sys.exit(main())
