#!/usr/bin/env python3
"""Checks that the road a structure is solved along has one owner: the supervisor.

Usage: check_road.py SRC_DIR

The road (supervisor/road_state.hpp) holds its stage, the chain's sets, the set under expansion,
the best set and the figures of the final model, and only the supervisor moves it from stage to
stage. Outside src/supervisor the programs read it (`road()`, its predicates) and report to it (a
closed set, the ranked sets, a road given up); they hand their counts over through its `road_...`
functions. So outside src/supervisor, in code only (comments and string and character literals
blanked), a file names none of the road's words:

  road_state                 the process road itself, which the supervisor alone moves
  RoadState&                 a road taken to be changed (const RoadState& reads it)
  XDATX.MPAT, XDATX.IPAT,    the road's old words in the data-set record, one integer with six
  XDATX.MORIE, XDATX.IORIE   meanings and its counters
  candidate_chain_state,     the chain's and the verdict's old records
  road_record
  ATPATS                     the old entry of the chain, which restarted or ended the run for the
                             program that called it
  kFinalExpansion            the final expansion as a number

and holds no whole-number literal -99, the final expansion's old word: a program asks
`at_final_expansion()`. Where -99 means something else (an error number, a code of the matrix
inversion, the edge of a printed field), the file is listed in OTHER_MEANINGS_OF_MINUS_99 with the
count of such literals it has and what they mean; such a file may hold at most that many.

A program reads the road once, at its start (its entry, or the function that reads the process
records into its run), and hands what it read to its steps: `road()` and `road_at_start()` outside
src/supervisor stand only where READS_OF_THE_ROAD lists them, at most the count given per file
with the place that reads. A count may only go down; a file not listed reads the road nowhere.

Files that still name road words would be listed in ROAD_WORDS_LEFT with their count; a count may
only go down (a file with fewer is told to lower it) and every other file may name none; none is
left. Before the real check, the checker is run once on a small tree with planted road words and
literals, and must refuse each of them and nothing else: a checker that finds nothing proves
nothing.
"""
import re
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from check_registers import code_only, judge_count, run_check  # noqa: E402

OWNER = "supervisor"
ROAD_WORD = re.compile(r"\broad_state\b|(?<!const )\bRoadState\s*&(?!&)|\bXDATX\s*\.\s*(?:MPAT|IPAT|MORIE|IORIE)\b"
                       r"|\bcandidate_chain_state\b|\broad_record\b|\bATPATS\b|\bkFinalExpansion\b")
# A whole-number -99: not a part of a longer number (-999, -99.5) nor a difference (n - 99, x-99).
MINUS_99 = re.compile(r"(?<![\w)\].])-99(?![\w.])")

# Files outside the supervisor that still name road words, with their count. None is left.
ROAD_WORDS_LEFT = {}

# The reads of the road outside the supervisor, per file: (count, where they stand).
READS_OF_THE_ROAD = {
    "calculation/qmmain.cpp": (3, "QMMAIN, its entry: the verified models waiting, and the road of its run"),
    "fourier/map_setup.cpp": (1, "VOZO, its entry"),
    "interpretation/map_interpretation.cpp": (1, "TORBF, where the cycle makes its run"),
    "utilities/compat.cpp": (1, "COMPAT, the start of a comparison"),
    "orientation/orientation_program.cpp": (1, "ORIENT's reading of the process records"),
    "translation/kimbra.cpp": (1, "KIMBRA's reading of the chain's words"),
    "translation/verification_program.cpp": (1, "DUNSEL's reading of the process records"),
    "patterson/holva.cpp": (1, "HOLVA's hand-over at its end: the solutions the job asked for"),
    "calculation/candidate_ranking.cpp": (3, "the ranking of the sets, a service of several callers: read in its steps"),
    "calculation/fourier_coefficients.cpp": (1, "the end of a coefficient pass (DIFFT): read in its step"),
}
# A read of the road: road() or road_at_start(), not a member or a longer name.
ROAD_READ = re.compile(r"(?<![\w.])road(?:_at_start)?\s*\(\s*\)")

# The literals -99 that mean something else than the road, per file: (count, meaning).
OTHER_MEANINGS_OF_MINUS_99 = {
    "runtime/spool.cpp": (2, "the error number of an internal error and its message"),
    "kernel/matrix_vector.cpp": (1, "the code of a singular matrix (KEND)"),
    "reflections/two_dim_refinement.cpp": (1, "the code of a singular matrix (KEND)"),
    "calculation/r2_history.cpp": (1, "the smallest run number the header's field holds"),
    "fourier/map_file.cpp": (1, "the smallest value the printed map's field holds"),
    "translation/contact_check.cpp": (1, "the mark of a colliding shift from the sixth on (NBADX)"),
}


def minus_99_count(line):
    """The whole-number literals -99 of a line of code."""
    return len(MINUS_99.findall(line))


def violations(src, left=None, other=None, reads=None):
    """The road words, literals -99 and reads of the road outside the supervisor, and the notes on
    counts set too high."""
    left = ROAD_WORDS_LEFT if left is None else left
    other = OTHER_MEANINGS_OF_MINUS_99 if other is None else other
    reads = READS_OF_THE_ROAD if reads is None else reads
    found, notes = [], []
    seen = set()
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".cpp", ".hpp") or not path.is_file():
            continue
        rel = path.relative_to(src).as_posix()
        seen.add(rel)
        if rel.split("/")[0] == OWNER:
            continue
        code = code_only(path.read_text(encoding="utf-8"))
        named, literals, read = [], [], []
        for number, line in enumerate(code.split("\n"), 1):
            for m in ROAD_WORD.finditer(line):
                named.append(f"{rel}:{number}: road word outside the supervisor: {m.group(0).strip()}")
            for _ in range(minus_99_count(line)):
                literals.append(f"{rel}:{number}: literal -99 outside the supervisor")
            for _ in ROAD_READ.finditer(line):
                read.append(f"{rel}:{number}: read of the road outside a program's start")
        judge_count(rel, named, left.get(rel, 0), "road words named", "ROAD_WORDS_LEFT", found, notes)
        judge_count(rel, literals, other.get(rel, (0, ""))[0], "literals -99", "OTHER_MEANINGS_OF_MINUS_99", found,
                      notes)
        judge_count(rel, read, reads.get(rel, (0, ""))[0], "reads of the road", "READS_OF_THE_ROAD", found, notes)
    for rel in sorted((set(left) | set(other) | set(reads)) - seen):
        notes.append(f"{rel}: no longer there; take it out of its list")
    return found, notes


def self_test():
    """A tree with planted road words and literals: refused in a program's file, in a file over its
    count; passed in the supervisor, in comments and literals, for a const road, for -999, -99.5
    and differences, and within a file's count; a count set too high is a note."""
    with tempfile.TemporaryDirectory() as tmp:
        root = Path(tmp)
        for folder in ("supervisor", "calculation", "kernel"):
            (root / folder).mkdir()
        (root / "supervisor" / "road_state.cpp").write_text(
            "void f(RoadState& r) { road_state.clear(); XDATX.MPAT = -99; ATPATS(1); }\n")
        (root / "calculation" / "program.cpp").write_text(
            "// road_state and XDATX.MPAT == -99 in a comment\n"
            'const char* t = "road_state -99 ATPATS";\n'
            "if (road().at_final_expansion()) throw ClosedSet(XDATX.R2X);\n"
            "if (XDATX.MPAT <= -2) ATPATS(1);\n"
            "road_state.next_set();\n"
            "void g(RoadState &r);\n"
            "void h(const RoadState& r, int n) { return n - 99 + n-99 + -999 + -99.5f; }\n"
            "if (stage == -99) {}\n"
            "x = candidate_chain_state.IBEST + road_record.final_pass + kFinalExpansion;\n"
            "y = XDATX . IORIE;\n")
        (root / "kernel" / "matrix.cpp").write_text("KEND = -99;\nif (KEND == -99) {}\n")
        (root / "kernel" / "kept.cpp").write_text("a = XDATX.IPAT;\n")
        (root / "kernel" / "high.cpp").write_text("a = -99;\n")
        (root / "kernel" / "reader.cpp").write_text(
            "a = road().stage();\nb = road_at_start();\nc = x.road() + offroad() + road_at_start;\n"
            "// road() in a comment\n")
        (root / "kernel" / "entry.cpp").write_text("const RoadAtStart r = road_at_start();\n")
        found, notes = violations(root, {"kernel/kept.cpp": 1}, {"kernel/matrix.cpp": (1, "x"), "kernel/high.cpp": (2, "y")},
                                  {"calculation/program.cpp": (1, "z"), "kernel/reader.cpp": (1, "w"),
                                   "kernel/entry.cpp": (1, "v")})
        where = sorted((f.split(":")[0], f.split(":")[1]) for f in found)
        expected = sorted([("calculation/program.cpp", str(n)) for n in (4, 4, 5, 6, 8, 9, 9, 9, 10)] +
                          [("kernel/matrix.cpp", "1"), ("kernel/matrix.cpp", "2"),
                           ("kernel/matrix.cpp", " 2 literals -99, more than the 1 left"),
                           ("kernel/reader.cpp", "1"), ("kernel/reader.cpp", "2"),
                           ("kernel/reader.cpp", " 2 reads of the road, more than the 1 left")])
        if where != expected:
            print("planted:", where)
            return False
        return len(notes) == 1 and notes[0].startswith("kernel/high.cpp")


def main():
    return run_check(sys.argv, self_test, "the road check does not refuse exactly the planted road words and literals",
                     violations, lambda n: f"{n} road word(s) or literal(s) -99 outside the supervisor")


if __name__ == "__main__":
    sys.exit(main())
