#!/usr/bin/python3
"""Runs the same jobs with two builds of TORMEX and compares the files they leave, byte for byte.

    scripts/compare_runs.py BEFORE [AFTER] [--keep DIR] [--jobs N] [--only NAME,...]

BEFORE and AFTER are git revisions (AFTER defaults to the work tree as it stands, "WORK"). Each is
built as a Release program in build-compare/<commit> (from `git archive`; the work tree in
build-compare/work), then, for every structure of the shared data (../shared/data, not the held-out
ones), three jobs run from the real entry in a fresh folder per build, from the same input files
(written once by tests/calculation/structure_model_files.py from the published model):

  crysda   tormex CODE CRYSDA, no console input          compared: lis1, lis2, crysda
  fcalc    the published model through FCALC              compared: lis1, lis2, atoms
  vozo     Fourier recycling from a partial model        compared: lis1, lis2, atoms, attem, code.res
           (the atoms heavier than O, or for the light-atom structures a seeded 15 % of the atoms)

A change of form (names, types, where code lives) must leave every compared file identical; the
listings carry no clock time or date other than the program's version line, so no line is
masked. The report gives one line per structure, job and file, and the first differing line of
each file that differs. Exit status 0 when everything compared is identical, 1 otherwise.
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

JOBS = {
    "crysda": ["lis1", "lis2", "crysda"],
    "fcalc": ["lis1", "lis2", "atoms"],
    "vozo": ["lis1", "lis2", "atoms", "attem", "{code}.res"],
}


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
    """The input files of each job, written once and copied for every build."""
    made = {}
    for job in JOBS:
        d = where / job
        d.mkdir(parents=True)
        run(["/usr/bin/python3", str(MODEL_FILES), str(SHARED / folder), str(d), code])
        if job == "vozo":
            partial_model(d / "atoms", start)
        made[job] = d
    return made


def run_job(binary, job, code, d):
    tormex = str(binary / "tormex")
    crysda = run([tormex, code, "CRYSDA"], cwd=d, stdin=b"", check=False)
    if job == "crysda":
        return crysda.returncode
    if crysda.returncode != 0:
        return crysda.returncode
    if job == "fcalc":
        return run([tormex, code, "FCALC"], cwd=d, stdin=b"Y\nY\nN\n", check=False).returncode
    return run([tormex, code, "VOZO"], cwd=d, stdin=b"", check=False).returncode


def first_difference(a, b):
    la, lb = a.split(b"\n"), b.split(b"\n")
    for n, (x, y) in enumerate(zip(la, lb), 1):
        if x != y:
            return "line %d: %r | %r" % (n, x.decode(errors="replace")[:70], y.decode(errors="replace")[:70])
    return "line %d: one file ends (%d against %d lines)" % (min(len(la), len(lb)) + 1, len(la), len(lb))


def compare_structure(args):
    folder, code, start, bins, base = args
    where = base / folder
    made = inputs(folder, code, start, where / "input")
    rows = []
    for job, files in JOBS.items():
        status = {}
        for side, binary in bins.items():
            d = where / side / job
            shutil.copytree(made[job], d)
            status[side] = run_job(binary, job, code, d)
        for f in files + ["exit status"]:
            if f == "exit status":
                same = status["before"] == status["after"]
                rows.append((folder, job, f, same, "" if same else "%d against %d" % (status["before"], status["after"])))
                continue
            name = f.format(code=code.lower())
            pa, pb = where / "before" / job / name, where / "after" / job / name
            if not pa.exists() and not pb.exists():
                rows.append((folder, job, name, True, "(made by neither)"))
                continue
            if not pa.exists() or not pb.exists():
                rows.append((folder, job, name, False, "made by one build only"))
                continue
            a, b = pa.read_bytes(), pb.read_bytes()
            rows.append((folder, job, name, a == b, "" if a == b else first_difference(a, b)))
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
    print("%-20s %-7s %-12s %s" % ("structure", "job", "file", "result"))
    for rows in results:
        for folder, job, name, same, detail in rows:
            differ += 0 if same else 1
            print("%-20s %-7s %-12s %s %s" % (folder, job, name, "identical" if same else "DIFFERS", detail))
    print("%d compared, %d differ (%s against %s)" % (sum(len(r) for r in results), differ, a.before, a.after))
    if not a.keep:
        shutil.rmtree(base, ignore_errors=True)
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
