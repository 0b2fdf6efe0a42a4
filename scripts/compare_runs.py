#!/usr/bin/python3
"""Runs the same jobs with two builds of TORMEX and compares the files they leave, byte for byte.

    scripts/compare_runs.py BEFORE [AFTER] [--keep DIR] [--jobs N] [--only NAME,...]

BEFORE and AFTER are git revisions (AFTER defaults to the work tree as it stands, "WORK"). Each is
built as a Release program in build-compare/<commit> (from `git archive`; the work tree in
build-compare/work), then, for every structure of the shared data (../shared/data, not the held-out
ones), these jobs run from the real entry in a fresh folder per build, from the same input files
(written once by tests/calculation/structure_model_files.py from the published model):

  crysda   tormex CODE CRYSDA, no console input          compared: lis1, lis2, crysda
  fcalc    the published model through FCALC              compared: lis1, lis2, atoms
  vozo     Fourier recycling from a partial model        compared: lis1, lis2, lis6, atoms, attem,
           (the atoms heavier than O, or for the light-     code.res, code.spf, schakl
           atom structures a seeded 15 % of the atoms),
           with the published model as the reference set
           atlit, so that the closing steps compare the
           model with it (COMPAT: lis6 and the "COMPAT
           RESULT" lines of lis1 and lis2)
  shelx    only for a structure that ships a SHELX .res: the anisotropic model with riding H and
           free variables, through the SHELX files in and out. The .res is copied as code.ins
           (beside the reflections), then
             tormex CODE CRYSDA, the space-group symbol as the one answer (a SHELX file has none;
               the symbol is the one of the published CIF)   compared: crysin, crysda, lis1, lis2
             tormex CODE ZEBO, the menu answers X2AT and Q  compared: atoms, lis1, lis2
             tormex CODE FCALC, answers Y, Y, N             compared: atoms, lis1, lis2
             tormex CODE AT2X                               compared: code.res, code.spf, schakl,
                                                                      mercur, lis1, lis2
           (gaal-p21c's .res carries a placeholder UNIT, so its cell contents are too small and
           its FCALC leaves out the last 25 atoms as too many; the other 103 are still summed.)

  holva    the heavy-atom road from the data alone (no atom file), as a user runs it:
           tormex CODE CRYSDA, then tormex CODE HOLVA 5 with the Patterson dialog's answer Y: the
           Patterson map, HOLVA's sets, with several sets their ranking and the chain over them
           (each expanded in a restarted run), and the closing steps
                                                    compared: lis1, lis2, atoms, attem, atold,
                                                              atpatx, code.res
  gelmor   the phase expansion from the heaviest atom: the atom file holds the sites of the
           heaviest element of the published model only; tormex CODE CRYSDA, then
           tormex CODE GELMOR, no console input     compared: the files of holva
           The two roads run on every structure with a heavy element (any element heavier than O)
           and on the example compounds with one (examples/pt2syn, examples/br4syn: the cell,
           symmetry and contents in CODE.ins, the reflections and atlit, the model the data were
           calculated from, which the closing steps compare with; the crystal-data job is given
           the space-group symbol the .ins lacks, and the gelmor start is cut from atlit).

The fragment road and the editor's sessions are job kinds of their own, beside the structures:
  fragment  the fragment road on every case of tests/translation/fragment_road_test.cpp (the
            light-atom structures and those solved from a light-atom ring, each with its published
            fragment turned away by the case's seeded rotation, and with the library models the
            test uses), written by tests/orientation/fragment_models.py beside the crystal input
            and the reflections (the atoms file taken away), then
              tormex CODE CRYSDA                            compared: lis1, lis2, crysda
              tormex CODE ORIENT n, the console closed      compared: lis1, lis2, atmod, atori,
                                                            attra, atvec, atoms, atpatx, atres,
                                                            code.res, the screen
            and the same road on the example compound PHSYN (examples/phsyn, the space-group
            symbol as the crystal job's one answer).
  editor    the scripted sessions of tests/model_editor through the real program: the preparation
            and editing of a library model (tormex TEST ATMOD, the glucose cell of the tests; the
            answers: S, the model's code, the edit commands, the exit), compared: lis1, lis2,
            atmod, the screen; the flexible-model job (tormex TEST ORFLEX on the library biphenyl,
            the dialog's answers), compared: lis1, lis2, atflex, the screen; and the family of
            biphenyl conformers searched by ORIENT in a calculated structure, compared: lis1,
            lis2, atflex, atori, the screen.
--only chooses what runs: job kinds (crysda, fcalc, vozo, shelx, holva, gelmor, fragment, phsyn,
editor) and things (structure folders, example compounds, fragment cases and editor sessions, by
the names of their tables in this script). A job runs when its kind is named, or no kind is, and
its thing is named, or none is: "--only holva,gelmor" runs the two roads on every compound with a
heavy element, "--only fragment,phsyn,editor" the fragment road and the editor, "--only gaal-p21c"
every job of that structure, "--only holva,pt2syn" one job. An unknown name is refused.

Every run of a program moves the listings of the run before to lis1x and lis2x, so the files of a
step that another step follows are kept after it and shown as "step/file" (x2at/lis1); the files
of a job's last step are shown by their names. The exit statuses of a job's steps are compared as
one row; a job stops at its first step that ends with a status other than 0.

A change of form (names, types, where code lives) must leave every compared file identical; the
listings carry no date other than the program's version line, and one clock time: HOLVA's line
per pass of its set search in lis2 (" Pass of  4 atoms: ... new in the table,     0.03 s"), whose
seconds are masked (TIMES below) before the files are compared. A file made by one build only is
a difference; one made by neither is reported as such. The report gives one line per structure,
job and file (and the count of jobs run), and the first differing line of each file that differs.
Exit status 0 when everything compared is identical, 1 otherwise.
"""
import argparse
import concurrent.futures
import math
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SHARED = ROOT.parent / "shared" / "data"
EXAMPLES = ROOT / "examples"
MODEL_FILES = ROOT / "tests" / "calculation" / "structure_model_files.py"

# (folder, code, start): the start is the elements kept of the published model, or a percentage.
STRUCTURES = [
    ("gaal-p21c", "GAAL", ["GA", "AL", "F"]),
    ("ntd51a-p21c", "NTD51A", ["SI"]),
    ("p31c", "P31C", ["CL", "P"]),
    ("i-43d", "I43D", ["NI", "CL", "P"]),
    ("cod2240189-r-3c", "COD224", ["FE", "CL"]),
    ("ntd106c-p-1", "NTD106", 15),
    ("ccdc1979688-p21212", "CCDC19", 15),
]

# The example compounds with a heavy element (examples/<folder>): (folder, code, the space-group
# symbol that the crystal-data job is given, as their .ins has none).
EXAMPLE_COMPOUNDS = [
    ("pt2syn", "PT2SYN", "P 21/C"),
    ("br4syn", "BR4SYN", "P 21/C"),
]

# A job is its steps: the command words after the compound code, the console answers (a name
# here for an answer that depends on the structure) and the files compared after the step.
FCALC_ANSWERS = b"Y\nY\nN\n"
ROAD_FILES = ["lis1", "lis2", "atoms", "attem", "atold", "atpatx", "{code}.res"]
CRYSDA_STEP = (["CRYSDA"], "symbol", [])
JOBS = {
    "crysda": [(["CRYSDA"], b"", ["lis1", "lis2", "crysda"])],
    "fcalc": [(["CRYSDA"], b"", []), (["FCALC"], FCALC_ANSWERS, ["lis1", "lis2", "atoms"])],
    "vozo": [(["CRYSDA"], b"", []),
             (["VOZO"], b"", ["lis1", "lis2", "lis6", "atoms", "attem", "{code}.res", "{code}.spf", "schakl"])],
    "shelx": [(["CRYSDA"], "symbol", ["crysin", "crysda", "lis1", "lis2"]),
              (["ZEBO"], b"X2AT\nQ\n", ["atoms", "lis1", "lis2"]),
              (["FCALC"], FCALC_ANSWERS, ["atoms", "lis1", "lis2"]),
              (["AT2X"], b"", ["{code}.res", "{code}.spf", "schakl", "mercur", "lis1", "lis2"])],
    "holva": [CRYSDA_STEP, (["HOLVA", "5"], b"Y\n", ROAD_FILES)],
    "gelmor": [CRYSDA_STEP, (["GELMOR"], b"", ROAD_FILES)],
}
# The jobs that run on the example compounds too; the others need a published model.
ROAD_JOBS = ("holva", "gelmor")


def step_name(words, answers):
    """The name of a step in the report: its program, or the ZEBO option its answers choose."""
    if words == ["ZEBO"] and isinstance(answers, bytes) and answers:
        return answers.split(b"\n")[0].decode().lower()
    return words[0].lower()


def shelx_file(folder):
    """The SHELX result file that a structure ships, or None."""
    found = sorted((SHARED / folder).glob("*.res"))
    return found[0] if found else None


def run(cmd, cwd=None, stdin=None, check=True):
    r = subprocess.run(cmd, cwd=cwd, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if check and r.returncode != 0:
        sys.exit("failed (%d): %s\n%s" % (r.returncode, " ".join(map(str, cmd)), r.stdout.decode(errors="replace")))
    return r


def build(rev, jobs):
    """Builds the program of a revision (or of the work tree, rev WORK); gives its bin folder. A
    revision is built in a folder of its own commit, made once; the work tree in one that follows
    it."""
    if rev == "WORK":
        source = ROOT
        out = ROOT / "build-compare" / "work"
    else:
        sha = run(["git", "-C", str(ROOT), "rev-parse", "--verify", rev + "^{commit}"]).stdout.decode().strip()
        out = ROOT / "build-compare" / sha
        source = out / "source"
        if not (out / "build" / "bin" / "tormex-run").exists():
            if out.exists():
                shutil.rmtree(out)
            source.mkdir(parents=True)
            archive = run(["git", "-C", str(ROOT), "archive", "--format=tar", sha]).stdout
            # -m: the files get the time of extraction, not the commit's
            run(["tar", "-x", "-m", "-C", str(source)], stdin=archive)
    launcher = ["-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"] if shutil.which("ccache") else []
    run(["cmake", "-S", str(source), "-B", str(out / "build"), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
         "-DTORMEX_TESTS=OFF"] + launcher)
    run(["ninja", "-C", str(out / "build"), "-j", str(jobs)])
    return out / "build" / "bin"


def element(name):
    m = re.match(r"[A-Za-z]+", name)
    letters = m.group(0).upper() if m else ""
    return letters[:2] if len(letters) > 1 and name[1].isalpha() else letters[:1]


def atomic_number(symbol):
    import gemmi  # /usr/bin/python3 (the shebang) has it
    return gemmi.Element(symbol).atomic_number


def keep_atoms(atoms, keep):
    """Cuts the atom file down to the ATOM lines that keep(index among them, line) accepts."""
    lines = atoms.read_text().split("\n")
    index = [i for i, l in enumerate(lines) if l.startswith("ATOM ")]
    chosen = {i for n, i in enumerate(index) if keep(n, lines[i])}
    atoms.write_text("\n".join(l for i, l in enumerate(lines) if not l.startswith("ATOM ") or i in chosen))


def partial_model(atoms, start):
    if isinstance(start, int):
        count = sum(1 for l in atoms.read_text().split("\n") if l.startswith("ATOM "))
        order = list(range(count))
        random.Random(1).shuffle(order)
        kept = set(order[:max(1, round(start * count / 100))])
        keep_atoms(atoms, lambda n, line: n in kept)
    else:
        keep_atoms(atoms, lambda n, line: element(line.split()[1]) in start)


def heavy_elements(atoms):
    """The elements of an atom file heavier than O, the heaviest first."""
    found = {element(l.split()[1]) for l in atoms.read_text().split("\n") if l.startswith("ATOM ")}
    return sorted((e for e in found if atomic_number(e) > 8), key=atomic_number, reverse=True)


def job_input(folder, code, start, symbol, job, d):
    """Writes the input folder d of one job of a compound (an example compound when it has a
    symbol); gives the console answers named in its steps, or None when the job does not apply."""
    example = symbol is not None
    if example and job not in ROAD_JOBS:
        return None
    if job == "shelx" and shelx_file(folder) is None:
        return None
    d.mkdir(parents=True)
    answers = {"symbol": symbol.encode() + b"\n" if example else b""}
    if example:
        # the cell, symmetry and contents in CODE.ins, the reflections, and atlit: the model the
        # data were calculated from, which the closing steps compare with
        for name in (code.lower() + ".ins", code.lower() + ".hkl", "atlit"):
            shutil.copyfile(EXAMPLES / folder / name, d / name)
        model = d / "atlit"
    else:
        run(["/usr/bin/python3", str(MODEL_FILES), str(SHARED / folder), str(d), code])
        model = d / "atoms"
    if job in ROAD_JOBS:
        heavy = heavy_elements(model)
        if not heavy:
            shutil.rmtree(d)
            return None
        if job == "holva":
            # the data alone
            if (d / "atoms").exists():
                (d / "atoms").unlink()
        else:
            # the sites of the heaviest element of the model as the atom file
            lines = model.read_text().split("\n")
            lines[0] = "ATOMS %s heaviest atoms of the model" % code
            (d / "atoms").write_text("\n".join(lines))
            keep_atoms(d / "atoms", lambda n, line: element(line.split()[1]) == heavy[0])
    if job == "vozo":
        # the published model as the reference set, before the atoms file is cut down
        lines = (d / "atoms").read_text().split("\n")
        lines[0] = "ATLIT %s published model" % code
        (d / "atlit").write_text("\n".join(lines))
        partial_model(d / "atoms", start)
    if job == "shelx":
        # The crystal data and the atoms come from the SHELX file; the symbol it lacks is the
        # published CIF's, as the crystal input of the other jobs has it.
        spgr = [l for l in (d / "crysin").read_text().split("\n") if l.startswith("SPGR")]
        answers["symbol"] = spgr[0][4:].strip().encode() + b"\n"
        (d / "crysin").unlink()
        (d / "atoms").unlink()
        shutil.copyfile(shelx_file(folder), d / (code.lower() + ".ins"))
    return answers


def inputs(folder, code, start, where, symbol=None):
    """The input files of every job of a compound, written once and copied for every build. Gives
    {job: folder} and {job: the console answers named in its steps}."""
    made = {}
    answers = {}
    for job in JOBS:
        named = job_input(folder, code, start, symbol, job, where / job)
        if named is not None:
            made[job] = where / job
            answers[job] = named
    return made, answers


def run_job(binary, job, code, d, answers):
    """Runs the steps of a job in d, keeping the compared files of every step but the last in
    d.kept/<step> (the next run moves the listings away). Gives the exit statuses of the steps
    run, as text."""
    tormex = str(binary / "tormex")
    status = []
    for n, (words, stdin, files) in enumerate(JOBS[job], 1):
        r = run([tormex, code] + words, cwd=d, stdin=answers.get(stdin, stdin), check=False)
        step = step_name(words, stdin)
        status.append("%s %d" % (step, r.returncode))
        if n < len(JOBS[job]):
            kept = d.with_name(d.name + ".kept") / step
            kept.mkdir(parents=True)
            for f in files:
                name = f.format(code=code.lower())
                if (d / name).exists():
                    shutil.copyfile(d / name, kept / name)
        if r.returncode != 0:
            break
    return ", ".join(status)


def compared_files(job, code):
    """(name in the report, path below the folder of a build) of every compared file of a job."""
    steps = JOBS[job]
    out = []
    for n, (words, stdin, files) in enumerate(steps, 1):
        step = step_name(words, stdin)
        for f in files:
            name = f.format(code=code.lower())
            if n == len(steps):
                out.append((name, Path(job) / name))
            else:
                out.append(("%s/%s" % (step, name), Path(job + ".kept") / step / name))
    return out


# Clock times in the compared files: (pattern, replacement) applied to both before comparing.
TIMES = [(re.compile(rb"^( Pass of +\d+ atoms: .* new in the table,) *[0-9.*]+ s$", re.M), rb"\1 (seconds) s")]


def masked(data):
    for pattern, replacement in TIMES:
        data = pattern.sub(replacement, data)
    return data


def first_difference(a, b):
    la, lb = a.split(b"\n"), b.split(b"\n")
    for n, (x, y) in enumerate(zip(la, lb), 1):
        if x != y:
            return "line %d: %r | %r" % (n, x.decode(errors="replace")[:70], y.decode(errors="replace")[:70])
    return "line %d: one file ends (%d against %d lines)" % (min(len(la), len(lb)) + 1, len(la), len(lb))


def compare_job(args):
    """Runs one job of one compound with both builds; gives the report's rows (none when the job
    does not apply to the compound)."""
    folder, code, start, symbol, job, bins, base = args
    where = base / folder
    answers = job_input(folder, code, start, symbol, job, where / "input" / job)
    if answers is None:
        return []
    rows = []
    status = {}
    for side, binary in bins.items():
        d = where / side / job
        shutil.copytree(where / "input" / job, d)
        status[side] = run_job(binary, job, code, d, answers)
    same = status["before"] == status["after"]
    for shown, path in compared_files(job, code):
        pa, pb = where / "before" / path, where / "after" / path
        if not pa.exists() and not pb.exists():
            rows.append((folder, job, shown, True, "(made by neither)"))
            continue
        if not pa.exists() or not pb.exists():
            rows.append((folder, job, shown, False, "made by one build only"))
            continue
        a, b = masked(pa.read_bytes()), masked(pb.read_bytes())
        empty = "" if a else "(empty) "
        rows.append((folder, job, shown, a == b, empty + ("" if a == b else first_difference(a, b))))
    detail = status["before"] if same else "%s against %s" % (status["before"], status["after"])
    rows.append((folder, job, "exit status", same, detail))
    return rows


# ---- The fragment road and the editor: job kinds of their own ---------------------------------------

FRAGMENT_MODELS = ROOT / "tests" / "orientation" / "fragment_models.py"
LIBRARY = ROOT / "share" / "tormex" / "orbase"
FRAGMENT_FILES = ["lis1", "lis2", "atmod", "atori", "attra", "atvec", "atoms", "atpatx", "atres", "{code}.res", "screen"]

# The cases of tests/translation/fragment_road_test.cpp: (name, folder, code, the published atoms
# the model stands for, the seed of the rotation that turns a published fragment away or the
# library model's name, the orientation sets asked of the job).
FRAGMENT_CASES = [
    ("ntd106c_p_1_published", "ntd106c-p-1", "NTD106", "C9,C10,C11,C12,C13,C14", 106, 5),
    ("ccdc1979688_p21212_published", "ccdc1979688-p21212", "CCDC19", "C3,C4,C5,C10,C11,C12,C6,C7,C8,C9", 1979688, 5),
    ("ntd106c_p_1_benzen", "ntd106c-p-1", "NTD106", "C9,C10,C11,C12,C13,C14", "BENZEN", 5),
    ("ccdc1979688_p21212_benzen", "ccdc1979688-p21212", "CCDC19", "C3,C4,C5,C10,C11,C12", "BENZEN", 5),
    ("ccdc1979688_p21212_naphth", "ccdc1979688-p21212", "CCDC19", "C11,C12,C3,C4,C6,C7,C8,C9,C10,C5", "NAPHTH", 2),
    ("p31c_published", "p31c", "P31C", "C17,C18,C19,C20,C21,C22,+P2", 2601, 5),
    ("ntd51a_p21c_published", "ntd51a-p21c", "NTD51A", "C3,C4,C5,C6,C7,C8", 51, 5),
]

GLUCOSE_CRYSIN = ("CRYSIN TEST\nCELL 10.1 11.2 12.3 90 101.5 90\nCELLSD 0.001 0.002 0.003 0 0.02 0\nSPGR P 21/C\n"
                  "FORMUL C 6 H 12 O 6\nZ 4\nWAVE CU\nEND\n")


def orflex_answers(a, b, step, total, contact="Y"):
    return "%s\n%s\n%s\nY\nN\n%s\n%s\nQ\n" % (contact, a, b, step, total)


# The scripted sessions of tests/model_editor: (name, command words, console answers, compared
# files). ATMOD runs in the glucose cell of the tests, ORFLEX on the library biphenyl.
EDITOR_SESSIONS = [
    ("methyl_cyclohexane", "ATMOD", "S\nCYHEXC\nA C1 C\nA C7 H\nG C7\nR H1 F1\nR H2 F2\nR H3 F3\nE\nY\n"),
    ("methyl_benzene", "ATMOD", "S\nBENZEN\nA C1 C\nA C7 H\nA C7 H -T\nE\nY\n"),
    ("methyl_benzene_154", "ATMOD", "S\nBENZEN\nA C1 C 1.54\nA C7 H\nA C7 H -T\nE\nY\n"),
    ("nitro_benzene", "ATMOD", "S\nBENZEN\nA C1 -NO2\nE\nY\n"),
    ("carbonyl_refused", "ATMOD", "S\nBENZEN\nA C1 =O\nE\nY\n"),
    ("fused_benzene", "ATMOD", "S\nBENZEN\nF C1 C2 6\nE\nY\n"),
    ("fused_twice", "ATMOD", "S\nBENZEN\nF C1 C2 6\nF C8 C9 5\nE\nY\n"),
    ("fused_naphthalene", "ATMOD", "S\nNAPHTH\nF C9 C10 6\nE\nY\n"),
    ("refusals_and_undo", "ATMOD", "S\nBENZEN\nA C1 H -Q\nF C1 C3 6\nA C1 C2\nF C1 C2 7\nA C1 -NO2 1.2\nS\nA C1 C\nF C1 C2 6\nU\nE\nY\n"),
    ("exit_continue", "ATMOD", "S\nBENZEN\nE\nN\nC\nA C1 C\nE\nY\n"),
    ("input_ends", "ATMOD", "S\nBENZEN\nA C1 C\n"),
    ("benzene_session", "ATMOD", "S\nBENZEN\n\nZ 90\nS\nD C1\nDEL C1\nR C2 N\nG C3\nU\nG C1\nE\nY\n"),
    ("benzene_turned", "ATMOD", "S\nBENZEN\nZ 90\nX 180\nE\nY\n"),
    ("cyclohexane_accepted", "ATMOD", "S\nCYHEXC\nG C1\nX 45\nD C4\nDEL C4\nD C3\nR C5 O\nE\nY\n"),
    ("cyclohexane_bad", "ATMOD", "S\nCYHEXC\nG C1\nX 45\nD C4\nDEL C4\nD C3\nR C5 O\nE\nN\nB\n"),
    ("cyclohexane_another", "ATMOD", "S\nCYHEXC\nG C1\nX 45\nD C4\nDEL C4\nD C3\nR C5 O\nQ\nN\nA\nS\nBENZEN\nE\nY\n"),
    ("cyclohexane_undone", "ATMOD", "S\nCYHEXC\nG C1\nX 45\nD C4\nDEL C4\nD C3\nR C5 O\nE\nN\nC\nU\nQ\nY\n"),
    ("steroid_viewed", "ATMOD", "S\nSTEROI\nG C1\nZ 30\nY 40\nE\nY\n"),
    ("orflex_30", "ORFLEX", orflex_answers("C1", "C7", "30", "0")),
    ("orflex_30_limit3", "ORFLEX", orflex_answers("C1", "C7", "30", "0", "N\n3.0")),
    ("orflex_10_limit3", "ORFLEX", orflex_answers("C1", "C7", "10", "0", "N\n3.0")),
    ("orflex_asked", "ORFLEX", "Y\nC1\nC7\nY\nY\nY\n0\nQ\n"),
    ("orflex_no_bond", "ORFLEX", "Y\nQ\n"),
    ("orflex_no_variant", "ORFLEX", orflex_answers("C1", "C7", "30", "0", "N\n3.5")),
]
EDITOR_FILES = {"ATMOD": ["lis1", "lis2", "atmod", "screen"], "ORFLEX": ["lis1", "lis2", "atflex", "screen"]}


def library_entry(name):
    out, inside = [], False
    for line in LIBRARY.read_text().split("\n"):
        if line.startswith("ATMOD " + name):
            inside = True
        if inside:
            out.append(line)
            if line.startswith("END"):
                break
    return "\n".join(out) + "\n"


def biphenyl_structure(where):
    """The calculated crystal of tests/model_editor/orflex_orientation_test.cpp: the library biphenyl
    twisted by 52 degrees about C1-C7 in P 21 21 21, its crysin, reflection indices and atoms."""
    cell = (8.2, 10.4, 13.6)
    names, xyz = [], []
    for line in library_entry("BIPHEN").split("\n"):
        if line.startswith("ATOM"):
            w = line.split()
            names.append(w[1])
            xyz.append([float(v) for v in w[2:5]])

    def sub(a, b):
        return [a[i] - b[i] for i in range(3)]

    def turned(p, o, axis, t):
        u = [a / math.sqrt(sum(x * x for x in axis)) for a in axis]
        v = sub(p, o)
        c, s = math.cos(t * math.pi / 180), math.sin(t * math.pi / 180)
        uxv = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]
        uv = sum(u[i] * v[i] for i in range(3))
        return [o[i] + v[i] * c + uxv[i] * s + u[i] * uv * (1 - c) for i in range(3)]

    def rotated(p, deg):
        v = list(p)
        for axis in range(3):
            t = deg[axis] * math.pi / 180
            c, s = math.cos(t), math.sin(t)
            i, j = (axis + 1) % 3, (axis + 2) % 3
            a, b = v[i], v[j]
            v[i], v[j] = c * a - s * b, s * a + c * b
        return v

    def images(x):
        return [x, [0.5 - x[0], -x[1], 0.5 + x[2]], [-x[0], 0.5 + x[1], 0.5 - x[2]], [0.5 + x[0], 0.5 - x[1], -x[2]]]

    def contact(frac):
        d = 1e9
        for op in range(4):
            for a in (-1, 0, 1):
                for b in (-1, 0, 1):
                    for c in (-1, 0, 1):
                        if op == 0 and a == b == c == 0:
                            continue
                        for p in frac:
                            for q in frac:
                                img = images(q)[op]
                                sh = [img[0] + a, img[1] + b, img[2] + c]
                                d = min(d, math.dist([p[k] * cell[k] for k in range(3)],
                                                     [sh[k] * cell[k] for k in range(3)]))
        return d

    c1 = xyz[names.index("C1")]
    axis = sub(xyz[names.index("C7")], c1)
    twisted = [p if n < 6 else turned(p, c1, axis, 52.0) for n, p in enumerate(xyz)]
    centre = [sum(p[i] for p in twisted) / len(twisted) for i in range(3)]
    for k in range(64):
        turn = (20.0 + 37.0 * k, 65.0 + 23.0 * k, 10.0 + 53.0 * k)
        place = (0.11 + 0.07 * (k % 5), 0.23 + 0.05 * (k % 7), 0.31 + 0.03 * (k % 3))
        frac = []
        for p in twisted:
            c = rotated(sub(p, centre), turn)
            frac.append([c[i] / cell[i] + place[i] for i in range(3)])
        if contact(frac) >= 3.4:
            break
    else:
        sys.exit("no place in the cell for the biphenyl")
    (where / "crysin").write_text("CRYSIN TEST\nCELL %.4f %.4f %.4f 90 90 90\n" % cell +
                                  "CELLSD 0.001 0.001 0.001 0 0 0\nSPGR P 21 21 21\nFORMUL C 12 H 10\nZ 4\nWAVE MO\nHKLF 4\nEND\n")
    rows = []
    for h in range(11):
        for k in range(13):
            for l in range(17):
                if h + k + l == 0:
                    continue
                if (h / cell[0]) ** 2 + (k / cell[1]) ** 2 + (l / cell[2]) ** 2 > 1.0 / 0.81:
                    continue
                if (k == 0 and l == 0 and h % 2) or (h == 0 and l == 0 and k % 2) or (h == 0 and k == 0 and l % 2):
                    continue
                rows.append("%4d%4d%4d%8.2f%8.2f\n" % (h, k, l, 100.0, 1.0))
    (where / "test.hkl").write_text("".join(rows) + "   0   0   0    0.00    0.00\n")
    (where / "atoms").write_text("ATOMS TEST true structure, biphenyl twisted by 52 degrees\n" +
                                 "".join("ATOM %-6s %10.6f %10.6f %10.6f 1.0 3.0\n" % (n, f[0], f[1], f[2])
                                         for n, f in zip(names, frac)) + "END\n")


def steps_of(kind, case):
    """The steps of a task: (command words, console answers, compared files, files moved after it
    as (from, to)). The files of every step but the last are kept under the step's name."""
    if kind == "fragment":
        name, folder, code, core, model, sets = case
        return code, [(["CRYSDA"], b"", ["lis1", "lis2", "crysda"], []),
                      (["ORIENT", str(sets)], b"", FRAGMENT_FILES, [])]
    if kind == "phsyn":
        return "phsyn", [(["CRYSDA"], b"P 21/C\n", ["lis1", "lis2", "crysda"], []),
                         (["ORIENT", "5"], b"", FRAGMENT_FILES, [])]
    if case[0] == "orflex_family":
        return "TEST", [(["ZEBO", "FCALG"], b"", ["lis1", "lis2", "frefg"], [("frefg", "fref"), ("test.hkl", None),
                                                                           ("atoms", None)]),
                        (["ORFLEX"], orflex_answers("C1", "C7", "30", "90").encode(), ["lis1", "lis2", "atflex", "screen"],
                         [("atflex", "atmod")]),
                        (["ORIENT"], b"", ["lis1", "lis2", "atori", "attra", "screen"], [])]
    name, word, answers = case
    return "TEST", [([word], answers.encode(), EDITOR_FILES[word], [])]


def task_inputs(kind, case, d):
    """Writes the input files of a task into d (made here)."""
    d.mkdir(parents=True)
    if kind == "fragment":
        name, folder, code, core, model, sets = case
        run(["/usr/bin/python3", str(MODEL_FILES), str(SHARED / folder), str(d), code])
        (d / "atoms").unlink()
        if isinstance(model, int):
            args = [str(SHARED / folder), str(d / "atmod"), core, str(model), "FRAG01"]
        else:
            args = [str(SHARED / folder), str(d / "atmod"), core, "library", str(LIBRARY), model]
        run(["/usr/bin/python3", str(FRAGMENT_MODELS)] + args)
    elif kind == "phsyn":
        for f in ("phsyn.ins", "phsyn.hkl", "atmod", "atlit"):
            shutil.copyfile(ROOT / "examples" / "phsyn" / f, d / f)
    elif case[0] == "orflex_family":
        biphenyl_structure(d)
        (d / "atmod").write_text(library_entry("BIPHEN"))
    elif case[1] == "ATMOD":
        (d / "crysin").write_text(GLUCOSE_CRYSIN)
    else:
        (d / "atmod").write_text(library_entry("BIPHEN"))


def compare_task(args):
    """Runs one fragment-road case, the PHSYN road or one editor session with both builds; gives
    the report's rows (the case's name in the structure column)."""
    kind, case, bins, base = args
    name = case[0]
    code, steps = steps_of(kind, case)
    where = base / kind / name
    task_inputs(kind, case, where / "input")
    status = {}
    for side, binary in bins.items():
        d = where / side
        shutil.copytree(where / "input", d)
        done = []
        for n, (words, stdin, files, moves) in enumerate(steps, 1):
            r = run([str(binary / "tormex"), code] + words, cwd=d, stdin=stdin, check=False)
            (d / "screen").write_bytes(r.stdout)
            done.append("%s %d" % (words[0].lower(), r.returncode))
            if n < len(steps):
                kept = where / (side + ".kept") / words[0].lower()
                kept.mkdir(parents=True)
                for f in files:
                    if (d / f).exists():
                        shutil.copyfile(d / f, kept / f)
                for src, dst in moves:
                    if (d / src).exists():
                        if dst is None:
                            (d / src).unlink()
                        else:
                            (d / src).rename(d / dst)
            if r.returncode != 0 and n < len(steps):
                break
        status[side] = ", ".join(done)
    rows = []
    for n, (words, stdin, files, moves) in enumerate(steps, 1):
        for f in files:
            f = f.format(code=code.lower())
            if n == len(steps):
                shown, pa, pb = f, where / "before" / f, where / "after" / f
            else:
                step = words[0].lower()
                shown = "%s/%s" % (step, f)
                pa, pb = where / "before.kept" / step / f, where / "after.kept" / step / f
            if not pa.exists() and not pb.exists():
                rows.append((name, kind, shown, True, "(made by neither)"))
            elif not pa.exists() or not pb.exists():
                rows.append((name, kind, shown, False, "made by one build only"))
            else:
                a, b = pa.read_bytes(), pb.read_bytes()
                empty = "" if a else "(empty) "
                rows.append((name, kind, shown, a == b, empty + ("" if a == b else first_difference(a, b))))
    same = status["before"] == status["after"]
    rows.append((name, kind, "exit status", same, status["before"] if same else "%s against %s" % (status["before"], status["after"])))
    return rows


def fragment_tasks(kinds, names, bins, base):
    """The tasks of the fragment and editor job kinds that the chosen kinds and names select."""
    tasks = [("fragment", c) for c in FRAGMENT_CASES] + [("phsyn", ("phsyn",))]
    tasks += [("editor", s) for s in EDITOR_SESSIONS] + [("editor", ("orflex_family",))]
    return [(kind, case, bins, base) for kind, case in tasks
            if (not kinds or kind in kinds) and (not names or case[0] in names)]


TASK_KINDS = ("fragment", "phsyn", "editor")


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("before")
    p.add_argument("after", nargs="?", default="WORK")
    p.add_argument("--keep", help="keep the run folders here")
    p.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    p.add_argument("--only", help="job kinds, structure folders, example compounds, fragment cases or editor "
                                  "sessions to run, comma-separated")
    a = p.parse_args()
    if not SHARED.is_dir():
        sys.exit("the shared data are not at %s" % SHARED)
    compounds = [(f, c, s, None) for f, c, s in STRUCTURES] + [(f, c, None, sym) for f, c, sym in EXAMPLE_COMPOUNDS]
    kind_names = set(JOBS) | set(TASK_KINDS)
    thing_names = ({c[0] for c in compounds} | {c[0] for c in FRAGMENT_CASES} | {s[0] for s in EDITOR_SESSIONS}
                   | {"orflex_family"})
    only = a.only.split(",") if a.only else []
    unknown = [n for n in only if n not in kind_names and n not in thing_names]
    if unknown:
        sys.exit("--only: nothing is called %s (job kinds: %s)" % (", ".join(unknown), ", ".join(sorted(kind_names))))
    kinds = {n for n in only if n in kind_names}
    names = {n for n in only if n not in kind_names}
    bins = {"before": build(a.before, a.jobs), "after": build(a.after, a.jobs)}
    if a.before != "WORK" and a.after != "WORK" and bins["before"] == bins["after"]:
        print("note: %s and %s are the same commit" % (a.before, a.after))
    base = Path(a.keep) if a.keep else Path(tempfile.mkdtemp(prefix="tormex-compare."))
    if a.keep:
        if base.exists():
            shutil.rmtree(base)
        base.mkdir(parents=True)
    jobs = [(f, c, s, sym, job, bins, base) for f, c, s, sym in compounds for job in JOBS
            if (not kinds or job in kinds) and (not names or f in names)]
    with concurrent.futures.ThreadPoolExecutor(max_workers=a.jobs) as pool:
        # the long roads first, so that they do not start last
        tasks = [pool.submit(compare_task, t) for t in fragment_tasks(kinds, names, bins, base)]
        tasks += [pool.submit(compare_job, j) for j in sorted(jobs, key=lambda j: j[4] not in ROAD_JOBS)]
        results = [t.result() for t in tasks]
    differ = 0
    runs = sum(1 for rows in results for r in rows if r[2] == "exit status")
    print("%-20s %-8s %-14s %s" % ("structure", "job", "file", "result"))
    for rows in results:
        for folder, job, name, same, detail in rows:
            differ += 0 if same else 1
            print("%-20s %-8s %-14s %s %s" % (folder, job, name, "identical" if same else "DIFFERS", detail))
    print("%d jobs run with each build, %d compared, %d differ (%s against %s)"
          % (runs, sum(len(r) for r in results), differ, a.before, a.after))
    if not a.keep:
        shutil.rmtree(base, ignore_errors=True)
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
