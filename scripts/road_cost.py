#!/usr/bin/python3
"""The cost of the solving roads outside their arithmetic: CPU time and system calls of two builds.

    scripts/road_cost.py BEFORE [AFTER] [--jobs N] [--only NAME,...] [--repeat N] [--keep DIR]

BEFORE and AFTER are git revisions (AFTER defaults to the work tree, "WORK"), each built as a
Release program the way scripts/compare_runs.py builds it (its build function, in
build-compare/<commit>). In the same run, for each road and each build:

  heavy-atom road, every structure of the shared data (not the held-out ones): the crystal input
      and the reflection file written from the published model by
      tests/calculation/structure_model_files.py (the atoms file taken away), tormex CODE CRYSDA,
      then the measured command tormex CODE HOLVA 5 with the Patterson dialog's answer Y.
  road from the data alone, every structure of the shared data, set up as the heavy-atom road:
      tormex CODE CRYSDA, then the measured command tormex CODE FLIP.
  fragment road, the fragment cases of compare_runs.py (their search model in atmod, written by
      tests/orientation/fragment_models.py), tormex CODE CRYSDA, then the measured command
      tormex CODE ORIENT n (n = 5, or the case's own number of sets).

The measured command runs --repeat times (default 3) from a fresh copy of the folder the set-up
left: its CPU time (user + system, of the process and its children, from wait4) is the least of
the repeats, the runs of the two builds taking turns so that both meet the same load of the
machine. Then it runs once more under `strace -c -f` for the count of system calls: all of them,
the failing ones, and those that look up file names (stat, lstat, fstatat, statx, readlink,
readlinkat, getcwd, access). When strace is not installed the count is left out (a dash) and a
note says so. The files the two builds leave are compared byte for byte (column "same files":
yes, or the files that differ), but for the clock times that differ from run to run of the same
build, as compare_runs.py masks them: the seconds of each pass of the Patterson set search in lis2
(" Pass of  4 atoms: 114 sets kept, 18 new in the table,  0.04 s") and of each start of FLIP in
lis1.

--only     structure folders or fragment case names, or "holva" / "flip" / "orient" for a whole road.
--jobs     builds with ninja -j N, and N roads at a time (default 2).
--keep     keep the run folders under DIR (default: a temporary folder, removed at the end).

Prints a markdown table: one row per road and build, the change of the time and the calls in the
AFTER rows, and the totals of each road kind at the end.
"""
import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import compare_runs  # noqa: E402  (the builds, the structures and the fragment cases)

STRACE = shutil.which("strace")
# the system calls that look up a name in the file system
NAME_CALLS = {"stat", "lstat", "newfstatat", "fstatat64", "statx", "readlink", "readlinkat", "getcwd", "access",
              "faccessat", "faccessat2"}


def heavy_atom_roads(only):
    roads = []
    for folder, code, _ in compare_runs.STRUCTURES:
        if only and folder not in only and "holva" not in only:
            continue
        roads.append(("holva", folder, code, ["HOLVA", "5"], b"Y\n"))
    return roads


def data_alone_roads(only):
    roads = []
    for folder, code, _ in compare_runs.STRUCTURES:
        if only and folder not in only and "flip" not in only:
            continue
        roads.append(("flip", folder, code, ["FLIP"], b""))
    return roads


def fragment_roads(only):
    roads = []
    for case in compare_runs.FRAGMENT_CASES:
        name, folder, code, core, model, sets = case
        if only and name not in only and "orient" not in only:
            continue
        roads.append(("orient", case, code, ["ORIENT", str(sets)], b""))
    return roads


def set_up(road, where):
    """The folder a road's measured command starts from, with CRYSDA run by the given build."""
    kind, case, code, _, _ = road
    if kind in ("holva", "flip"):
        where.mkdir(parents=True)
        compare_runs.run(["/usr/bin/python3", str(compare_runs.MODEL_FILES), str(compare_runs.SHARED / case),
                          str(where), code])
        (where / "atoms").unlink()
    else:
        # the search model beside the structure's files, those made once beside the road folders
        compare_runs.fragment_inputs(case)(where.parent, where)


def timed(cmd, cwd, stdin):
    """Runs a command; gives (exit status, user + system seconds of it and its children)."""
    with open(os.devnull, "wb") as null:
        p = subprocess.Popen(cmd, cwd=cwd, stdin=subprocess.PIPE, stdout=null, stderr=null)
        p.stdin.write(stdin)
        p.stdin.close()
        _, status, usage = os.wait4(p.pid, 0)
        p.returncode = os.waitstatus_to_exitcode(status)
    return p.returncode, usage.ru_utime + usage.ru_stime


def syscall_counts(cmd, cwd, stdin):
    """strace -c -f of a command: (all calls, failing calls, name look-ups), or None."""
    if STRACE is None:
        return None
    out = Path(cwd) / ".strace-count"
    with open(os.devnull, "wb") as null:
        subprocess.run([STRACE, "-c", "-f", "-o", str(out)] + cmd, cwd=cwd, input=stdin, stdout=null, stderr=null)
    total = errors = names = 0
    for line in out.read_text().splitlines():
        w = line.split()
        # % time, seconds, usecs/call, calls, [errors,] syscall
        if len(w) < 5 or not re.match(r"^[\d.]+$", w[0]):
            continue
        calls = int(w[3])
        failed = int(w[4]) if len(w) == 6 else 0
        if w[-1] == "total":
            total, errors = calls, failed
        elif w[-1] in NAME_CALLS:
            names += calls
    out.unlink()
    return total, errors, names


def without_clock_times(data):
    for mask in compare_runs.MASKS[1:]:
        data = mask.pattern.sub(mask.replacement, data)
    return data


def folder_files(d):
    return {str(p.relative_to(d)): without_clock_times(p.read_bytes()) for p in sorted(d.rglob("*")) if p.is_file()}


def differing(a, b):
    """The names of the files that differ between two folders, or that only one of them has."""
    fa, fb = folder_files(a), folder_files(b)
    return sorted(n for n in set(fa) | set(fb) if fa.get(n) != fb.get(n))


def measure(args):
    """One road with both builds: {side: figures} and the files they leave that differ."""
    road, bins, base, repeat = args
    kind, case, code, words, stdin = road
    name = case if kind in ("holva", "flip") else case[0]
    where = base / kind / name
    ready = {}
    for side, binary in bins.items():
        d = where / (side + ".ready")
        set_up(road, d)
        status, _ = timed([str(binary / "tormex"), code, "CRYSDA"], d, b"")
        if status != 0:
            sys.exit("CRYSDA failed (%d) for %s with the %s build" % (status, name, side))
        ready[side] = d
    cpu = {side: [] for side in bins}
    status = {}
    for n in range(repeat):
        for side, binary in bins.items():
            d = where / ("%s.%d" % (side, n))
            shutil.copytree(ready[side], d)
            status[side], seconds = timed([str(binary / "tormex"), code] + words, d, stdin)
            cpu[side].append(seconds)
    counts = {}
    for side, binary in bins.items():
        d = where / (side + ".strace")
        shutil.copytree(ready[side], d)
        counts[side] = syscall_counts([str(binary / "tormex"), code] + words, d, stdin)
    differ = differing(where / "before.0", where / "after.0")
    figures = {side: (status[side], min(cpu[side]), counts[side]) for side in bins}
    return kind, name, words, figures, differ


def change(a, b):
    return "%+.1f %%" % (100.0 * (b - a) / a) if a else "-"


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("before")
    p.add_argument("after", nargs="?", default="WORK")
    p.add_argument("--jobs", type=int, default=2)
    p.add_argument("--only", help="structure folders, fragment cases, holva, flip or orient, comma-separated")
    p.add_argument("--repeat", type=int, default=3)
    p.add_argument("--keep", help="keep the run folders here")
    a = p.parse_args()
    if not compare_runs.SHARED.is_dir():
        sys.exit("the shared data are not at %s" % compare_runs.SHARED)
    if a.repeat < 1:
        sys.exit("--repeat must be 1 or more")
    bins = {"before": compare_runs.build(a.before, a.jobs), "after": compare_runs.build(a.after, a.jobs)}
    only = a.only.split(",") if a.only else []
    roads = heavy_atom_roads(only) + data_alone_roads(only) + fragment_roads(only)
    if not roads:
        sys.exit("--only chooses no road")
    base = Path(a.keep) if a.keep else Path(tempfile.mkdtemp(prefix="tormex-road-cost."))
    if a.keep:
        if base.exists():
            shutil.rmtree(base)
        base.mkdir(parents=True)
    started = time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime())
    with concurrent.futures.ThreadPoolExecutor(max_workers=a.jobs) as pool:
        results = list(pool.map(measure, [(r, bins, base, a.repeat) for r in roads]))

    print("Road cost, %s against %s, %s; CPU time the least of %d runs, %d roads at a time\n"
          % (a.before, a.after, started, a.repeat, a.jobs))
    if STRACE is None:
        print("(strace is not installed: the system calls are not counted)\n")
    print("| road | command | build | exit | CPU s | change | system calls | failing | name look-ups | change of calls | same files |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    totals = {}
    for kind, name, words, figures, differ in results:
        for side in ("before", "after"):
            status, cpu, counts = figures[side]
            t = totals.setdefault((kind, side), [0.0, 0, 0, 0])
            t[0] += cpu
            calls = ("%d" % counts[0], "%d" % counts[1], "%d" % counts[2]) if counts else ("-", "-", "-")
            if counts:
                for i in range(3):
                    t[1 + i] += counts[i]
            after = side == "after"
            b_cpu, b_counts = figures["before"][1], figures["before"][2]
            print("| %s | %s | %s | %d | %.2f | %s | %s | %s | %s | %s | %s |" % (
                name, " ".join(words), a.before if side == "before" else a.after, status, cpu,
                change(b_cpu, cpu) if after else "", calls[0], calls[1], calls[2],
                change(b_counts[0], counts[0]) if after and counts and b_counts else "",
                ("yes" if not differ else "NO: " + ", ".join(differ)) if after else ""))
    for kind in ("holva", "flip", "orient"):
        if (kind, "before") not in totals:
            continue
        b, f = totals[(kind, "before")], totals[(kind, "after")]
        print("| all %s roads | | %s / %s | | %.2f / %.2f | %s | %d / %d | %d / %d | %d / %d | %s | |" % (
            kind, a.before, a.after, b[0], f[0], change(b[0], f[0]), b[1], f[1], b[2], f[2], b[3], f[3],
            change(b[1], f[1])))
    if not a.keep:
        shutil.rmtree(base, ignore_errors=True)
    return 0 if not any(differ for *_, differ in results) else 1


if __name__ == "__main__":
    sys.exit(main())
