#!/usr/bin/python3
"""Runs the same jobs with two builds of TORMEX and compares the files they leave, byte for byte.

    scripts/compare_runs.py BEFORE [AFTER] [--keep DIR] [--jobs N] [--only NAME,...] [--kinds JOB,...]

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
The two roads run on every structure with a heavy element (any element heavier than O) and on
the example compounds with one (examples/pt2syn, examples/br4syn: the cell, symmetry and contents
in CODE.ins, the reflections and atlit, the model the data were calculated from, which the closing
steps compare with; the crystal-data job is given the space-group symbol the .ins lacks, and the
gelmor start is cut from atlit).

A job kind is one entry of JOB_KINDS: its steps, which structures it applies to and how its input
folder is written. A further road (the fragment road, tormex CODE ORIENT 5 from a search model) is
one more entry, with the examples or structures that ship a search model.

Every run of a program moves the listings of the run before to lis1x and lis2x, so the files of a
step that another step follows are kept after it and shown as "step/file" (x2at/lis1); the files
of a job's last step are shown by their names. The exit statuses of a job's steps are compared as
one row; a job stops at its first step that ends with a status other than 0.

A change of form (names, types, where code lives) must leave every compared file identical; the
listings carry no date other than the program's version line, and one clock time: HOLVA's line
per pass of its set search in lis2 (" Pass of  4 atoms: ... new in the table,     0.03 s"), whose
seconds are masked (TIMES below) before the files are compared. A file made by one build only is a difference; one made by neither is reported as such.
The report gives one line per structure, job and file, and the first differing line of each file
that differs. Exit status 0 when everything compared is identical, 1 otherwise.
"""
import argparse
import concurrent.futures
import functools
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
from dataclasses import dataclass
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SHARED = ROOT.parent / "shared" / "data"
EXAMPLES = ROOT / "examples"
MODEL_FILES = ROOT / "tests" / "calculation" / "structure_model_files.py"


@dataclass(frozen=True)
class Structure:
    """A compound the jobs run on: a structure of the shared data or an example compound."""
    name: str            # the folder, as the report shows it
    code: str
    start: object = None  # the vozo start: the elements kept of the published model, or a percentage
    symbol: str = ""     # an example's space-group symbol, the crystal-data job's console answer

    @property
    def example(self):
        return bool(self.symbol)

    @property
    def source(self):
        return EXAMPLES / self.name if self.example else SHARED / self.name


STRUCTURES = [
    Structure("gaal-p21c", "GAAL", ("GA", "AL", "F")),
    Structure("ntd51a-p21c", "NTD51A", ("SI",)),
    Structure("p31c", "P31C", ("CL", "P")),
    Structure("i-43d", "I43D", ("NI", "CL", "P")),
    Structure("cod2240189-r-3c", "COD224", ("FE", "CL")),
    Structure("ntd106c-p-1", "NTD106", 15),
    Structure("ccdc1979688-p21212", "CCDC19", 15),
    Structure("pt2syn", "PT2SYN", symbol="P 21/C"),
    Structure("br4syn", "BR4SYN", symbol="P 21/C"),
]

# A step is the command words after the compound code, the console answers (a name here for an
# answer that depends on the structure) and the files compared after the step.
FCALC_ANSWERS = b"Y\nY\nN\n"
ROAD_FILES = ["lis1", "lis2", "atoms", "attem", "atold", "atpatx", "{code}.res"]
CRYSDA_STEP = (["CRYSDA"], "symbol", [])


def atomic_number(element):
    import gemmi  # /usr/bin/python3 (the shebang) has it
    return gemmi.Element(element).atomic_number


def element(name):
    m = re.match(r"[A-Za-z]+", name)
    letters = m.group(0).upper() if m else ""
    return letters[:2] if len(letters) > 1 and name[1].isalpha() else letters[:1]


def atom_lines(path):
    return [l for l in path.read_text().split("\n") if l.startswith("ATOM ")]


@functools.lru_cache(maxsize=None)
def heavy_elements(s):
    """The elements of the compound heavier than O, from its published or calculated model."""
    if s.example:
        names = [l.split()[1] for l in atom_lines(s.source / "atlit")]
    else:
        with tempfile.TemporaryDirectory() as t:
            run(["/usr/bin/python3", str(MODEL_FILES), str(s.source), t, s.code])
            names = [l.split()[1] for l in atom_lines(Path(t) / "atoms")]
    found = {element(n) for n in names}
    return sorted((e for e in found if atomic_number(e) > 8), key=atomic_number, reverse=True)


def model_files(s, d):
    """The compound's input as a user has it: for a shared structure the crystal input, the
    reflections and the published model as atoms (structure_model_files.py); for an example its
    .ins, .hkl and atlit."""
    if s.example:
        for name in (s.code.lower() + ".ins", s.code.lower() + ".hkl", "atlit"):
            shutil.copyfile(s.source / name, d / name)
    else:
        run(["/usr/bin/python3", str(MODEL_FILES), str(s.source), str(d), s.code])


def keep_atoms(atoms, keep):
    """Cuts the atom file down to the atoms ATOM lines whose index keep(index, line) accepts."""
    lines = atoms.read_text().split("\n")
    index = [i for i, l in enumerate(lines) if l.startswith("ATOM ")]
    chosen = {i for n, i in enumerate(index) if keep(n, lines[i])}
    atoms.write_text("\n".join(l for i, l in enumerate(lines) if not l.startswith("ATOM ") or i in chosen))


def partial_model(atoms, start):
    if isinstance(start, int):
        order = list(range(len(atom_lines(atoms))))
        random.Random(1).shuffle(order)
        kept = set(order[:max(1, round(start * len(order) / 100))])
        keep_atoms(atoms, lambda n, line: n in kept)
    else:
        keep_atoms(atoms, lambda n, line: element(line.split()[1]) in start)


def prepare_vozo(s, d, answers):
    model_files(s, d)
    # the published model as the reference set, before the atoms file is cut down
    lines = (d / "atoms").read_text().split("\n")
    lines[0] = "ATLIT %s published model" % s.code
    (d / "atlit").write_text("\n".join(lines))
    partial_model(d / "atoms", s.start)


def prepare_shelx(s, d, answers):
    model_files(s, d)
    # The crystal data and the atoms come from the SHELX file; the symbol it lacks is the
    # published CIF's, as the crystal input of the other jobs has it.
    spgr = [l for l in (d / "crysin").read_text().split("\n") if l.startswith("SPGR")]
    answers["symbol"] = spgr[0][4:].strip().encode() + b"\n"
    (d / "crysin").unlink()
    (d / "atoms").unlink()
    shutil.copyfile(shelx_file(s), d / (s.code.lower() + ".ins"))


def prepare_holva(s, d, answers):
    """The data alone: no atom file."""
    model_files(s, d)
    if (d / "atoms").exists():
        (d / "atoms").unlink()


def prepare_gelmor(s, d, answers):
    """The sites of the heaviest element as the atom file (for an example, cut from atlit)."""
    model_files(s, d)
    heaviest = heavy_elements(s)[0]
    if s.example:
        lines = (d / "atlit").read_text().split("\n")
        lines[0] = "ATOMS %s heaviest atoms of the model" % s.code
        (d / "atoms").write_text("\n".join(lines))
    keep_atoms(d / "atoms", lambda n, line: element(line.split()[1]) == heaviest)


@dataclass(frozen=True)
class JobKind:
    steps: list        # (words, answers, files compared after the step)
    applies: object    # Structure -> bool
    prepare: object    # (Structure, folder, answers) -> None: writes the input folder


def shared(s):
    return not s.example


def with_heavy_element(s):
    return bool(heavy_elements(s))


JOB_KINDS = {
    "crysda": JobKind([(["CRYSDA"], b"", ["lis1", "lis2", "crysda"])], shared, lambda s, d, a: model_files(s, d)),
    "fcalc": JobKind([(["CRYSDA"], b"", []), (["FCALC"], FCALC_ANSWERS, ["lis1", "lis2", "atoms"])], shared,
                     lambda s, d, a: model_files(s, d)),
    "vozo": JobKind([(["CRYSDA"], b"", []),
                     (["VOZO"], b"", ["lis1", "lis2", "lis6", "atoms", "attem", "{code}.res", "{code}.spf", "schakl"])],
                    shared, prepare_vozo),
    "shelx": JobKind([(["CRYSDA"], "symbol", ["crysin", "crysda", "lis1", "lis2"]),
                      (["ZEBO"], b"X2AT\nQ\n", ["atoms", "lis1", "lis2"]),
                      (["FCALC"], FCALC_ANSWERS, ["atoms", "lis1", "lis2"]),
                      (["AT2X"], b"", ["{code}.res", "{code}.spf", "schakl", "mercur", "lis1", "lis2"])],
                     lambda s: shared(s) and shelx_file(s) is not None, prepare_shelx),
    "holva": JobKind([CRYSDA_STEP, (["HOLVA", "5"], b"Y\n", ROAD_FILES)], with_heavy_element, prepare_holva),
    "gelmor": JobKind([CRYSDA_STEP, (["GELMOR"], b"", ROAD_FILES)], with_heavy_element, prepare_gelmor),
}


def step_name(words, answers):
    """The name of a step in the report: its program, or the ZEBO option its answers choose."""
    if words == ["ZEBO"] and isinstance(answers, bytes) and answers:
        return answers.split(b"\n")[0].decode().lower()
    return words[0].lower()


def shelx_file(s):
    """The SHELX result file that a structure ships, or None."""
    found = sorted(s.source.glob("*.res"))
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


def inputs(s, kinds, where):
    """The input folder of each job of a structure, written once and copied for every build. Gives
    {job: (folder, the console answers named in its steps)}."""
    made = {}
    for job in kinds:
        if not JOB_KINDS[job].applies(s):
            continue
        d = where / job
        d.mkdir(parents=True)
        answers = {"symbol": s.symbol.encode() + b"\n" if s.example else b""}
        JOB_KINDS[job].prepare(s, d, answers)
        made[job] = (d, answers)
    return made


def run_job(binary, job, code, d, answers):
    """Runs the steps of a job in d, keeping the compared files of every step but the last in
    d.kept/<step> (the next run moves the listings away). Gives the exit statuses of the steps
    run, as text."""
    tormex = str(binary / "tormex")
    steps = JOB_KINDS[job].steps
    status = []
    for n, (words, stdin, files) in enumerate(steps, 1):
        r = run([tormex, code] + words, cwd=d, stdin=answers.get(stdin, stdin), check=False)
        step = step_name(words, stdin)
        status.append("%s %d" % (step, r.returncode))
        if n < len(steps):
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
    steps = JOB_KINDS[job].steps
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


def run_one(args):
    """One job of one structure with one build."""
    binary, job, s, (source, answers), d = args
    shutil.copytree(source, d)
    return run_job(binary, job, s.code, d, answers)


def compare_structure(s, kinds, bins, base, pool):
    """Writes the inputs of the jobs of s and runs each job with both builds on the pool; gives a
    function that waits for the runs and compares their files."""
    where = base / s.name
    made = inputs(s, kinds, where / "input")
    runs = {(job, side): pool.submit(run_one, (binary, job, s, made[job], where / side / job))
            for job in made for side, binary in bins.items()}

    def rows():
        out = []
        for job in made:
            status = {side: runs[(job, side)].result() for side in bins}
            same = status["before"] == status["after"]
            for shown, path in compared_files(job, s.code):
                pa, pb = where / "before" / path, where / "after" / path
                if not pa.exists() and not pb.exists():
                    out.append((s.name, job, shown, True, "(made by neither)"))
                    continue
                if not pa.exists() or not pb.exists():
                    out.append((s.name, job, shown, False, "made by one build only"))
                    continue
                a, b = masked(pa.read_bytes()), masked(pb.read_bytes())
                empty = "" if a else "(empty) "
                out.append((s.name, job, shown, a == b, empty + ("" if a == b else first_difference(a, b))))
            detail = status["before"] if same else "%s against %s" % (status["before"], status["after"])
            out.append((s.name, job, "exit status", same, detail))
        return out

    return rows


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("before")
    p.add_argument("after", nargs="?", default="WORK")
    p.add_argument("--keep", help="keep the run folders here")
    p.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    p.add_argument("--only", help="structures (folders or example names) to run, comma-separated")
    p.add_argument("--kinds", help="job kinds to run, comma-separated (default: all of %s)" % ", ".join(JOB_KINDS))
    a = p.parse_args()
    if not SHARED.is_dir():
        sys.exit("the shared data are not at %s" % SHARED)
    kinds = a.kinds.split(",") if a.kinds else list(JOB_KINDS)
    unknown = [k for k in kinds if k not in JOB_KINDS]
    if unknown:
        sys.exit("no job kind %s (there are %s)" % (", ".join(unknown), ", ".join(JOB_KINDS)))
    bins = {"before": build(a.before, a.jobs), "after": build(a.after, a.jobs)}
    if a.before != "WORK" and a.after != "WORK" and bins["before"] == bins["after"]:
        print("note: %s and %s are the same commit" % (a.before, a.after))
    chosen = [s for s in STRUCTURES if not a.only or s.name in a.only.split(",")]
    base = Path(a.keep) if a.keep else Path(tempfile.mkdtemp(prefix="tormex-compare."))
    if a.keep:
        if base.exists():
            shutil.rmtree(base)
        base.mkdir(parents=True)
    with concurrent.futures.ThreadPoolExecutor(max_workers=a.jobs) as pool:
        waiting = [compare_structure(s, kinds, bins, base, pool) for s in chosen]
        results = [rows() for rows in waiting]
    differ = 0
    jobs = sum(1 for rows in results for r in rows if r[2] == "exit status")
    print("%-20s %-7s %-14s %s" % ("structure", "job", "file", "result"))
    for rows in results:
        for folder, job, name, same, detail in rows:
            differ += 0 if same else 1
            print("%-20s %-7s %-14s %s %s" % (folder, job, name, "identical" if same else "DIFFERS", detail))
    print("%d jobs run with each build, %d compared, %d differ (%s against %s)"
          % (jobs, sum(len(r) for r in results), differ, a.before, a.after))
    if not a.keep:
        shutil.rmtree(base, ignore_errors=True)
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
