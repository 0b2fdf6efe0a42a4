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

Every run of a program moves the listings of the run before to lis1x and lis2x, so the files of a
step that another step follows are kept after it and shown as "step/file" (x2at/lis1); the files
of a job's last step are shown by their names. The exit statuses of a job's steps are compared as
one row; a job stops at its first step that ends with a status other than 0.

A change of form (names, types, where code lives) must leave every compared file identical; the
listings carry no clock time or date other than the program's version line, so no line is
masked. A file made by one build only is a difference; one made by neither is reported as such.
The report gives one line per structure, job and file, and the first differing line of each file
that differs. Exit status 0 when everything compared is identical, 1 otherwise.
"""
import argparse
import concurrent.futures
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

# A job is its steps: the command words after the compound code, the console answers (a name
# here for an answer that depends on the structure) and the files compared after the step.
FCALC_ANSWERS = b"Y\nY\nN\n"
JOBS = {
    "crysda": [(["CRYSDA"], b"", ["lis1", "lis2", "crysda"])],
    "fcalc": [(["CRYSDA"], b"", []), (["FCALC"], FCALC_ANSWERS, ["lis1", "lis2", "atoms"])],
    "vozo": [(["CRYSDA"], b"", []),
             (["VOZO"], b"", ["lis1", "lis2", "lis6", "atoms", "attem", "{code}.res", "{code}.spf", "schakl"])],
    "shelx": [(["CRYSDA"], "symbol", ["crysin", "crysda", "lis1", "lis2"]),
              (["ZEBO"], b"X2AT\nQ\n", ["atoms", "lis1", "lis2"]),
              (["FCALC"], FCALC_ANSWERS, ["atoms", "lis1", "lis2"]),
              (["AT2X"], b"", ["{code}.res", "{code}.spf", "schakl", "mercur", "lis1", "lis2"])],
}


def step_name(words, answers):
    """The name of a step in the report: its program, or the ZEBO option its answers choose."""
    if words == ["ZEBO"] and isinstance(answers, bytes) and answers:
        return answers.split(b"\n")[0].decode().lower()
    return words[-1].lower()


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
    run(["cmake", "-S", str(source), "-B", str(out / "build"), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
         "-DTORMEX_TESTS=OFF"])
    run(["ninja", "-C", str(out / "build"), "-j", str(jobs)])
    return out / "build" / "bin"


def element(name):
    m = re.match(r"[A-Za-z]+", name)
    letters = m.group(0).upper() if m else ""
    return letters[:2] if len(letters) > 1 and name[1].isalpha() else letters[:1]


def partial_model(atoms, start):
    lines = atoms.read_text().split("\n")
    index = [i for i, l in enumerate(lines) if l.startswith("ATOM ")]
    if isinstance(start, int):
        order = index[:]
        random.Random(1).shuffle(order)
        keep = set(order[:max(1, round(start * len(index) / 100))])
    else:
        keep = {i for i in index if element(lines[i].split()[1]) in start}
    atoms.write_text("\n".join(l for i, l in enumerate(lines) if not l.startswith("ATOM ") or i in keep))


def inputs(folder, code, start, where):
    """The input files of each job of a structure, written once and copied for every build. Gives
    {job: folder} and the console answers named in the steps."""
    made = {}
    answers = {}
    res = shelx_file(folder)
    for job in JOBS:
        if job == "shelx" and res is None:
            continue
        d = where / job
        d.mkdir(parents=True)
        run(["/usr/bin/python3", str(MODEL_FILES), str(SHARED / folder), str(d), code])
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
            shutil.copyfile(res, d / (code.lower() + ".ins"))
        made[job] = d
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


def first_difference(a, b):
    la, lb = a.split(b"\n"), b.split(b"\n")
    for n, (x, y) in enumerate(zip(la, lb), 1):
        if x != y:
            return "line %d: %r | %r" % (n, x.decode(errors="replace")[:70], y.decode(errors="replace")[:70])
    return "line %d: one file ends (%d against %d lines)" % (min(len(la), len(lb)) + 1, len(la), len(lb))


def compare_structure(args):
    folder, code, start, bins, base = args
    where = base / folder
    made, answers = inputs(folder, code, start, where / "input")
    rows = []
    for job in made:
        status = {}
        for side, binary in bins.items():
            d = where / side / job
            shutil.copytree(made[job], d)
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
            a, b = pa.read_bytes(), pb.read_bytes()
            empty = "" if a else "(empty) "
            rows.append((folder, job, shown, a == b, empty + ("" if a == b else first_difference(a, b))))
        detail = status["before"] if same else "%s against %s" % (status["before"], status["after"])
        rows.append((folder, job, "exit status", same, detail))
    return rows


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("before")
    p.add_argument("after", nargs="?", default="WORK")
    p.add_argument("--keep", help="keep the run folders here")
    p.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    p.add_argument("--only", help="structure folders to run, comma-separated")
    a = p.parse_args()
    if not SHARED.is_dir():
        sys.exit("the shared data are not at %s" % SHARED)
    bins = {"before": build(a.before, a.jobs), "after": build(a.after, a.jobs)}
    if a.before != "WORK" and a.after != "WORK" and bins["before"] == bins["after"]:
        print("note: %s and %s are the same commit" % (a.before, a.after))
    chosen = [s for s in STRUCTURES if not a.only or s[0] in a.only.split(",")]
    base = Path(a.keep) if a.keep else Path(tempfile.mkdtemp(prefix="tormex-compare."))
    if a.keep:
        if base.exists():
            shutil.rmtree(base)
        base.mkdir(parents=True)
    with concurrent.futures.ThreadPoolExecutor(max_workers=a.jobs) as pool:
        results = list(pool.map(compare_structure, [(f, c, s, bins, base) for f, c, s in chosen]))
    differ = 0
    print("%-20s %-7s %-14s %s" % ("structure", "job", "file", "result"))
    for rows in results:
        for folder, job, name, same, detail in rows:
            differ += 0 if same else 1
            print("%-20s %-7s %-14s %s %s" % (folder, job, name, "identical" if same else "DIFFERS", detail))
    print("%d compared, %d differ (%s against %s)" % (sum(len(r) for r in results), differ, a.before, a.after))
    if not a.keep:
        shutil.rmtree(base, ignore_errors=True)
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
