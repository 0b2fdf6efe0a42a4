#!/usr/bin/python3
"""Times a whole Fourier recycling with two builds of TORMEX, in alternating rounds, and gives the
peak memory of each.

    scripts/time_recycling.py BEFORE [AFTER] [--rounds N] [--only NAME,...]

The builds and the job are those of compare_runs.py: for each structure of the shared data the
"vozo" job (crystal data, then VOZO from a partial model with the published model as the
reference set). The crystal-data step runs once per build; each round then runs VOZO in a fresh
copy of that folder with one build and then the other (the build that goes first alternates), one
process at a time, under /usr/bin/time. The table gives per build the median wall time of the
rounds and the largest maximum resident set size, and the ratio after/before of the medians.
Run it on a quiet machine, or pinned to cores of its own (taskset), for figures worth comparing.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import compare_runs as cr  # noqa: E402


def timed(binary, code, d):
    """Runs VOZO in d under /usr/bin/time; gives (wall seconds, max RSS in kB, exit status)."""
    out = d / "time.txt"
    r = subprocess.run(["/usr/bin/time", "-f", "%e %M", "-o", str(out), str(binary / "tormex"), code, "VOZO"],
                       cwd=d, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wall, rss = out.read_text().split()[-2:]
    return float(wall), int(rss), r.returncode


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("before")
    p.add_argument("after", nargs="?", default="WORK")
    p.add_argument("--rounds", type=int, default=5)
    p.add_argument("--only", default="gaal-p21c,i-43d", help="structure folders, comma-separated")
    p.add_argument("--jobs", type=int, default=os.cpu_count() or 2, help="build jobs")
    a = p.parse_args()
    bins = {"before": cr.build(a.before, a.jobs), "after": cr.build(a.after, a.jobs)}
    base = Path(tempfile.mkdtemp(prefix="tormex-time."))
    rows = []
    try:
        for folder, code, start in [s for s in cr.STRUCTURES if s[0] in a.only.split(",")]:
            made, answers = cr.inputs(folder, code, start, base / folder / "input")
            ready = {}
            for side, binary in bins.items():
                d = base / folder / side / "ready"
                shutil.copytree(made["vozo"], d)
                r = cr.run([str(binary / "tormex"), code, "CRYSDA"], cwd=d, stdin=b"", check=False)
                if r.returncode != 0:
                    sys.exit("%s: CRYSDA of the %s build ended with status %d" % (folder, side, r.returncode))
                ready[side] = d
            walls = {"before": [], "after": []}
            rss = {"before": 0, "after": 0}
            for n in range(a.rounds):
                order = ["before", "after"] if n % 2 == 0 else ["after", "before"]
                for side in order:
                    d = base / folder / side / ("round%d" % n)
                    shutil.copytree(ready[side], d)
                    wall, kb, status = timed(bins[side], code, d)
                    if status != 0:
                        sys.exit("%s: VOZO of the %s build ended with status %d" % (folder, side, status))
                    walls[side].append(wall)
                    rss[side] = max(rss[side], kb)
                    shutil.rmtree(d)
            mb, ma = statistics.median(walls["before"]), statistics.median(walls["after"])
            rows.append((folder, mb, ma, ma / mb, rss["before"], rss["after"]))
    finally:
        shutil.rmtree(base, ignore_errors=True)
    print("%-20s %12s %12s %7s %14s %14s" % ("structure", "before s", "after s", "ratio", "before max kB",
                                             "after max kB"))
    for folder, mb, ma, ratio, rb, ra in rows:
        print("%-20s %12.2f %12.2f %7.3f %14d %14d" % (folder, mb, ma, ratio, rb, ra))
    print("%d rounds each, medians of the wall time (%s against %s)" % (a.rounds, a.before, a.after))
    return 0


if __name__ == "__main__":
    sys.exit(main())
