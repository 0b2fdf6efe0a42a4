#!/usr/bin/python3
"""What the array index checks cost: the Release build with and without them, in the same run.

    scripts/check_cost.py [--rounds N] [--cpus LIST] [--jobs N] [--only bench|roads]
                          [--bench NAME,...] [--roads NAME,...] [--built]

Builds the work tree twice as a Release program with the benchmarks (build-checked with the index
checks, as every build has them, and build-unchecked with TORMEX_INDEX_CHECKS OFF; --built takes
the two folders as an earlier call left them, to time them again), then runs,
pinned to the same cores (taskset -c CPUS, default 6,7) and in rounds in which the two builds take
turns (the one that goes first alternating):

  benchmarks  every bench/ program whole; the CPU time of each of its Google Benchmark
              benchmarks, the least of --repetitions repetitions (ours and the peers'; a peer,
              gemmi, FFTW, snprintf or cctbx, indexes no array of ours and is a control of the
              method);
  roads       two whole roads as road_cost.py sets them up: tormex CODE HOLVA 5 (answer Y) on
              a shared structure from its calculated data (--roads, default p31c), and the
              fragment road tormex CODE ORIENT 5 of a fragment case (default
              ntd106c_p_1_published); the CPU time of the measured command (user + system,
              from wait4), and whether the two builds leave the same files.

For each figure the ratio checked / unchecked of every round, and their median, are printed as a
markdown table. The ratio of one round compares two runs that met the same load of the machine;
CPU time, not the wall clock, since a machine shared with other work stretches the wall clock of
a run by whatever else it runs.
"""
import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import compare_runs  # noqa: E402  (the shared structures and the fragment cases)
import road_cost  # noqa: E402  (the set-up of a road, the timed command, the comparison of files)

ROOT = Path(__file__).resolve().parent.parent
SIDES = ("unchecked", "checked")


def build(side, jobs):
    out = ROOT / ("build-" + side)  # beside build/, so that ccache finds what that build compiled
    launcher = ["-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"] if shutil.which("ccache") else []
    compare_runs.run(["cmake", "-S", str(ROOT), "-B", str(out), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                      "-DTORMEX_TESTS=OFF", "-DTORMEX_BENCH=ON",
                      "-DTORMEX_INDEX_CHECKS=" + ("ON" if side == "checked" else "OFF")] + launcher)
    compare_runs.run(["ninja", "-C", str(out), "-j", str(jobs)])
    return out


def pinned(cpus, cmd):
    return ["taskset", "-c", cpus] + cmd


UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def bench_figures(exe, cpus, work, repetitions):
    """Runs one benchmark program; {benchmark: CPU seconds of an iteration, the least of the
    repetitions}."""
    out = work / (exe.name + ".json")
    r = subprocess.run(pinned(cpus, [str(exe), "--benchmark_out=" + str(out), "--benchmark_out_format=json",
                                     "--benchmark_repetitions=%d" % repetitions]),
                       cwd=work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if r.returncode != 0:
        sys.exit("%s failed (%d):\n%s" % (exe, r.returncode, r.stdout.decode(errors="replace")[-3000:]))
    figures = {}
    if out.is_file():
        for b in json.loads(out.read_text()).get("benchmarks", []):
            if b.get("run_type", "iteration") != "iteration":
                continue
            name = re.sub(r"/repeats:\d+", "", b.get("run_name", b["name"]))
            seconds = b["cpu_time"] * UNITS[b.get("time_unit", "ns")]
            figures[name] = min(seconds, figures.get(name, seconds))
        out.unlink()
    return figures


def road_figures(road, builds, cpus, base, rounds):
    """One road with both builds in alternating rounds: {side: [CPU s]}, and the files that differ."""
    kind, case, code, words, stdin = road
    name = case if kind == "holva" else case[0]
    where = base / kind / name
    ready = {}
    for side in SIDES:
        d = where / (side + ".ready")
        road_cost.set_up(road, d)
        status, _ = road_cost.timed([str(builds[side] / "bin" / "tormex"), code, "CRYSDA"], d, b"")
        if status != 0:
            sys.exit("CRYSDA failed (%d) for %s with the %s build" % (status, name, side))
        ready[side] = d
    cpu = {side: [] for side in SIDES}
    for n in range(rounds):
        order = SIDES if n % 2 == 0 else tuple(reversed(SIDES))
        for side in order:
            d = where / ("%s.%d" % (side, n))
            shutil.copytree(ready[side], d)
            status, seconds = road_cost.timed(pinned(cpus, [str(builds[side] / "bin" / "tormex"), code] + words), d, stdin)
            cpu[side].append(seconds)
    differ = road_cost.differing(where / "unchecked.0", where / "checked.0")
    return name + ": tormex " + code + " " + " ".join(words), cpu, differ


def ratio_row(name, per_side):
    ratios = [c / u for u, c in zip(per_side["unchecked"], per_side["checked"]) if u > 0]
    if not ratios:
        return None
    shown = lambda s: "%.3g" % s if s >= 0.1 else "%.3g ms" % (s * 1e3) if s >= 1e-4 else "%.3g us" % (s * 1e6)
    return "| %s | %s | %s | %.3f | %s |" % (
        name, shown(statistics.median(per_side["unchecked"])), shown(statistics.median(per_side["checked"])),
        statistics.median(ratios), ", ".join("%.3f" % r for r in ratios))


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--rounds", type=int, default=3)
    p.add_argument("--repetitions", type=int, default=3, help="of each benchmark in a round")
    p.add_argument("--cpus", default="6,7")
    p.add_argument("--jobs", type=int, default=2, help="ninja -j of the two builds")
    p.add_argument("--only", choices=["bench", "roads"])
    p.add_argument("--bench", help="benchmark programs (bench_NAME), comma-separated; default all")
    p.add_argument("--roads", default="p31c,ntd106c_p_1_published",
                   help="structure folders (heavy-atom road) and fragment cases, comma-separated")
    p.add_argument("--built", action="store_true", help="time build-checked and build-unchecked as they are")
    a = p.parse_args()
    if a.built:
        builds = {side: ROOT / ("build-" + side) for side in SIDES}
        missing = [str(b) for b in builds.values() if not (b / "bin" / "tormex").is_file()]
        if missing:
            sys.exit("not built: " + ", ".join(missing))
    else:
        builds = {side: build(side, a.jobs) for side in SIDES}
    started = time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime())
    print("Index checks, Release build with / without them; %s; pinned to cores %s; %d alternating rounds;"
          " CPU time (benchmarks: of one iteration, the least of %d repetitions)\n" % (started, a.cpus, a.rounds, a.repetitions))
    print("| figure | without checks | with checks | ratio (median) | ratio of each round |")
    print("|---|---|---|---|---|")
    base = Path(tempfile.mkdtemp(prefix="tormex-check-cost."))
    try:
        if a.only != "roads":
            wanted = set(a.bench.split(",")) if a.bench else None
            programs = sorted(e.name for e in builds["checked"].iterdir() if e.name.startswith("bench_"))
            for prog in programs:
                if wanted and prog not in wanted and prog[len("bench_"):] not in wanted:
                    continue
                per = {}
                for n in range(a.rounds):
                    order = SIDES if n % 2 == 0 else tuple(reversed(SIDES))
                    for side in order:
                        work = base / "bench" / side
                        work.mkdir(parents=True, exist_ok=True)
                        for fig, seconds in bench_figures(builds[side] / prog, a.cpus, work, a.repetitions).items():
                            per.setdefault(fig, {s: [] for s in SIDES})[side].append(seconds)
                for fig, sides in per.items():
                    row = ratio_row(prog[len("bench_"):] + " " + fig, sides)
                    if row:
                        print(row, flush=True)
        if a.only != "bench":
            names = a.roads.split(",")
            roads = road_cost.heavy_atom_roads(names) + road_cost.fragment_roads(names)
            for road in roads:
                name, cpu, differ = road_figures(road, builds, a.cpus, base, a.rounds)
                files = "the same files" if not differ else "FILES DIFFER: " + ", ".join(differ)
                print(ratio_row("%s (CPU time; %s)" % (name, files), cpu), flush=True)
    finally:
        shutil.rmtree(base, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
