#!/usr/bin/env python3
"""Checks that `const` means read-only: no parameter is a `const X&` of a type X that holds a
non-const reference.

Usage: check_const_parts.py SRC_DIR

A bundle of references (a stage's parts of a run) that holds a non-const reference is a door to
write through: handed as `const Parts&` it still writes what its references name, and the reader
of the declaration takes it for read-only. Such a bundle is passed by value (it holds references;
the copy is as cheap as the references) and named for what it writes; what the stage only reads
goes in a value whose members are all const.

A type holds a non-const reference when one of its data members is
  - a reference to a non-const type (`DiftaRecord& DIFTA;`),
  - a pointer to a non-const type (`BufbufRecord* buffers;`),
  - a view of non-const elements (`FSpan<float>`, `FSpan2<float>`, `FSpan3<float>`), or
  - a value of a type that holds one (a bundle inside a bundle).
Members of a template whose type names one of its parameters are not judged (their constness is
the instantiation's), and neither is a type of the same name declared elsewhere without such
members. A parameter (of a function or of a function type) of the form `const X&` or `X const&`
of such a type is refused, wherever it stands in src. The files outside the folders of the
solving programs that still take one are listed in CONST_PARTS_LEFT with the count each has now;
a count may only go down. Comments and string literals are not code and are not looked at.

Before the real check, the checker is run once on a small tree with planted parameters, and must
refuse each of them and nothing else: a checker that finds nothing proves nothing.
"""
import re
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from check_registers import code_only, judge_count, run_check  # noqa: E402

# Files that still take a writing bundle as const, and how many such parameters each has. A count
# may go down, never up; a file reaches 0 by leaving the list.
CONST_PARTS_LEFT = {
    "calculation/automatic_r2.cpp": 1,
    "interpretation/cycle_atom_values.hpp": 5,
    "interpretation/cycle_completion.cpp": 1,
    "interpretation/cycle_pairing.cpp": 4,
    "interpretation/fragment_pictures.cpp": 1,
    "interpretation/geometry_tables.cpp": 6,
    "interpretation/structure_output.cpp": 2,
    "reflections/scale_search.cpp": 1,
    "utilities/invert_structure.cpp": 4,
    "utilities/shelx_result_file.cpp": 1,
}

TYPE_HEAD = re.compile(r'\b(?:(template\s*<[^{;]*?>)\s*)?(struct|class)\s+(\w+)\s*(?:final\s*)?(?::[^{;]*)?\{')
VIEW = re.compile(r'^(?:tormex::)?FSpan[23]?\s*<\s*(.*)>$', re.S)
ACCESS = re.compile(r'^\s*(?:public|private|protected)\s*:\s*')


def body_end(code, start):
    """The index just past the brace that closes the brace before start."""
    depth, j = 1, start
    while depth and j < len(code):
        if code[j] == "{":
            depth += 1
        elif code[j] == "}":
            depth -= 1
        j += 1
    return j


def member_statements(body):
    """The statements at the top level of a class body (nested bodies and functions dropped)."""
    out, depth, cur = [], 0, []
    for ch in body:
        if ch == "{":
            depth += 1
            continue
        if ch == "}":
            depth -= 1
            cur = []  # a function body or nested type ends the statement it belonged to
            continue
        if depth:
            continue
        if ch == ";":
            out.append("".join(cur).strip())
            cur = []
        else:
            cur.append(ch)
    return out


def template_parameters(head):
    if not head:
        return set()
    return set(re.findall(r'(?:typename|class)\s+(\w+)', head)) | set(re.findall(r'\b\w+\s+(\w+)\s*(?:[,>=])', head[9:]))


def member_type(statement):
    """The type of the data member a statement declares, or None for anything else."""
    s = ACCESS.sub("", statement).strip()
    if not s or "(" in s.split("=")[0] or re.search(r'\boperator\b', s) or re.match(r'(static|using|typedef|friend|enum|template|struct|class|union)\b', s):
        return None
    s = re.sub(r'\s*(=|\{).*$', '', s, flags=re.S).strip()  # default member initialiser
    s = re.sub(r'\s*\[[^\]]*\]\s*$', '', s)                   # an array member
    m = re.match(r'^(.*?[\s&*>])\s*(\w+)$', s, re.S)
    if not m:
        return None
    return re.sub(r'\s+', ' ', m.group(1)).strip()


def writable(t, flagged):
    """True when a member of type t writes somewhere, given the types known to do so."""
    t = re.sub(r'^(mutable|inline|constexpr)\s+', '', t)
    if t.endswith("&") and not t.endswith("&&"):
        inner = t[:-1].strip()
        return not (inner.startswith("const ") or inner.endswith(" const"))
    if t.endswith("*") or t.endswith("* const") or t.endswith("*const"):
        inner = re.sub(r'\*\s*const$', '*', t)[:-1].strip()
        return not (inner.startswith("const ") or inner.endswith(" const"))
    v = VIEW.match(t)
    if v:
        inner = v.group(1).strip()
        return not (inner.startswith("const ") or inner.endswith(" const"))
    base = re.sub(r'^const\s+', '', t)
    base = re.sub(r'^(?:\w+::)*', '', base)
    return base in flagged


def types_in(src):
    """{name: [(file, [member types])]} of every struct and class of src."""
    found = {}
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".cpp", ".hpp"):
            continue
        code = code_only(path.read_text(encoding="utf-8"))
        for m in TYPE_HEAD.finditer(code):
            end = body_end(code, m.end())
            params = template_parameters(m.group(1))
            members = []
            for st in member_statements(code[m.end():end - 1]):
                t = member_type(st)
                if t is None or any(re.search(r'\b' + re.escape(p) + r'\b', t) for p in params):
                    continue
                members.append(t)
            found.setdefault(m.group(3), []).append((path.relative_to(src).as_posix(), members))
    return found


def writing_types(types):
    """The names whose every declaration holds a non-const reference (to a fixed point)."""
    flagged = set()
    while True:
        more = {name for name, decls in types.items()
                if name not in flagged and all(any(writable(t, flagged) for t in ms) for _, ms in decls)}
        if not more:
            return flagged
        flagged |= more


def const_parameters(src, flagged):
    """(file, line, text) of every `const X&` of a writing type X in a parameter list."""
    if not flagged:
        return []
    names = "|".join(sorted(flagged, key=len, reverse=True))
    pattern = re.compile(r'(?:\bconst\s+(?:\w+::)*(' + names + r')\b(?!\s*<)|(?:\w+::)*\b(' + names +
                         r')\s+const)\s*&(?!&)')
    out = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".cpp", ".hpp"):
            continue
        code = code_only(path.read_text(encoding="utf-8"))
        depth_at = parenthesis_depths(code)
        for m in pattern.finditer(code):
            name = m.group(1) or m.group(2)
            # a type's own copy constructor and copy assignment take it as const: that is a copy
            own = re.search(r'\b(?:' + name + r'|operator\s*=)\s*\(\s*$', code[max(0, m.start() - 80):m.start()])
            if depth_at[m.start()] > 0 and not own:
                line = code.count("\n", 0, m.start()) + 1
                out.append((path.relative_to(src).as_posix(), line, m.group(0)))
    return out


def parenthesis_depths(code):
    depths, d = [], 0
    for ch in code:
        if ch == "(":
            d += 1
        elif ch == ")":
            d = max(d - 1, 0)
        depths.append(d)
    return depths


def violations(src, left=None):
    left = CONST_PARTS_LEFT if left is None else left
    flagged = writing_types(types_in(src))
    per_file = {}
    for rel, line, text in const_parameters(src, flagged):
        per_file.setdefault(rel, []).append(f"{rel}:{line}: a writing bundle taken as const: {text}")
    found, notes = [], []
    for rel in sorted(set(per_file) | set(left)):
        judge_count(rel, per_file.get(rel, []), left.get(rel, 0), "writing bundles taken as const", "CONST_PARTS_LEFT",
                    found, notes)
    return found, notes


def plant(root):
    """Planted bundles: each kind of writing member, a bundle inside a bundle, a template's own
    parameter, a type of the same name elsewhere that only reads, and every form of the parameter."""
    if True:
        (root / "kernel").mkdir()
        (root / "kernel" / "parts.hpp").write_text(
            "struct Table;\n"
            "struct Writes { const Settings& settings; Table& table; };\n"           # 2: a reference
            "struct Points { int n = 0; Table* table = nullptr; };\n"                # 3: a pointer
            "struct Views { FSpan2<float> X; FSpan<const float> Y; };\n"             # 4: a view
            "struct Outer { int n; Writes parts; };\n"                               # 5: nested
            "struct Reads { const Settings& settings; const Table* t; FSpan<const float> v; };\n"
            "template <typename T> struct Row { T& table_; };\n"
            "struct Twice { Table& t; Twice(const Twice&) = delete; Twice& operator=(const Twice&); };\n"
            "class Store { public: Table& get(); Store& operator=(const Store& o); private: int n_ = 0; };\n"
            "void a(const Writes& w, int n);\n"                                      # 10
            "void b(int n, Points const& p);\n"                                      # 11
            "void c(const Views &v, const Reads& r, Writes w);\n"                    # 12
            "void d(const Outer& o);\n"                                              # 13
            "struct Calls { void (*f)(const tormex::Writes& w); };\n"                # 14
            "void e(const Reads& r, const Row<int>& x, const Store& s, const Twice& t);\n"
            "// void f(const Writes& w);\n"
            "const char* g = \"const Writes&\";\n"
            "void h(const WritesMore& w, const Writes&& x);\n")
        (root / "kernel" / "other.cpp").write_text(
            "namespace { struct Twice { const Table& t; }; }\n"
            "void k(const Writes& w) {}\n"                                           # 2
            "void m(const Writes& w, const Points& p) {}\n")                         # 3
        (root / "kernel" / "over.cpp").write_text("void n(const Writes& w);\nvoid o(const Views& v);\n")


def self_test():
    with tempfile.TemporaryDirectory() as tmp:
        root = Path(tmp)
        plant(root)
        # other.cpp within its count passes, over.cpp above it shows every parameter, a count set
        # higher than what is left is a note
        found, notes = violations(root, {"kernel/other.cpp": 3, "kernel/over.cpp": 1, "kernel/gone.cpp": 1})
        where = sorted((f.split(":")[0], f.split(":")[1]) for f in found)
        expected = sorted([("kernel/parts.hpp", str(n)) for n in (10, 11, 12, 13, 14)] +
                          [("kernel/over.cpp", "1"), ("kernel/over.cpp", "2"),
                           ("kernel/over.cpp", " 2 writing bundles taken as const, more than the 1 left")])
        return where == expected and len(notes) == 1 and notes[0].startswith("kernel/gone.cpp")


def main():
    return run_check(sys.argv, self_test, "the const-parts check does not refuse exactly the planted parameters",
                     violations, lambda n: f"{n} writing bundle(s) taken as const")


if __name__ == "__main__":
    sys.exit(main())
