#!/usr/bin/python3
"""Runs the same jobs with two builds of TORMEX and compares everything they leave, byte for byte.

    scripts/compare_runs.py BEFORE [AFTER] [--keep DIR] [--jobs N] [--build-jobs N] [--only NAME,...]

BEFORE and AFTER are git revisions (AFTER defaults to the work tree as it stands, "WORK"). Each is
built as a Release program in build-compare/<commit> (from `git archive`; the work tree in
build-compare/work, with --build-jobs parallel compilations, 2 by default). Then every job runs from
the real entry (`tormex CODE WORDS...`, the console answers on standard input) in a fresh folder per
build, from the same input files, written once per job. --jobs jobs run side by side (3 by default).

What is compared. A job is a list of steps, each one run of the program. The two builds run a job
step by step, side by side, and after each step the script reads the whole folder of each build
(every file, in every subfolder): every file that the step made, changed or removed in either
folder is compared with the other build's file as it stands after that step; the screen of the step
(its standard output and its standard error, each on its own) and its exit status are compared too.
A file that the step left alone in both folders needs no row: it was compared when a step last
touched it. So every file a job leaves is compared, also those that a later step moves away (the
listings to lis1x/lis2x) or overwrites, and the files of a step that fails. Every step of a job
runs, whatever the status of the step before it (the statuses are rows of their own). A file made
or kept by one build only is a difference, and so is a file one build removes and the other keeps.
The input files themselves are not rows (they are the same copy). The report names a file by its
step and its path ("holva/lis1", "atsets#2/atold"; a program word that comes twice in a job gets its
number, "orient.2/lis1"), the screen as "<step>/stdout" and "<step>/stderr", the status as
"<step>/status".

Masked before the comparison, in both builds' files and screens (and nothing else; each masked place
is counted, and the counts are printed under the report):
  the run folder   the absolute path of the folder a build runs in, as "<run folder>": the two
                   builds run in two folders (a listing or message that shows a path shows that
                   folder's)
  pass time        the seconds of HOLVA's line per pass of its set search in lis2 (" Pass of  4
                   atoms: ... new in the table,     0.03 s"): a clock time
  start time       the seconds of FLIP's line per start in lis1 ("     1     25     25  0.300  0.210
                   0.420   0.310   0.01  solution"): a clock time
The listings carry no other clock time or date (the version line is the program's, not the day's).

The jobs. Compounds: the structures of the shared data (../shared/data, not the held-out ones), the
example compounds of examples/ with a heavy element (PT2SYN, BR4SYN), and synthetic heavy-atom
structures written by tests/patterson/synthetic_heavy_atoms.py (cctbx's intensities of a seeded
molecule; atlit holds the whole model): SYNP12 (two I in P1), SYNP14 (four Br in P1), SYNP11 (one
Br in P1), SYNPC2 (two Pt in Pc), SYNP21 (two I in P21). The crystal input and reflections of a shared structure and its
published model are written by tests/calculation/structure_model_files.py.

  crysda    shared structures: tormex CODE CRYSDA, no console input
  fcalc     shared structures: CRYSDA, then the published model through FCALC (answers Y, Y, N)
  vozo      shared structures: CRYSDA, then Fourier recycling (VOZO) from a partial model (the atoms
            heavier than O, or for the light-atom structures a seeded 15 % of the atoms), with the
            published model as the reference set atlit, so that the closing steps compare the model
            with it (COMPAT)
  shelx     shared structures that ship a SHELX .res: the anisotropic model with riding H and free
            variables, through the SHELX files in and out. The .res is copied as code.ins (beside
            the reflections), then CRYSDA (the space-group symbol of the published CIF as the one
            answer: a SHELX file has none), ZEBO X2AT (the menu answers X2AT and Q), FCALC (Y, Y,
            N), AT2X. (gaal-p21c's .res carries a placeholder UNIT, so its cell contents are too
            small and its FCALC leaves out the last 25 atoms as too many.)
  holva     every compound with a heavy element (any element heavier than O): the heavy-atom road
            from the data alone (no atom file), as a user runs it: CRYSDA (the space-group symbol
            as the answer where the input has none), then HOLVA 5 with the Patterson dialog's
            answer Y: the Patterson map, HOLVA's sets, with several sets their ranking and the
            chain over them (each expanded in a restarted run), and the closing steps. On the
            synthetic P1 and Pc compounds HOLVA takes its P1 method (the Patterson vectors
            without a symmetry map; in Pc chosen for the monoclinic group without a centre).
  gelmor    the same compounds: the phase expansion from the heaviest atoms: the atom file holds
            the sites of the heaviest element of the model only; CRYSDA, then GELMOR, no console
            input. In a group without a centre the expansion looks for a centre of the partial
            structure; one or two atoms in P1 (SYNP11, SYNP12) have one, exactly, and the
            enantiomorph discrimination runs; the four sites of SYNP21's two I are centrosymmetric
            about a point a quarter off the screw axis in x and z, so the expansion moves its
            origin there and with it the translations of the operators. SYNP14 starts from a
            nearly centrosymmetric set:
            three of its four Br and a false Br at the image of the third through the midpoint of
            the first two, moved by 0.18 A (the centre search allows 0.2 A); its phases are far from
            0 and 180 degrees for many reflections, which the discrimination marks.
  gelmor_print  as gelmor, with a PRINT record after the header of the atom file: extended print
            from the first program that reads the atom file on. In a group without a centre
            GELMOR reads it (the search for a centre of the partial structure), and its own
            extended print follows (the tables of the starting set, the shift tables of the
            tangent cycles, the enantiomorph discrimination's).
  atsets    the compounds whose heavy-atom road ranks several sets (BR4SYN, SYNP14, gaal-p21c):
            the holva job, then tormex CODE ATSETS '#2' (the expansion of the second set of the
            group that the chain left in atold), tormex CODE NEXT (the set after the one the
            process took last), and tormex CODE ATSETS '#9' (refused: no such set word)
  given_up  the heavy-atom road given up, on BR4SYN from 45 of its reflections (drawn by
            tests/supervisor/damaged_data.py, subset 45, seed 3): CRYSDA, HOLVA 5; the chain closes
            each set as its phase expansion fails ("Structure expansion failed"), and the final
            expansion of the best set fails too: "the final expansion of the best set failed"
  given_up_one  the same with 40 reflections (seed 3) and HOLVA 1: the ranking hands its one set on
            and its expansion fails: "the expansion of its one set failed"
  flip      shared structures: the road from the data alone (no atom file): CRYSDA, then FLIP:
            the merge, the charge flipping (its starts till two come to a solution), the chain
            over its sets (each expanded in a restarted run) and the closing steps; on a structure
            where no start comes to a solution the road ends not solved
  set_stop  the heavy-atom road on BR4SYN with a folder named bindif where the phase expansion
            writes its file: CRYSDA, HOLVA 5; the first set of the chain stops in an error, and the
            screen says where the chain stands
  cif       input from a CIF alone (no .ins, .hkl or crysin; the published model as the atom
            file): CRYSDA (the crystal data from the CIF; the symbol of the published CIF as the
            answer, should it be asked), FCALC (Y, Y, N: the reflections are read from the CIF),
            AT2X (which writes code.hkl from a CIF reflection loop). The CIFs: the published CIFs
            with the reflections embedded as _shelx_hkl_file (cod2240189-r-3c, p31c), and CIFs
            written here from a structure's crystal input and reflections with a _refln loop of
            each kind of value the program reads: F squared measured (cod2240189-r-3c and
            ntd51a-p21c), intensity measured, F measured, F squared calculated and F calculated
            (cod2240189-r-3c). A CIF the program cannot read is still a job: its failing steps
            and what they leave are compared like any other.
  fragment  the fragment road on every case of tests/translation/fragment_road_test.cpp (the
            light-atom structures and those solved from a light-atom ring, each with its
            published fragment turned away by the case's seeded rotation, and with the library
            models the test uses), written by tests/orientation/fragment_models.py beside the
            crystal input and the reflections (the atoms file taken away): CRYSDA, then ORIENT n
            with the console closed
  phsyn     the same road on the example compound PHSYN (examples/phsyn, the space-group symbol as
            the crystal job's one answer): CRYSDA, ORIENT 5
  enantiomorph  the fragment road in the enantiomorphous group P 41 21 2, both hands, as
            tests/translation/enantiomorph_road_test.cpp runs it: the synthetic crystal of the
            ntd106c molecule (tests/translation/enantiomorph_road.py, seed 7), its data
            calculated by the program (ZEBO FCALG, frefg then read as fref), the search model the
            molecule's bicycle with its first shell turned away (seed 11), drawn in the crystal's
            hand (case crystal_hand) or inverted through its centroid (case other_hand); then
            CRYSDA and ORIENT 5: KIMBRA places every orientation in both hands (its rerun for the
            enantiomorphous partner), DUNSEL ranks them, the chain closes them
  editor    the scripted sessions of tests/model_editor through the real program (compound
            TEST; ATMOD in the glucose cell of the tests): the preparation and editing of a
            library model (tormex TEST ATMOD with the answers S, the model's code, the edit
            commands, the exit), the editing of a model in atmod (the answers Y, Y, then the
            commands: the sessions of the command loop and the exit dialog on benzene, benzene
            with hydrogens, toluene, carbon chains and a methyl group), the flexible-model job
            ORFLEX (tormex TEST ORFLEX on the library biphenyl, diphenyl ether and bent chains,
            with the dialog's answers, also those that end without models), and the family of
            biphenyl conformers searched by ORIENT in a calculated structure (ZEBO FCALG, ORFLEX,
            ORIENT)

--only chooses what runs: job kinds (the names above) and things (structure folders, example and
synthetic compounds by folder or case name, CIF cases, fragment cases, enantiomorph cases and
editor sessions, by the names of their tables in this script). A job runs when its kind is named,
or no kind is, and its thing is named, or none is: "--only holva,gelmor" runs the two roads on
every compound with a heavy element, "--only gaal-p21c" every job of that structure, "--only
holva,pt2syn" one job. An unknown name is refused.

The report gives one line per job and compared item, the first differing line of an item that
differs, then the masks with their counts, and the totals: jobs and steps run, files, screens and
statuses compared and how many of each differ, and the time taken. Exit status 0 when everything
compared is identical, 1 otherwise.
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
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SHARED = ROOT.parent / "shared" / "data"
EXAMPLES = ROOT / "examples"
MODEL_FILES = ROOT / "tests" / "calculation" / "structure_model_files.py"
FRAGMENT_MODELS = ROOT / "tests" / "orientation" / "fragment_models.py"
SYNTHETIC = ROOT / "tests" / "patterson" / "synthetic_heavy_atoms.py"
ENANTIOMORPH = ROOT / "tests" / "translation" / "enantiomorph_road.py"
LIBRARY = ROOT / "share" / "tormex" / "orbase"
PYTHON = "/usr/bin/python3"  # Debian's, with gemmi and cctbx
STEP_TIMEOUT = 3600  # seconds: a step still running then counts as hung (its status "timeout")

# ---- The compounds -------------------------------------------------------------------------------

# The structures of the shared data: (folder, code, start of the vozo job): the elements kept of
# the published model, or a percentage of its atoms.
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

# The synthetic heavy-atom structures: (case of synthetic_heavy_atoms.py, code, symbol).
SYNTHETIC_COMPOUNDS = [
    ("p1-two", "SYNP12", "P 1"),
    ("p1-four", "SYNP14", "P 1"),
    ("p1-one", "SYNP11", "P 1"),
    ("pc-two", "SYNPC2", "P C"),
    ("p21-two-centred", "SYNP21", "P 21"),
]
# The compounds whose phase-expansion start is nearly centrosymmetric: three of the heavy atoms and
# a false one at the image of the third through the midpoint of the first two, 0.18 A further along
# a. The expansion takes the centre (the search allows 0.2 A) and discriminates the enantiomorph;
# the phases of such a start are far from 0 and 180 degrees for many reflections.
NEAR_CENTRE_STARTS = ("p1-four",)

# The compounds on which the atsets job runs: the heavy-atom road ranks several sets there.
ATSETS_COMPOUNDS = ("br4syn", "p1-four", "gaal-p21c")
# The road jobs that run on some compounds only.
ROAD_KIND_COMPOUNDS = {"atsets": ATSETS_COMPOUNDS, "given_up": ("br4syn",), "given_up_one": ("br4syn",),
                       "set_stop": ("br4syn",)}
# The reflections the given-up roads keep (damaged_data.py subset N SEED).
GIVEN_UP_SUBSETS = {"given_up": ("45", "3"), "given_up_one": ("40", "3")}
DAMAGED_DATA = ROOT / "tests" / "supervisor" / "damaged_data.py"

FCALC_ANSWERS = b"Y\nY\nN\n"


class Step:
    """One run of the program: the command words after the compound code, the console answers
    (bytes, or the name of an answer that the job's inputs give), the name in the report, and the
    changes made to the folder before it: (file, None) removes a file, (file, other) renames it."""

    def __init__(self, words, answers=b"", name=None, before=()):
        self.words = words
        self.answers = answers
        self.name = name or words[0].lower()
        self.before = before


class Job:
    """A job: its thing (compound, case or session) and kind, the compound code, the writer of its
    input folder (gives the named console answers, or None when the job does not apply), its
    steps."""

    def __init__(self, thing, kind, code, inputs, steps):
        self.thing, self.kind, self.code, self.inputs, self.steps = thing, kind, code, inputs, steps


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


# ---- Input files ---------------------------------------------------------------------------------

# Inputs that several jobs start from are made once, into a folder of the run's own, under a lock
# per input.
_made = {}
_made_lock = threading.Lock()


def made_once(base, key, make):
    """The folder base/inputs/<key>, written by make(folder) the first time it is asked for."""
    with _made_lock:
        lock = _made.setdefault(key, threading.Lock())
    with lock:
        folder = base / "inputs" / key
        if not (folder / ".done").exists():
            if folder.exists():
                shutil.rmtree(folder)
            folder.mkdir(parents=True)
            make(folder)
            (folder / ".done").write_text("")
        return folder


def copy_inputs(source, d, names=None):
    d.mkdir(parents=True, exist_ok=True)
    for f in sorted(source.iterdir()):
        if f.name != ".done" and (names is None or f.name in names):
            shutil.copyfile(f, d / f.name)


def model_files(base, folder, code):
    """crysin, code.hkl and atoms (the published model) of a shared structure."""
    return made_once(base, "model-" + folder, lambda out: run([PYTHON, str(MODEL_FILES), str(SHARED / folder), str(out), code]))


def synthetic_files(base, case, code):
    """code.ins, code.hkl and atlit (the whole model) of a synthetic heavy-atom structure."""
    def make(out):
        run([PYTHON, str(SYNTHETIC), "write", case, str(out), code])
        run([PYTHON, str(SYNTHETIC), "reference", case, str(out), code])
    return made_once(base, "synthetic-" + case, make)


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


def shelx_file(folder):
    """The SHELX result file that a structure ships, or None."""
    found = sorted((SHARED / folder).glob("*.res"))
    return found[0] if found else None


def crysin_symbol(crysin):
    spgr = [l for l in crysin.read_text().split("\n") if l.startswith("SPGR")]
    return spgr[0][4:].strip()


class Compound:
    """A compound of the road jobs: where its input files come from."""

    def __init__(self, name, code, origin, start=None, symbol=None):
        self.name, self.code, self.origin, self.start, self.symbol = name, code, origin, start, symbol

    def write_base(self, base, d):
        """Writes the compound's own input files into d; gives the file of the model (atoms or
        atlit) and the answer to the crystal-data job's question for the symbol."""
        d.mkdir(parents=True)
        if self.origin == "shared":
            copy_inputs(model_files(base, self.name, self.code), d)
            return d / "atoms", b""
        if self.origin == "example":
            for name in (self.code.lower() + ".ins", self.code.lower() + ".hkl", "atlit"):
                shutil.copyfile(EXAMPLES / self.name / name, d / name)
        else:
            copy_inputs(synthetic_files(base, self.name, self.code), d)
        return d / "atlit", self.symbol.encode() + b"\n"


def road_inputs(compound, kind):
    """The inputs of a road job (holva, gelmor, gelmor_print, atsets, given_up, given_up_one,
    set_stop) of a compound."""
    def write(base, d):
        model, symbol = compound.write_base(base, d)
        heavy = heavy_elements(model)
        if not heavy:
            return None
        if kind in ("holva", "atsets", "given_up", "given_up_one", "set_stop"):
            # the data alone
            if (d / "atoms").exists():
                (d / "atoms").unlink()
            if kind in GIVEN_UP_SUBSETS:
                run([PYTHON, str(DAMAGED_DATA), str(d), compound.code, "subset"] + list(GIVEN_UP_SUBSETS[kind]))
            if kind == "set_stop":
                (d / "bindif").mkdir()
        else:
            # the sites of the heaviest element of the model as the atom file
            lines = model.read_text().split("\n")
            lines[0] = "ATOMS %s heaviest atoms of the model" % compound.code
            if kind == "gelmor_print":
                # With a B of every atom, the structure factors keep the atom file as it is, so
                # that GELMOR reads the PRINT record too.
                lines = [l + "  1.0  3.0" if l.startswith("ATOM ") and len(l.split()) == 5 else l for l in lines]
                lines.insert(1, "PRINT")
            (d / "atoms").write_text("\n".join(lines))
            keep_atoms(d / "atoms", lambda n, line: element(line.split()[1]) == heavy[0])
            if compound.name in NEAR_CENTRE_STARTS:
                near_centre_start(d / "atoms", d / (compound.code.lower() + ".ins"))
        return {"symbol": symbol}
    return write


def data_alone_inputs(compound):
    """The inputs of the road from the data alone (flip): the crystal input and the reflections."""
    def write(base, d):
        _, symbol = compound.write_base(base, d)
        if (d / "atoms").exists():
            (d / "atoms").unlink()
        return {"symbol": symbol}
    return write


def near_centre_start(atoms, ins):
    """Keeps the first three atoms of the atom file and adds a false atom of the same element at the
    image of the third through the midpoint of the first two, 0.18 A further along a."""
    a = float([l for l in ins.read_text().split("\n") if l.startswith("CELL")][0].split()[2])
    text = atoms.read_text().split("\n")
    kept = [l for l in text if l.startswith("ATOM ")][:3]
    x = [[float(v) for v in l.split()[2:5]] for l in kept]
    image = [x[0][k] + x[1][k] - x[2][k] for k in range(3)]
    image[0] += 0.18 / a
    name = element(kept[2].split()[1]) + "99"
    false = "ATOM %-6s %9.5f %9.5f %9.5f" % (name, image[0], image[1], image[2])
    if len(kept[2].split()) > 5:
        false += "  1.0  3.0"
    head = [l for l in text if l.strip() and not l.startswith("ATOM ") and not l.startswith("END")]
    atoms.write_text("\n".join(head + kept + [false, "END", ""]))


def structure_inputs(compound, kind):
    """The inputs of the jobs that need a published model (crysda, fcalc, vozo, shelx)."""
    folder, code = compound.name, compound.code

    def write(base, d):
        if kind == "shelx" and shelx_file(folder) is None:
            return None
        compound.write_base(base, d)
        answers = {"symbol": b""}
        if kind == "vozo":
            # the published model as the reference set, before the atoms file is cut down
            lines = (d / "atoms").read_text().split("\n")
            lines[0] = "ATLIT %s published model" % code
            (d / "atlit").write_text("\n".join(lines))
            partial_model(d / "atoms", compound.start)
        if kind == "shelx":
            # The crystal data and the atoms come from the SHELX file; the symbol it lacks is the
            # published CIF's, as the crystal input of the other jobs has it.
            answers["symbol"] = crysin_symbol(d / "crysin").encode() + b"\n"
            (d / "crysin").unlink()
            (d / "atoms").unlink()
            shutil.copyfile(shelx_file(folder), d / (code.lower() + ".ins"))
        return answers
    return write


CRYSDA = Step(["CRYSDA"], "symbol")
HOLVA_STEPS = [CRYSDA, Step(["HOLVA", "5"], b"Y\n")]
STRUCTURE_STEPS = {
    "crysda": [Step(["CRYSDA"])],
    "fcalc": [Step(["CRYSDA"]), Step(["FCALC"], FCALC_ANSWERS)],
    "vozo": [Step(["CRYSDA"]), Step(["VOZO"])],
    "shelx": [CRYSDA, Step(["ZEBO"], b"X2AT\nQ\n", "x2at"), Step(["FCALC"], FCALC_ANSWERS), Step(["AT2X"])],
}
ROAD_STEPS = {
    "holva": HOLVA_STEPS,
    "gelmor": [CRYSDA, Step(["GELMOR"])],
    "gelmor_print": [CRYSDA, Step(["GELMOR"])],
    "atsets": HOLVA_STEPS + [Step(["ATSETS", "#2"], name="atsets#2"), Step(["NEXT"]),
                             Step(["ATSETS", "#9"], name="atsets#9")],
    "given_up": HOLVA_STEPS,
    "given_up_one": [CRYSDA, Step(["HOLVA", "1"], b"Y\n")],
    "set_stop": HOLVA_STEPS,
}
FLIP_STEPS = [CRYSDA, Step(["FLIP"])]


def compounds():
    out = [Compound(f, c, "shared", start=s) for f, c, s in STRUCTURES]
    out += [Compound(f, c, "example", symbol=s) for f, c, s in EXAMPLE_COMPOUNDS]
    out += [Compound(f, c, "synthetic", symbol=s) for f, c, s in SYNTHETIC_COMPOUNDS]
    return out


def compound_jobs():
    jobs = []
    for c in compounds():
        if c.origin == "shared":
            jobs += [Job(c.name, kind, c.code, structure_inputs(c, kind), steps) for kind, steps in STRUCTURE_STEPS.items()]
            jobs.append(Job(c.name, "flip", c.code, data_alone_inputs(c), FLIP_STEPS))
        for kind, steps in ROAD_STEPS.items():
            if kind not in ROAD_KIND_COMPOUNDS or c.name in ROAD_KIND_COMPOUNDS[kind]:
                jobs.append(Job(c.name, kind, c.code, road_inputs(c, kind), steps))
    return jobs


# ---- Input from CIF ------------------------------------------------------------------------------

WAVELENGTHS = {"MO": 0.71073, "CU": 1.54178, "AG": 0.56087}

# The kinds of value of a _refln loop: (value item, sigma item, squared)
REFLN_FORMS = {
    "f2meas": ("_refln_F_squared_meas", "_refln_F_squared_sigma", True),
    "imeas": ("_refln_intensity_meas", "_refln_intensity_sigma", True),
    "fmeas": ("_refln_F_meas", "_refln_F_sigma", False),
    "f2calc": ("_refln_F_squared_calc", "_refln_F_squared_sigma", True),
    "fcalc": ("_refln_F_calc", "_refln_F_sigma", False),
}

# (case, structure folder, code, form): form "embedded" is the published CIF as it stands.
CIF_CASES = [
    ("cod2240189_embedded", "cod2240189-r-3c", "COD224", "embedded"),
    ("p31c_embedded", "p31c", "P31C", "embedded"),
    ("cod2240189_f2meas", "cod2240189-r-3c", "COD224", "f2meas"),
    ("cod2240189_imeas", "cod2240189-r-3c", "COD224", "imeas"),
    ("cod2240189_fmeas", "cod2240189-r-3c", "COD224", "fmeas"),
    ("cod2240189_f2calc", "cod2240189-r-3c", "COD224", "f2calc"),
    ("cod2240189_fcalc", "cod2240189-r-3c", "COD224", "fcalc"),
    ("ntd51a_f2meas", "ntd51a-p21c", "NTD51A", "f2meas"),
]


def cif_number(value, su):
    if su <= 0:
        return "%.5f" % value
    digits = max(0, -int(math.floor(math.log10(su))) + 1)
    return "%.*f(%d)" % (digits, value, round(su * 10 ** digits))


def refln_cif(code, crysin, hkl, form):
    """A CIF of the crystal data of crysin and the reflections of the SHELX file hkl as a _refln
    loop of the given kind of value."""
    words = {}
    for line in crysin.read_text().split("\n"):
        if line.strip():
            words.setdefault(line.split()[0], line.split()[1:])
    cell, su = [float(v) for v in words["CELL"]], [float(v) for v in words["CELLSD"]]
    f = words["FORMUL"]
    formula = " ".join("%s%s" % (f[i].capitalize(), ("%g" % float(f[i + 1])).replace(".0", ""))
                       for i in range(0, len(f), 2))
    items = ["data_" + code.lower()]
    for n, name in enumerate(("length_a", "length_b", "length_c", "angle_alpha", "angle_beta", "angle_gamma")):
        items.append("_cell_%-20s %s" % (name, cif_number(cell[n], su[n])))
    items += ["_cell_formula_units_Z %s" % words["Z"][0],
              "_symmetry_space_group_name_H-M '%s'" % crysin_symbol(crysin),
              "_chemical_formula_sum '%s'" % formula,
              "_diffrn_radiation_wavelength %.5f" % WAVELENGTHS[words["WAVE"][0]]]
    value, sigma, squared = REFLN_FORMS[form]
    items += ["", "loop_", "_refln_index_h", "_refln_index_k", "_refln_index_l", value, sigma]
    for line in hkl.read_text().split("\n"):
        w = line.split()
        if len(w) < 5:
            continue
        h, k, l, i, s = int(w[0]), int(w[1]), int(w[2]), float(w[3]), float(w[4])
        if h == k == l == 0:
            break
        if not squared:
            # F from F squared; sigma(F) = sigma / 2F, with F at least the square root of sigma
            f_value = math.sqrt(max(i, 0.0))
            i, s = f_value, s / (2.0 * max(f_value, math.sqrt(s)))
        items.append("%4d %4d %4d %10.3f %9.3f" % (h, k, l, i, s))
    return "\n".join(items) + "\n"


def cif_inputs(case):
    name, folder, code, form = case

    def write(base, d):
        source = model_files(base, folder, code)
        copy_inputs(source, d, names={"atoms"})
        cif = d / (code.lower() + ".cif")
        if form == "embedded":
            shutil.copyfile(sorted((SHARED / folder).glob("*.cif"))[0], cif)
        else:
            cif.write_text(refln_cif(code, source / "crysin", source / (code.lower() + ".hkl"), form))
        return {"symbol": crysin_symbol(source / "crysin").encode() + b"\n"}
    return write


CIF_STEPS = [CRYSDA, Step(["FCALC"], FCALC_ANSWERS), Step(["AT2X"])]


def cif_jobs():
    return [Job(c[0], "cif", c[2], cif_inputs(c), CIF_STEPS) for c in CIF_CASES]


# ---- The fragment road ---------------------------------------------------------------------------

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


def fragment_inputs(case):
    name, folder, code, core, model, sets = case

    def write(base, d):
        copy_inputs(model_files(base, folder, code), d)
        (d / "atoms").unlink()
        if isinstance(model, int):
            args = [str(SHARED / folder), str(d / "atmod"), core, str(model), "FRAG01"]
        else:
            args = [str(SHARED / folder), str(d / "atmod"), core, "library", str(LIBRARY), model]
        run([PYTHON, str(FRAGMENT_MODELS)] + args)
        return {}
    return write


def phsyn_inputs(base, d):
    d.mkdir(parents=True)
    for f in ("phsyn.ins", "phsyn.hkl", "atmod", "atlit"):
        shutil.copyfile(EXAMPLES / "phsyn" / f, d / f)
    return {}


# The two cases of tests/translation/enantiomorph_road_test.cpp: (name, the search model inverted).
ENANTIOMORPH_CASES = [("crystal_hand", False), ("other_hand", True)]
ENANTIOMORPH_CODE = "SYNP41"
# the bicycle of the ntd106c molecule: its first shell comes with it
ENANTIOMORPH_CORE = "N1,C1,C2,C3,C8,C4,C5,C6,C7"


def enantiomorph_inputs(case):
    name, mirrored = case

    def make_structure(out):
        run([PYTHON, str(ENANTIOMORPH), str(SHARED / "ntd106c-p-1"), str(out), "7"])

    def write(base, d):
        structure = made_once(base, "enantiomorph-structure", make_structure)
        d.mkdir(parents=True)
        run([PYTHON, str(MODEL_FILES), str(structure), str(d), ENANTIOMORPH_CODE])
        run([PYTHON, str(FRAGMENT_MODELS), str(structure), str(d / "atmod"), ENANTIOMORPH_CORE, "11", "FRAG01"])
        if mirrored:
            # the same vector set in the other hand, as a model drawn in the wrong hand would be
            out = []
            for line in (d / "atmod").read_text().split("\n"):
                w = line.split()
                if len(w) >= 5 and w[0] == "ATOM":
                    line = "ATOM  %-6s  %9.5f%9.5f%9.5f" % (w[1], -float(w[2]), -float(w[3]), -float(w[4]))
                out.append(line)
            (d / "atmod").write_text("\n".join(out))
        return {}
    return write


# The calculated data are read as observed: the reflections and the model leave the folder.
ENANTIOMORPH_STEPS = [Step(["ZEBO", "FCALG"], name="fcalg"),
                      Step(["CRYSDA"], before=[("frefg", "fref"), ("synp41.hkl", None), ("atoms", None)]),
                      Step(["ORIENT", "5"])]


def fragment_jobs():
    jobs = [Job(c[0], "fragment", c[2], fragment_inputs(c), [Step(["CRYSDA"]), Step(["ORIENT", str(c[5])])])
            for c in FRAGMENT_CASES]
    jobs.append(Job("phsyn", "phsyn", "PHSYN", phsyn_inputs, [Step(["CRYSDA"], b"P 21/C\n"), Step(["ORIENT", "5"])]))
    jobs += [Job(c[0], "enantiomorph", ENANTIOMORPH_CODE, enantiomorph_inputs(c), ENANTIOMORPH_STEPS)
             for c in ENANTIOMORPH_CASES]
    return jobs


# ---- The editor ----------------------------------------------------------------------------------

GLUCOSE_CRYSIN = ("CRYSIN TEST\nCELL 10.1 11.2 12.3 90 101.5 90\nCELLSD 0.001 0.002 0.003 0 0.02 0\nSPGR P 21/C\n"
                  "FORMUL C 6 H 12 O 6\nZ 4\nWAVE CU\nEND\n")


def orflex_answers(a, b, step, total, contact="Y"):
    return "%s\n%s\n%s\nY\nN\n%s\n%s\nQ\n" % (contact, a, b, step, total)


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


def typed_model(atoms):
    """A search-model file of Cartesian atoms (name, x, y, z), as the tests type them."""
    return ("ATMOD TEST typed for the test CART\n" +
            "".join("ATOM  %-6s %10.5f %10.5f %10.5f\n" % (n, x, y, z) for n, x, y, z in atoms) + "END\n")


# The fragments of the editor's tests (tests/model_editor): benzene, benzene with two hydrogens,
# toluene with its methyl hydrogens and one ring hydrogen, chains of carbons, a methyl group.
BENZENE = [("C1", 1.39, 0.0, 0.0), ("C2", 0.695, 1.20378, 0.0), ("C3", -0.695, 1.20378, 0.0),
           ("C4", -1.39, 0.0, 0.0), ("C5", -0.695, -1.20378, 0.0), ("C6", 0.695, -1.20378, 0.0)]
BENZENE_H = BENZENE + [("H1", 2.47, 0.0, 0.0), ("H2", -2.47, 0.0, 0.0)]
TOLUENE = BENZENE + [("C7", 2.89, 0.0, 0.0), ("H1", 3.253, 1.028, 0.0), ("H2", 3.253, -0.514, 0.890),
                     ("H3", 3.253, -0.514, -0.890), ("H4", -2.47, 0.0, 0.0)]
METHYL = [("C1", 0.0, 0.0, 0.0), ("H1", 1.09, 0.0, 0.0), ("H2", -0.36, 1.03, 0.0)]


def chain(n):
    """n carbons 1.5 A apart in rows of 40, 3 A between the rows (the tests' chains are straight,
    which the atom records of a file cannot hold beyond 99 A)."""
    return [("C%d" % (k + 1), 1.5 * (k % 40), 3.0 * (k // 40), 0.0) for k in range(n)]


# The models of the flexible-model job's tests: diphenyl ether (rings on O7 at C1 and C8, C-O
# 1.37 A, C-O-C 118 degrees), chains of six carbons bent into a U.
def diphenyl_ether():
    r, co = 1.39, 1.37
    atoms = []

    def ring(number, start, direction):
        centre = (start[0] + r * direction[0], start[1] + r * direction[1])
        a0 = math.atan2(-direction[1], -direction[0])
        for i in range(6):
            a = a0 + i * math.pi / 3.0
            atoms.append(("C%d" % (number + i), centre[0] + r * math.cos(a), centre[1] + r * math.sin(a), 0.0))

    ring(1, (0.0, 0.0), (-1.0, 0.0))
    atoms.append(("O7", co, 0.0, 0.0))
    phi = (180.0 - 118.0) * math.pi / 180.0
    direction = (math.cos(phi), math.sin(phi))
    ring(8, (co + co * direction[0], co * direction[1]), direction)
    return atoms


U_CHAIN = [("C1", 0.0, 0.0, 0.0), ("C2", 1.5, 0.0, 0.0), ("C3", 2.25, 1.3, 0.0), ("C4", 1.5, 2.6, 0.0),
           ("C5", 0.0, 2.6, 0.0), ("C6", -0.75, 1.8, 0.0)]
U_CHAIN_CLOSED = [("C1", -1.0, -1.1, 0.0), ("C2", 0.0, 0.0, 0.0), ("C3", 1.5, 0.0, 0.0), ("C4", 2.25, 1.3, 0.0),
                  ("C5", 1.5, 2.6, 0.0), ("C6", 0.3, 1.9, 0.0)]

LONG_LINE = "R C7 C7" + " " * 60 + "1.5"

# The scripted sessions of tests/model_editor: (name, command word, console answers, the model in
# atmod: a library code, a list of typed atoms, or None for none). ATMOD runs in the glucose cell
# of the tests. With a model in atmod, ATMOD's first answers take it (Y) and edit it (Y).
EDITOR_SESSIONS = [
    ("methyl_cyclohexane", "ATMOD", "S\nCYHEXC\nA C1 C\nA C7 H\nG C7\nR H1 F1\nR H2 F2\nR H3 F3\nE\nY\n", None),
    ("methyl_benzene", "ATMOD", "S\nBENZEN\nA C1 C\nA C7 H\nA C7 H -T\nE\nY\n", None),
    ("methyl_benzene_154", "ATMOD", "S\nBENZEN\nA C1 C 1.54\nA C7 H\nA C7 H -T\nE\nY\n", None),
    ("nitro_benzene", "ATMOD", "S\nBENZEN\nA C1 -NO2\nE\nY\n", None),
    ("carbonyl_refused", "ATMOD", "S\nBENZEN\nA C1 =O\nE\nY\n", None),
    ("fused_benzene", "ATMOD", "S\nBENZEN\nF C1 C2 6\nE\nY\n", None),
    ("fused_twice", "ATMOD", "S\nBENZEN\nF C1 C2 6\nF C8 C9 5\nE\nY\n", None),
    ("fused_naphthalene", "ATMOD", "S\nNAPHTH\nF C9 C10 6\nE\nY\n", None),
    ("refusals_and_undo", "ATMOD", "S\nBENZEN\nA C1 H -Q\nF C1 C3 6\nA C1 C2\nF C1 C2 7\nA C1 -NO2 1.2\nS\nA C1 C\n"
                                   "F C1 C2 6\nU\nE\nY\n", None),
    ("exit_continue", "ATMOD", "S\nBENZEN\nE\nN\nC\nA C1 C\nE\nY\n", None),
    ("input_ends", "ATMOD", "S\nBENZEN\nA C1 C\n", None),
    ("benzene_session", "ATMOD", "S\nBENZEN\n\nZ 90\nS\nD C1\nDEL C1\nR C2 N\nG C3\nU\nG C1\nE\nY\n", None),
    ("benzene_turned", "ATMOD", "S\nBENZEN\nZ 90\nX 180\nE\nY\n", None),
    ("cyclohexane_accepted", "ATMOD", "S\nCYHEXC\nG C1\nX 45\nD C4\nDEL C4\nD C3\nR C5 O\nE\nY\n", None),
    ("cyclohexane_bad", "ATMOD", "S\nCYHEXC\nG C1\nX 45\nD C4\nDEL C4\nD C3\nR C5 O\nE\nN\nB\n", None),
    ("cyclohexane_another", "ATMOD", "S\nCYHEXC\nG C1\nX 45\nD C4\nDEL C4\nD C3\nR C5 O\nQ\nN\nA\nS\nBENZEN\nE\nY\n", None),
    ("cyclohexane_undone", "ATMOD", "S\nCYHEXC\nG C1\nX 45\nD C4\nDEL C4\nD C3\nR C5 O\nE\nN\nC\nU\nQ\nY\n", None),
    ("steroid_viewed", "ATMOD", "S\nSTEROI\nG C1\nZ 30\nY 40\nE\nY\n", None),
    # the command loop and the exit dialog (command_loop_test.cpp, exit_and_geometry_test.cpp)
    ("unknown_commands", "ATMOD", "Y\nY\nhelp\nadd\nexit\nde\nXYZ\nE\nY\n", BENZENE),
    ("repaints", "ATMOD", "Y\nY\n\n\n\n\n12 13\nE\nY\n", BENZENE),
    ("help_pages", "ATMOD", "Y\nY\nH\nany\n\nE\nY\n", BENZENE),
    ("help_refused", "ATMOD", "Y\nY\nH 1\nH X\nh,2\nE\nY\n", BENZENE),
    ("save_long_chain", "ATMOD", "Y\nY\nS\nE\nY\n", chain(123)),
    ("chain_too_long", "ATMOD", "Y\nY\nE\nY\n", chain(124)),
    ("chain_best_view", "ATMOD", "Y\nY\nE\nY\n", chain(20)),
    ("chain_no_best_view", "ATMOD", "Y\nY\nE\nY\n", chain(21)),
    ("hydrogens_on_chain", "ATMOD", "Y\nY\nF C1 C2 6\nA C1 H -L\nA C2 H -L\nE\nY\n", chain(117)),
    ("toluene_undo", "ATMOD", "Y\nY\nU\nE\nY\n", TOLUENE),
    ("toluene_undo_edits", "ATMOD", "Y\nY\nD H4\nR C7 N\nZ 30\nU\nE\nY\n", TOLUENE),
    ("toluene_save_refused", "ATMOD", "Y\nY\nD H4\nS\nDEL C7\nS 1\nS X\nU\nE\nY\n", TOLUENE),
    ("toluene_undo_refused", "ATMOD", "Y\nY\nD H4\nU 1\nE\nY\n", TOLUENE),
    ("toluene_continue_undo", "ATMOD", "Y\nY\nE\nN\nC\nU\nE\nY\n", TOLUENE),
    ("toluene_echoes", "ATMOD", "Y\nY\nZ 10\nG C1\nD C1\nR C1\nD H4\ndelete h3\n" + LONG_LINE + "\nE\nY\n", TOLUENE),
    ("benzene_z45", "ATMOD", "Y\nY\nZ 45\nE\nY\n", BENZENE),
    ("exit_answers", "ATMOD", "Y\nY\nE\nX\nH\n\nN\nCONT\nC D\nB\n", BENZENE),
    ("exit_refused", "ATMOD", "Y\nY\nE 1\nQ X\nE\nY\n", BENZENE_H),
    ("continue_blank_title", "ATMOD", "Y\nY\n\n\n\nE\nN\nC\nE\nY\n", BENZENE),
    ("methyl_too_few", "ATMOD", "Y\nY\nE\nY\nN\nB\n", METHYL),
    ("typed_model", "ATMOD", "T\nC1 0 0 0\nC2 1.54 0 0\nC3 0 1.54 0\nQ\nY\nY\nY\nG C1\nE\nY\n", None),
    ("another_model", "ATMOD", "S\nBENZEN\nE\nN\nA\nNAPHTH\nE\nY\n", None),
    # the flexible-model job (orflex_program_test.cpp)
    ("orflex_30", "ORFLEX", orflex_answers("C1", "C7", "30", "0"), "BIPHEN"),
    ("orflex_30_limit3", "ORFLEX", orflex_answers("C1", "C7", "30", "0", "N\n3.0"), "BIPHEN"),
    ("orflex_10_limit3", "ORFLEX", orflex_answers("C1", "C7", "10", "0", "N\n3.0"), "BIPHEN"),
    ("orflex_asked", "ORFLEX", "Y\nC1\nC7\nY\nY\nY\n0\nQ\n", "BIPHEN"),
    ("orflex_no_bond", "ORFLEX", "Y\nQ\n", "BIPHEN"),
    ("orflex_no_variant", "ORFLEX", orflex_answers("C1", "C7", "30", "0", "N\n3.5"), "BIPHEN"),
    ("orflex_step_too_small", "ORFLEX", orflex_answers("C1", "C7", "0.000001", "0"), "BIPHEN"),
    ("orflex_ether_two_bonds", "ORFLEX", "N\n2.7\nC1\nO7\nY\nN\n60\n0\nO7\nC8\nY\nN\n60\n0\nQ\n", diphenyl_ether()),
    ("orflex_ether_too_many", "ORFLEX", "Y\nC1\nO7\nY\nN\n1\n0\nO7\nC8\nY\nN\n1\n0\nQ\n", diphenyl_ether()),
    ("orflex_final_check", "ORFLEX", "N\n2.0\nC2\nC3\nY\nN\n360\n0\nC4\nC5\nY\nN\n360\n0\nQ\n", U_CHAIN),
    ("orflex_later_bond", "ORFLEX", "N\n2.5\nC2\nC3\nY\nN\n360\n0\nC4\nC5\nY\nN\n360\n0\nQ\n", U_CHAIN_CLOSED),
    ("orflex_computed_steps", "ORFLEX", "N\n1.0\nC2\nC3\nY\nY\nN\n0.05\n0\nC4\nC5\nY\n0\nQ\n", U_CHAIN),
]


def editor_inputs(session):
    name, word, answers, model = session

    def write(base, d):
        d.mkdir(parents=True)
        if word == "ATMOD":
            (d / "crysin").write_text(GLUCOSE_CRYSIN)
        if isinstance(model, str):
            (d / "atmod").write_text(library_entry(model))
        elif model is not None:
            (d / "atmod").write_text(typed_model(model))
        return {}
    return write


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


def orflex_family_inputs(base, d):
    d.mkdir(parents=True)
    biphenyl_structure(d)
    (d / "atmod").write_text(library_entry("BIPHEN"))
    return {}


# The calculated data are read as observed; ORFLEX's conformers are ORIENT's models.
ORFLEX_FAMILY_STEPS = [Step(["ZEBO", "FCALG"], name="fcalg"),
                       Step(["ORFLEX"], orflex_answers("C1", "C7", "30", "90").encode(),
                            before=[("frefg", "fref"), ("test.hkl", None), ("atoms", None)]),
                       Step(["ORIENT"], before=[("atflex", "atmod")])]


def editor_jobs():
    jobs = [Job(s[0], "editor", "TEST", editor_inputs(s), [Step([s[1]], s[2].encode())]) for s in EDITOR_SESSIONS]
    jobs.append(Job("orflex_family", "editor", "TEST", orflex_family_inputs, ORFLEX_FAMILY_STEPS))
    return jobs


# ---- Running and comparing -----------------------------------------------------------------------

class Mask:
    """A part of the compared files and screens that is replaced before the comparison, with the
    reason; count is the number of places masked."""

    def __init__(self, name, reason, pattern=None, replacement=b""):
        self.name, self.reason, self.pattern, self.replacement = name, reason, pattern, replacement
        self.count = 0


RUN_FOLDER = Mask("the run folder", "each build runs in a folder of its own")
MASKS = [
    RUN_FOLDER,
    Mask("pass time", "the seconds of HOLVA's line per pass of its set search: a clock time",
         re.compile(rb"^( Pass of +\d+ atoms: .* new in the table,) *[0-9.*]+ s$", re.M), rb"\1 (seconds) s"),
    Mask("start time", "the seconds of FLIP's line per start: a clock time",
         re.compile(rb"^( +\d+ +\d+ +(?:\d+|-) +[-0-9.*]+ +[-0-9.*]+ +(?:[-0-9.*]+ +[-0-9.*]+|- +-)) *[0-9.*]+"
                    rb"(  (?:solution|other group|not converged))$", re.M), rb"\1 (seconds)\2"),
]
_mask_lock = threading.Lock()


def masked(data, folder):
    counts = []
    path = str(folder).encode()
    n = data.count(path)
    if n:
        data = data.replace(path, b"<run folder>")
    counts.append((RUN_FOLDER, n))
    for mask in MASKS[1:]:
        data, n = mask.pattern.subn(mask.replacement, data)
        counts.append((mask, n))
    with _mask_lock:
        for mask, n in counts:
            mask.count += n
    return data


def first_difference(a, b):
    la, lb = a.split(b"\n"), b.split(b"\n")
    for n, (x, y) in enumerate(zip(la, lb), 1):
        if x != y:
            return "line %d: %r | %r" % (n, x.decode(errors="replace")[:70], y.decode(errors="replace")[:70])
    return "line %d: one ends (%d against %d lines)" % (min(len(la), len(lb)) + 1, len(la), len(lb))


def folder_state(d):
    """Every file below d, by its path relative to d, with its bytes."""
    state = {}
    for top, dirs, files in os.walk(d):
        dirs.sort()
        for f in files:
            p = Path(top) / f
            if p.is_file():
                state[p.relative_to(d).as_posix()] = p.read_bytes()
    return state


def run_step(binary, code, step, d, answers):
    """Runs one step in d; gives (status, standard output, standard error)."""
    stdin = answers.get(step.answers, b"") if isinstance(step.answers, str) else step.answers
    try:
        r = subprocess.run([str(binary / "tormex"), code] + step.words, cwd=d, input=stdin,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=STEP_TIMEOUT)
        return str(r.returncode), r.stdout, r.stderr
    except subprocess.TimeoutExpired as e:
        return "timeout", e.stdout or b"", e.stderr or b""


def step_names(steps):
    """The names of a job's steps in the report: a name that comes twice gets its number."""
    seen = {}
    out = []
    for s in steps:
        seen[s.name] = seen.get(s.name, 0) + 1
        out.append(s.name if seen[s.name] == 1 else "%s.%d" % (s.name, seen[s.name]))
    return out


def compare_job(args):
    """Runs one job with both builds, step by step; gives (rows, steps run): a row is (thing, kind,
    item, what it is (file, screen or status), identical, detail). No rows when the job does not
    apply to its thing."""
    job, bins, base, keep = args
    where = base / "runs" / job.thing / job.kind
    answers = job.inputs(base, where / "input")
    if answers is None:
        shutil.rmtree(where, ignore_errors=True)
        return [], 0
    sides = list(bins)
    folders = {side: where / side for side in sides}
    for side in sides:
        shutil.copytree(where / "input", folders[side])
    rows = []

    def row(item, what, a, b, side_folders):
        if a is None or b is None:
            detail = "made or kept by one build only" if (a is None) != (b is None) else "(removed)"
            rows.append((job.thing, job.kind, item, what, a is None and b is None, detail))
            return
        ma, mb = masked(a, side_folders[0]), masked(b, side_folders[1])
        empty = "" if ma else "(empty) "
        rows.append((job.thing, job.kind, item, what, ma == mb, empty + ("" if ma == mb else first_difference(ma, mb))))

    for name, step in zip(step_names(job.steps), job.steps):
        before, after, result = {}, {}, {}
        for side in sides:
            d = folders[side]
            for src, dst in step.before:
                if (d / src).exists():
                    if dst is None:
                        (d / src).unlink()
                    else:
                        (d / src).rename(d / dst)
            # what the step changes is measured from the folder as the program finds it
            before[side] = folder_state(d)
            result[side] = run_step(bins[side], job.code, step, d, answers)
            after[side] = folder_state(d)
        touched = sorted({f for side in sides for f in set(before[side]) | set(after[side])
                          if before[side].get(f) != after[side].get(f)})
        pair = [folders[s] for s in sides]
        for f in touched:
            row("%s/%s" % (name, f), "file", after[sides[0]].get(f), after[sides[1]].get(f), pair)
            if keep:
                for side in sides:
                    if f in after[side]:
                        kept = where / (side + ".steps") / name / f
                        kept.parent.mkdir(parents=True, exist_ok=True)
                        kept.write_bytes(after[side][f])
        if keep:
            for side in sides:
                kept = where / (side + ".steps") / name
                kept.mkdir(parents=True, exist_ok=True)
                (kept / ".stdout").write_bytes(result[side][1])
                (kept / ".stderr").write_bytes(result[side][2])
        row(name + "/stdout", "screen", result[sides[0]][1], result[sides[1]][1], pair)
        row(name + "/stderr", "screen", result[sides[0]][2], result[sides[1]][2], pair)
        sa, sb = result[sides[0]][0], result[sides[1]][0]
        rows.append((job.thing, job.kind, name + "/status", "status", sa == sb, sa if sa == sb else "%s against %s" % (sa, sb)))
    if not keep:
        shutil.rmtree(where, ignore_errors=True)
    return rows, len(job.steps)


# The kinds in the order their jobs start, the long ones first so that they do not start last.
KINDS = ["enantiomorph", "atsets", "fragment", "holva", "flip", "set_stop", "given_up", "given_up_one", "gelmor",
         "gelmor_print", "phsyn", "vozo", "cif", "shelx", "fcalc", "crysda", "editor"]


def all_jobs():
    jobs = compound_jobs() + cif_jobs() + fragment_jobs() + editor_jobs()
    return sorted(jobs, key=lambda j: KINDS.index(j.kind))


def main():
    started = time.time()
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("before")
    p.add_argument("after", nargs="?", default="WORK")
    p.add_argument("--keep", help="keep the run folders here (with the files of every step in <build>.steps)")
    p.add_argument("--jobs", type=int, default=3, help="jobs run side by side (3)")
    p.add_argument("--build-jobs", type=int, default=2, help="parallel compilations of a build (2)")
    p.add_argument("--only", help="job kinds and things to run, comma-separated")
    a = p.parse_args()
    if not SHARED.is_dir():
        sys.exit("the shared data are not at %s" % SHARED)
    jobs = all_jobs()
    assert set(KINDS) == {j.kind for j in jobs}
    things = {j.thing for j in jobs}
    only = a.only.split(",") if a.only else []
    unknown = [n for n in only if n not in KINDS and n not in things]
    if unknown:
        sys.exit("--only: nothing is called %s (job kinds: %s)" % (", ".join(unknown), ", ".join(KINDS)))
    kinds = {n for n in only if n in KINDS}
    names = {n for n in only if n not in KINDS}
    jobs = [j for j in jobs if (not kinds or j.kind in kinds) and (not names or j.thing in names)]
    bins = {"before": build(a.before, a.build_jobs), "after": build(a.after, a.build_jobs)}
    if a.before != "WORK" and a.after != "WORK" and bins["before"] == bins["after"]:
        print("note: %s and %s are the same commit" % (a.before, a.after))
    built = time.time()
    base = Path(a.keep).resolve() if a.keep else Path(tempfile.mkdtemp(prefix="tormex-compare."))
    if a.keep:
        if base.exists():
            shutil.rmtree(base)
        base.mkdir(parents=True)
    with concurrent.futures.ThreadPoolExecutor(max_workers=a.jobs) as pool:
        results = list(pool.map(compare_job, [(j, bins, base, bool(a.keep)) for j in jobs]))
    counts = {what: [0, 0] for what in ("file", "screen", "status")}
    ran = [0, 0]
    print("%-28s %-13s %-30s %s" % ("thing", "job", "compared", "result"))
    for rows, steps in results:
        if rows:
            ran[0] += 1
            ran[1] += steps
        for thing, kind, item, what, same, detail in rows:
            counts[what][0] += 1
            counts[what][1] += 0 if same else 1
            print("%-28s %-13s %-30s %s %s" % (thing, kind, item, "identical" if same else "DIFFERS", detail))
    print()
    for mask in MASKS:
        print("masked: %s (%s): %d places" % (mask.name, mask.reason, mask.count))
    differ = sum(c[1] for c in counts.values())
    print("%d jobs (%d steps) run with each build; compared: %d files (%d differ), %d screens (%d differ), "
          "%d statuses (%d differ); %d differ (%s against %s); %.0f s (%.0f s of builds, %.0f s of runs)"
          % (ran[0], ran[1], counts["file"][0], counts["file"][1], counts["screen"][0], counts["screen"][1],
             counts["status"][0], counts["status"][1], differ, a.before, a.after, time.time() - started,
             built - started, time.time() - built))
    if not a.keep:
        shutil.rmtree(base, ignore_errors=True)
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
