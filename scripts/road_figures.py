#!/usr/bin/python3
"""Prints the figures of how the programs reach the road a structure is solved along.

    scripts/road_figures.py [SRC_DIR]      (SRC_DIR: src of this tree by default)

In code only (comments and string literals blanked), in all of SRC_DIR and outside its supervisor
folder, each as uses and files:

  XDATX words    the road's words in the data-set record: XDATX.MPAT, XDATX.IPAT, XDATX.MORIE,
                 XDATX.IORIE
  road words     those, the records candidate_chain_state and road_record, and the process road
                 road_state (the words the road check refuses outside the supervisor)
  ATPATS calls   calls of the chain's old entry ATPATS (its definition and declaration not counted)
  -99 of road    lines holding the literal -99 beside the road's stage word (MPAT, or a name of
                 the final expansion)
  final exp.     definitions of a named final expansion (kFinalExpansion...)
  reports        throws of the reports to the road (ClosedSet, SetsReady, RoadGivenUp)
  road reads     uses of road() (the road as the programs read it)

The same reader for every tree, so that the figures of two revisions compare: run it on a checkout
of each (git archive REV | tar -x -C DIR). scripts/register_figures.py prints these figures too,
after its own.
"""
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "layering"))
from check_registers import code_only  # noqa: E402
from check_road import MINUS_99  # noqa: E402

XDATX_WORD = re.compile(r"\bXDATX\s*\.\s*(?:MPAT|IPAT|MORIE|IORIE)\b")
ROAD_WORD = re.compile(XDATX_WORD.pattern + r"|\bcandidate_chain_state\b|\broad_record\b|\broad_state\b")
ATPATS_CALL = re.compile(r"(?<![\w:])ATPATS\s*\(\s*[^)\s]")
DEFINITION = re.compile(r"\bvoid\s+ATPATS\s*\(")
STAGE_WORD = re.compile(r"\bMPAT\b|FinalExpansion")
FINAL_DEFINITION = re.compile(r"\bconstexpr\s+\w+\s+kFinalExpansion\w*\s*=")
REPORT = re.compile(r"\bthrow\s+(?:ClosedSet|SetsReady|RoadGivenUp)\b")
ROAD_READ = re.compile(r"(?<![\w.>:])road\s*\(\s*\)")


def count(src):
    figures = {}
    for name in ("XDATX words", "road words", "ATPATS calls", "-99 of road", "final exp.", "reports", "road reads"):
        figures[name] = {"all": [0, set()], "outside": [0, set()]}

    def add(name, rel, n):
        if n == 0:
            return
        for where in ("all", "outside") if not rel.startswith("supervisor/") else ("all",):
            figures[name][where][0] += n
            figures[name][where][1].add(rel)

    for path in sorted(src.rglob("*")):
        if path.suffix not in (".cpp", ".hpp") or not path.is_file():
            continue
        rel = path.relative_to(src).as_posix()
        code = code_only(path.read_text(encoding="utf-8", errors="replace"))
        add("XDATX words", rel, len(XDATX_WORD.findall(code)))
        add("road words", rel, len(ROAD_WORD.findall(code)))
        calls = sum(len(ATPATS_CALL.findall(line)) for line in code.split("\n") if not DEFINITION.search(line))
        add("ATPATS calls", rel, calls)
        add("-99 of road", rel, sum(1 for line in code.split("\n") if MINUS_99.search(line) and STAGE_WORD.search(line)))
        add("final exp.", rel, len(FINAL_DEFINITION.findall(code)))
        add("reports", rel, len(REPORT.findall(code)))
        add("road reads", rel, len(ROAD_READ.findall(code)))
    return figures


def print_figures(src):
    figures = count(src)
    print(f"{'':14} {'all of src':>18} {'outside supervisor':>22}")
    for name, f in figures.items():
        a, o = f["all"], f["outside"]
        print(f"{name:14} {a[0]:6} in {len(a[1]):3} files {o[0]:10} in {len(o[1]):3} files")


def main():
    print_figures(Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "src")
    return 0


if __name__ == "__main__":
    sys.exit(main())
