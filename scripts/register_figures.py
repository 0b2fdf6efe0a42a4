#!/usr/bin/python3
"""Prints the figures of how the solving programs reach the process records and their own runs.

    scripts/register_figures.py [SRC_DIR]      (SRC_DIR: src of this tree by default)

For each folder of the five solving programs (patterson, phase_expansion, orientation, translation,
model_editor), in code only (comments and string literals blanked):

  records     the uses of the process registers and buffers, outside the program's entry files and
              inside them: the registers SYSTA, SYSTB, SYSTC (each name written counts once; "writes"
              are the uses written to: assigned, incremented, or changed by set/set_key_real/clear),
              XDATX (and of these XDATX.NAT), ATOMX, ATNAMA, FCALCA, BUFBUF; the reads of the
              crystal data CRYSA apart. The entry files are those of check_registers.py's
              PROGRAM_ENTRIES, where a program reads its settings and writes its hand-over.
  doors       the other doors to process state, by name, outside the entry files and inside them:
              the parser's registers as a value (parsed_registers) and the stored Patterson map
              of the process (its layout DEKDAT, its table stored_map_table or the blank record
              BLANK it lies in, the peak profile PROFIX, the Patterson constants SINGP); a
              member of the same name (S.DEKDAT) is not counted.
  8+ params   function definitions with eight or more parameters, in every folder of src.
  room pairs  rooms that include each other directly: a room is a header with its source file
              (x.hpp with x.cpp); two rooms include each other when a file of each includes the
              other's header. Counted in every folder of src (a pair never spans two folders: the
              layering check forbids it).
  mutable run the parameters in the five folders' headers (of functions and of function types: a
              table of stages) that take a program's whole run as a non-const reference
              (HolvaWork&, GelmorRun&, OrientRun&, KimbraRun&, DunselRun&, EditSession&,
              OrflexRun&); "local" counts the functions of the .cpp files that take one and have
              no declaration in a header.
  const parts the parameters `const X&` of a type X that holds a non-const reference (a bundle
              written through while it reads as read-only; the types as check_const_parts.py
              finds them), in each of the five folders, their headers apart, and in all of src.

  road        the figures of scripts/road_figures.py: the road's words, the calls of the chain's old
              entry ATPATS and the reports to the road, in all of src and outside the supervisor.

The counts come from a small reader of C++ declarations, not a compiler: a parameter list is split
at its top-level commas (template arguments kept together), a definition is a declaration followed
by its body. It is the same reader for every tree, so the figures of two revisions compare.
"""
import collections
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "layering"))
from check_registers import PROGRAM_ENTRIES, PROGRAM_FOLDERS, code_only  # noqa: E402
from check_const_parts import const_parameters, types_in, writing_types  # noqa: E402
from road_figures import print_figures as print_road_figures  # noqa: E402

REGISTERS = ("SYSTA", "SYSTB", "SYSTC")
BUFFERS = ("XDATX", "ATOMX", "ATNAMA", "FCALCA", "BUFBUF")
DOORS = ("parsed_registers", "DEKDAT", "stored_map_table", "BLANK", "PROFIX", "SINGP")
# A member of the same name (an orientation store's S.DEKDAT) is no door.
DOOR = re.compile(r"(?<![.\w>])(" + "|".join(DOORS) + r")\b")
RUN_TYPES = ("HolvaWork", "GelmorRun", "OrientRun", "KimbraRun", "DunselRun", "EditSession", "OrflexRun")
RECORD = re.compile(r"\b(SYSTA|SYSTB|SYSTC|XDATX|ATOMX|ATNAMA|FCALCA|BUFBUF|CRYSA)\b")
# A member chain after a record name: .KEYS(...), .key(KeyWord::X), .CCODE ...
CHAIN = re.compile(r"(\s*\.\s*\w+(\s*\((?:[^()]|\([^()]*\))*\))?)*")
ASSIGNED = re.compile(r"\s*(=(?!=)|\+=|-=|\*=|/=|\|=|&=|\+\+|--)")
SETTERS = re.compile(r"\.\s*(set|set_key_real|clear)\s*\(")
# A parameter (of a function or of a function type) that is a whole run, not const.
RUN_PARAMETER = re.compile(r"[(,]\s*(?:tormex::)?(" + "|".join(RUN_TYPES) + r")\s*&(?!&)")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
KEYWORDS = {"if", "for", "while", "switch", "return", "catch", "sizeof", "alignof", "decltype", "noexcept",
            "static_assert", "alignas", "requires", "throw", "new", "delete", "operator", "defined"}
SCOPE_HEAD = re.compile(r"^(template\s*<.*>\s*)?(inline\s+)?(namespace|struct|class|union|enum|extern)\b", re.S)


def source_files(src):
    return sorted(p for p in src.rglob("*") if p.suffix in (".cpp", ".hpp") and p.is_file())


def without_preprocessor(code):
    out = []
    cont = False
    for line in code.split("\n"):
        if cont or line.lstrip().startswith("#"):
            cont = line.endswith("\\")
            out.append("")
        else:
            out.append(line)
    return "\n".join(out)


# ---- Record uses ---------------------------------------------------------------------------------

def record_uses(code):
    """Counter of the record names used in code, with 'writes' (registers written) and 'XDATX.NAT'."""
    c = collections.Counter()
    for m in RECORD.finditer(code):
        name = m.group(1)
        c[name] += 1
        chain = CHAIN.match(code, m.end())
        after = chain.end()
        text = code[m.end():after]
        if name == "XDATX" and re.match(r"\s*\.\s*NAT\b", text):
            c["XDATX.NAT"] += 1
        if name in REGISTERS:
            before = code[max(0, m.start() - 3):m.start()]
            if ASSIGNED.match(code, after) or SETTERS.search(text) or before.rstrip().endswith(("++", "--")):
                c["writes"] += 1
    return c


# ---- Declarations --------------------------------------------------------------------------------

def split_top(text, sep=","):
    parts, depth, cur = [], 0, []
    for ch in text:
        if ch in "([{<":
            depth += 1
        elif ch in ")]}>":
            depth -= 1
        if ch == sep and depth == 0:
            parts.append("".join(cur))
            cur = []
        else:
            cur.append(ch)
    parts.append("".join(cur))
    return [p.strip() for p in parts if p.strip()]


def function_head(head):
    """(name, [parameters]) when head declares a function, else None."""
    depth = 0
    for i, ch in enumerate(head):
        if ch == "(" and depth == 0:
            m = re.search(r"(~?[A-Za-z_]\w*(?:\s*::\s*~?[A-Za-z_]\w*)*)\s*$", head[:i])
            if not m:
                return None
            name = re.sub(r"\s+", "", m.group(1))
            last = name.split("::")[-1]
            if last in KEYWORDS or "=" in head[:i] or re.match(r"\s*(using|typedef)\b", head):
                return None
            d, j = 0, i
            while j < len(head):
                if head[j] == "(":
                    d += 1
                elif head[j] == ")":
                    d -= 1
                    if d == 0:
                        break
                j += 1
            params = split_top(head[i + 1:j])
            if params == ["void"]:
                params = []
            return name, params
        if ch in "([{":
            depth += 1
        elif ch in ")]}":
            depth -= 1
    return None


def declarations(code):
    """(name, parameters, is_definition, line) of every function declared at namespace or class
    scope in code (already without comments, literals and preprocessor lines)."""
    found = []
    stack = []  # True: a scope holding declarations (namespace, class); False: a body
    head_start = 0
    i, n = 0, len(code)
    while i < n:
        ch = code[i]
        if ch in "{;}":
            in_decl = all(stack)
            head = code[head_start:i].strip()
            if ch == "}":
                if stack:
                    stack.pop()
            elif in_decl:
                if ch == "{" and SCOPE_HEAD.match(head) and "(" not in head:
                    stack.append(True)
                else:
                    f = function_head(head) if head else None
                    if f:
                        start = head_start + len(code[head_start:i]) - len(code[head_start:i].lstrip())
                        found.append((f[0], f[1], ch == "{", code.count("\n", 0, start) + 1))
                    if ch == "{":
                        stack.append(False)
            elif ch == "{":
                stack.append(False)
            head_start = i + 1
        i += 1
    return found


def takes_run_mutable(params):
    runs = []
    for p in params:
        m = re.match(r"^(?:tormex::)?(" + "|".join(RUN_TYPES) + r")\s*&(?!&)", p)
        if m:
            runs.append(m.group(1))
    return runs


# ---- Rooms ---------------------------------------------------------------------------------------

def room_pairs(src):
    edges = collections.defaultdict(set)
    for p in source_files(src):
        room = p.relative_to(src).with_suffix("").as_posix()
        for m in INCLUDE.finditer(p.read_text(errors="replace")):
            other = Path(m.group(1)).with_suffix("").as_posix()
            if other != room:
                edges[room].add(other)
    return sorted((a, b) for a in edges for b in edges[a] if a < b and a in edges.get(b, ()))


# ---- The report ----------------------------------------------------------------------------------

def figures(src):
    uses = {f: {"outside": collections.Counter(), "entry": collections.Counter()} for f in PROGRAM_FOLDERS}
    eight = collections.Counter()
    eight_where = []
    header_runs = collections.Counter()
    local_runs = collections.Counter()
    header_names = set()
    cpp_defs = []
    for p in source_files(src):
        rel = p.relative_to(src).as_posix()
        folder = rel.split("/")[0]
        code = without_preprocessor(code_only(p.read_text(encoding="utf-8")))
        if folder in uses:
            where = "entry" if rel in PROGRAM_ENTRIES else "outside"
            uses[folder][where].update(record_uses(code))
            uses[folder][where].update("door " + m.group(1) for m in DOOR.finditer(code))
        if folder in uses and p.suffix == ".hpp":
            for m in RUN_PARAMETER.finditer(code):
                header_runs[(folder, m.group(1))] += 1
        for name, params, is_def, line in declarations(code):
            if is_def and len(params) >= 8:
                eight[folder] += 1
                eight_where.append(f"{rel}:{line} {name} ({len(params)})")
            if folder not in uses:
                continue
            runs = takes_run_mutable(params)
            if p.suffix == ".hpp":
                header_names.add(name.split("::")[-1])
            elif is_def and runs:
                cpp_defs.append((folder, name.split("::")[-1], runs))
    for folder, name, runs in cpp_defs:
        if name not in header_names:
            for r in runs:
                local_runs[(folder, r)] += 1
    return uses, eight, eight_where, room_pairs(src), header_runs, local_runs


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("-")]
    verbose = "-v" in sys.argv[1:]
    src = Path(args[0]) if args else ROOT / "src"
    uses, eight, eight_where, pairs, header_runs, local_runs = figures(src)
    cols = ("SYSTA", "SYSTB", "SYSTC", "writes", "XDATX", "XDATX.NAT", "ATOMX", "ATNAMA", "FCALCA", "BUFBUF", "CRYSA")
    print("Process records named in code (writes: of the three registers; CRYSA: reads of the crystal data)")
    print(f"{'folder':16s} {'where':8s} " + " ".join(f"{c:>9s}" for c in cols) + f" {'registers':>9s} {'buffers':>8s}")
    total = {"outside": collections.Counter(), "entry": collections.Counter()}
    for folder in PROGRAM_FOLDERS:
        for where in ("outside", "entry"):
            c = uses[folder][where]
            total[where].update(c)
            print(f"{folder:16s} {where:8s} " + " ".join(f"{c[k]:9d}" for k in cols)
                  + f" {sum(c[k] for k in REGISTERS):9d} {sum(c[k] for k in BUFFERS):8d}")
    for where in ("outside", "entry"):
        c = total[where]
        print(f"{'five folders':16s} {where:8s} " + " ".join(f"{c[k]:9d}" for k in cols)
              + f" {sum(c[k] for k in REGISTERS):9d} {sum(c[k] for k in BUFFERS):8d}")
    print()
    print("Other doors to process state named in code (parser registers; the stored Patterson map)")
    print(f"{'folder':16s} {'where':8s} " + " ".join(f"{c:>16s}" for c in DOORS) + f" {'stored map':>10s}")
    for folder in PROGRAM_FOLDERS + ("five folders",):
        for where in ("outside", "entry"):
            c = total[where] if folder == "five folders" else uses[folder][where]
            print(f"{folder:16s} {where:8s} " + " ".join(f"{c['door ' + k]:16d}" for k in DOORS)
                  + f" {sum(c['door ' + k] for k in DOORS[1:]):10d}")
    print()
    print("Function definitions with eight or more parameters: "
          + ", ".join(f"{f} {eight[f]}" for f in PROGRAM_FOLDERS) + f"; all of src {sum(eight.values())}")
    print("Rooms that include each other: "
          + ", ".join(f"{f} {sum(1 for a, _ in pairs if a.split('/')[0] == f)}" for f in PROGRAM_FOLDERS)
          + f"; all of src {len(pairs)}")
    runs_by_folder = collections.Counter()
    for (folder, _), v in header_runs.items():
        runs_by_folder[folder] += v
    print("Header declarations taking a whole run mutable: "
          + ", ".join(f"{f} {runs_by_folder[f]}" for f in PROGRAM_FOLDERS) + f"; five folders {sum(header_runs.values())}")
    print("  by run: " + ", ".join(f"{r} {sum(v for (f, rr), v in header_runs.items() if rr == r)}" for r in RUN_TYPES))
    print("  functions local to a .cpp taking one: "
          + ", ".join(f"{f} {sum(v for (ff, _), v in local_runs.items() if ff == f)}" for f in PROGRAM_FOLDERS)
          + f"; five folders {sum(local_runs.values())}")
    written = const_parameters(src, writing_types(types_in(src)))
    in_folder = collections.Counter(rel.split("/")[0] for rel, _, _ in written)
    in_headers = collections.Counter(rel.split("/")[0] for rel, _, _ in written if rel.endswith(".hpp"))
    print("Bundles written through while taken as const (const X& of a type holding a non-const reference): "
          + ", ".join(f"{f} {in_folder[f]} ({in_headers[f]} in headers)" for f in PROGRAM_FOLDERS)
          + f"; five folders {sum(in_folder[f] for f in PROGRAM_FOLDERS)}"
          + f" ({sum(in_headers[f] for f in PROGRAM_FOLDERS)} in headers); all of src {len(written)}")
    print()
    print("The road a structure is solved along: its words, the chain's old entry, its reports and reads "
          "(scripts/road_figures.py)")
    print_road_figures(src)
    if verbose:
        print()
        for rel, line, text in written:
            print("const part:", f"{rel}:{line} {text}")
        for w in eight_where:
            print("8+ params:", w)
        for a, b in pairs:
            print("rooms:", a, "<->", b)
    return 0


if __name__ == "__main__":
    sys.exit(main())
