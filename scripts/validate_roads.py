#!/usr/bin/python3
"""Runs the solving roads of the end-to-end tests with a built program on the shared structures,
judges each result with the comparisons the tests use, and solves the same reflection files with
cctbx's charge flipping, for a table in the documentation.

    /usr/bin/python3 scripts/validate_roads.py [--tormex PATH] [--build] [--only FOLDER,...]
                                               [--keep DIR] [--jobs N] [--roads ROAD,...]

--tormex   the tormex command of a build (default build-rel/bin/tormex beside this script's
           checkout); --build first builds that Release program (cmake, ninja tormex_exe).
--only     structure folders of the shared data, comma-separated (default: all but the held-out).
--keep     keep the working folders under DIR (default: a temporary folder, removed at the end).
--roads    the roads to run: heavy, fragment, flip, solve and group, comma-separated (default the
           first four).

Every road runs from a fresh folder holding only what a user starts from, written from the
published model by tests/calculation/structure_model_files.py (the crystal input and the
reflection file; the published atoms are taken away), one process at a time:

  heavy-atom road, every structure:  tormex CODE CRYSDA, then tormex CODE HOLVA 5 with the
      Patterson dialog's answer Y. The light-atom structures end in HOLVA with its message.
  fragment road, the cases of tests/translation/fragment_road_test.cpp: the search model `atmod`
      written by tests/orientation/fragment_models.py (a published fragment turned by a seeded
      rotation, or a model of the library), then tormex CODE CRYSDA and tormex CODE ORIENT n.
  road from the data alone, every structure: tormex CODE CRYSDA, then tormex CODE FLIP, each timed
      by /usr/bin/time (CPU seconds, peak memory); and the inputs of its end-to-end test that must
      not solve (random intensities, a wrong group, data cut to 2 A, another compound's data).
  SOLVE, every structure: the SHELX instruction file a user starts from (cell, symmetry, SFAC and
      UNIT, no atoms; tests/solve/solve_inputs.py makes it from the crystal input) beside the
      reflection file, then tormex CODE SOLVE alone (standard input closed) under /usr/bin/time:
      the road it chose and why (the heavy atoms' Patterson share), each road's status, the verdict.
  SOLVE GROUP, every structure with its group replaced by the centrosymmetric group of its Laue
      class with the same lattice, and with wrong groups of that class (a subgroup, a supergroup, a
      wrong glide or screw axis), and random intensities: the instruction file as for SOLVE, then
      tormex CODE SOLVE GROUP under /usr/bin/time: the group found and the one stated, the line that
      the stated group is not kept, the CPU time of the space-group step; beside it the CPU time of
      SOLVE with the published group stated, and that of the starts of FLIP (the sum of its table's
      CPU column) in the published group.

The final model (the last set of `atoms`) is compared with the published model by
tests/interpretation/recycling_compare.py (sites of occupancy 0.5 or more found within 0.5 A,
false atoms, atoms of a wrong element, over the permitted changes of origin), its heavy sites by
tests/patterson/heavy_atom_road.py "match"; the fragment road's ranked placements (atvec) are
matched against all published non-H sites to find the true placement's rank. The road time is the
wall time of the two commands.

cctbx's charge flipping (smtbx.ab_initio.charge_flipping: the weak-reflection-improved flipping
on quasi-normalised amplitudes, a fixed random seed) solves each structure's reflection file once,
with the symmetry of the published model; its time runs from reading the file to the solver's end
(wall clock in the tables of the heavy-atom and fragment roads, the process's CPU time in that of
the road from the data alone).
Its solution's map is searched for peaks (a fifth more than the published non-H sites), and the
peaks are matched as the road's atoms are: against the heavy sites (where the heavy-atom road named
heavy types) and against all required non-H sites, in the change of origin best for the former.
"solved" means at least 95 % of the required non-H sites among its peaks.

Prints markdown: the command line, the date and the program at the top, then one table per road.
"""
import argparse
import datetime
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
TESTS = ROOT / "tests"
DATA = ROOT.parent / "shared" / "data"
PYTHON = "/usr/bin/python3"

sys.path.insert(0, str(TESTS / "patterson"))
sys.path.insert(0, str(TESTS / "interpretation"))
sys.path.insert(0, str(TESTS / "calculation"))

# The shared structures (folder, compound code) the road tests run, the held-out ones never.
STRUCTURES = [
    ("gaal-p21c", "GAAL"),
    ("ntd51a-p21c", "NTD51A"),
    ("p31c", "P31C"),
    ("i-43d", "I43D"),
    ("cod2240189-r-3c", "RM3C"),
    ("ntd106c-p-1", "NTD106"),
    ("ccdc1979688-p21212", "CCDC19"),
]

# The cases of the fragment road test: name, folder, code, search model, the published core it
# stands for, the seed of its turn (published fragment) or the library model, orientation sets asked.
FRAGMENT_CASES = [
    ("ntd106c_p_1_published", "ntd106c-p-1", "NTD106", "ring C9-C14 with C8, C15, O3, O4",
     "C9,C10,C11,C12,C13,C14", 106, None, 5),
    ("ccdc1979688_p21212_published", "ccdc1979688-p21212", "CCDC19", "naphthalene C3-C12 with its first shell",
     "C3,C4,C5,C10,C11,C12,C6,C7,C8,C9", 1979688, None, 5),
    ("ntd106c_p_1_benzen", "ntd106c-p-1", "NTD106", "library BENZEN", "C9,C10,C11,C12,C13,C14", 0, "BENZEN", 5),
    ("ccdc1979688_p21212_benzen", "ccdc1979688-p21212", "CCDC19", "library BENZEN", "C3,C4,C5,C10,C11,C12", 0,
     "BENZEN", 5),
    ("ccdc1979688_p21212_naphth", "ccdc1979688-p21212", "CCDC19", "library NAPHTH",
     "C11,C12,C3,C4,C6,C7,C8,C9,C10,C5", 0, "NAPHTH", 2),
    ("p31c_published", "p31c", "P31C", "ring C17-C22 with P2, N2, C15, C16", "C17,C18,C19,C20,C21,C22,+P2", 2601,
     None, 5),
    ("ntd51a_p21c_published", "ntd51a-p21c", "NTD51A", "ring C3-C8 with C2, C9, O2, O3", "C3,C4,C5,C6,C7,C8", 51,
     None, 5),
    ("ccdc1979688_p21212_ring", "ccdc1979688-p21212", "CCDC19", "ring C3-C5, C10-C12 with its first shell",
     "C3,C4,C5,C10,C11,C12", 1979688, None, 5),
]


def run(args, cwd, stdin=b""):
    """Runs a command in cwd with the given console input; gives (status, wall seconds, output)."""
    start = time.time()
    r = subprocess.run(args, cwd=cwd, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return r.returncode, time.time() - start, r.stdout.decode(errors="replace")


def python(script, args, cwd):
    """A comparison script of the tests; gives its output, or stops with its error."""
    status, _, out = run([PYTHON, str(script)] + [str(a) for a in args], cwd)
    if status != 0:
        sys.exit("%s %s failed:\n%s" % (script.name, " ".join(map(str, args)), out))
    return out


def lines(path):
    return path.read_text(errors="replace").splitlines() if path.exists() else []


def number_after(line, key):
    at = line.find(key)
    if at < 0:
        return None
    m = re.match(r"\s*([-+]?[0-9.]+)", line[at + len(key):])
    return float(m.group(1)) if m else None


def last_value(text_lines, key):
    value = None
    for line in text_lines:
        v = number_after(line, key)
        if v is not None:
            value = v
    return value


def heavy_types(lis1):
    """The element types the run calls heavy: the last table "Define heavy atoms:" of the listing."""
    types = []
    for i, line in enumerate(lis1):
        if line != " Define heavy atoms:":
            continue
        types = []
        for row in lis1[i + 2:]:
            words = row.split()
            if len(words) < 3 or not words[0][0].isalpha():
                break
            try:
                float(words[1]), float(words[2])
            except ValueError:
                break
            types.append(words[0].upper())
    return types


def start_folder(base, name, folder, code):
    """A fresh working folder with the crystal input and the reflection file of a structure."""
    work = base / name
    if work.exists():
        shutil.rmtree(work)
    work.mkdir(parents=True)
    python(TESTS / "calculation" / "structure_model_files.py", [DATA / folder, ".", code], work)
    (work / "atoms").unlink()
    return work


def compare(folder, work):
    """The final model beside the published one: (sites, found, atoms, false, wrong)."""
    out = python(TESTS / "interpretation" / "recycling_compare.py", [DATA / folder, "atoms"], work)
    fig = {}
    for line in out.splitlines():
        w = line.split()
        if w and w[0] in ("SITES", "ATOMS"):
            fig[w[0]] = [int(v) for v in w[1:]]
    return fig["SITES"][0], fig["SITES"][1], fig["ATOMS"][0], fig["ATOMS"][1], fig["ATOMS"][2]


def matches(folder, work, atom_file, elements):
    """heavy_atom_road.py match: per set of the file (sites, within 0.5 A, atoms on no site)."""
    out = python(TESTS / "patterson" / "heavy_atom_road.py", ["match", DATA / folder, atom_file, ",".join(elements)], work)
    return [(int(w[3]), int(w[4]), int(w[5])) for w in (l.split() for l in out.splitlines()) if w and w[0] == "MATCH"]


def final_figures(row, folder, work, lis1, heavy=None):
    """The figures every road table shows of the final model."""
    r = last_value(lis1, "Conventional R-factor =")
    row["final R"] = "%.3f" % r if r is not None else "-"
    if not (work / "atoms").exists() or not any(l.startswith("ATOM ") for l in lines(work / "atoms")):
        row["sites found"] = row["false atoms"] = row["wrong element"] = "-"
        return
    sites, found, atoms, false, wrong = compare(folder, work)
    row["sites found"] = "%d of %d" % (found, sites)
    row["false atoms"] = "%d of %d" % (false, atoms)
    row["wrong element"] = str(wrong)
    row["completed"] = "yes" if sites > 0 and 100 * found >= 95 * sites and 20 * false <= atoms else "no"
    if heavy:
        placed = matches(folder, work, "atoms", heavy)
        row["heavy sites"] = "%d of %d" % (placed[-1][1], placed[-1][0]) if placed else "-"


def heavy_atom_road(tormex, base, folder, code):
    work = start_folder(base, "holva-" + folder, folder, code)
    s1, t1, _ = run([tormex, code, "CRYSDA"], work)
    s2, t2, console = run([tormex, code, "HOLVA", "5"], work, b"Y\n")
    lis1 = lines(work / "lis1")
    row = {"structure": folder, "status": str(s2 if s1 == 0 else s1), "road s": "%.1f" % (t1 + t2)}
    types = heavy_types(lis1)
    row["heavy types"] = ",".join(types) if types else "-"
    if "No heavy atom structure" in console or "No solution acceptable" in console:
        row["found"] = "ends in HOLVA: " + ("no heavy-atom structure" if "No heavy atom structure" in console
                                            else "no solution acceptable")
        return row, types
    written = re.search(r"Number of ATOM sets output:\s*(\d+)", console)
    chosen = re.search(r"continue with best atoms set = AtSET=\s*(\d+)", console)
    row["found"] = "%s sets, chain went on with set %s" % (written.group(1) if written else "?",
                                                            chosen.group(1) if chosen else "1")
    final_figures(row, folder, work, lis1, types)
    return row, types


def fragment_road(tormex, base, case):
    name, folder, code, model, core, seed, library, sets = case
    work = start_folder(base, "orient-" + name, folder, code)
    args = [DATA / folder, "atmod", core]
    args += ["library", ROOT / "share" / "tormex" / "orbase", library] if library else [seed]
    report = python(TESTS / "orientation" / "fragment_models.py", args, work)
    elements = sorted({l.split()[2] for l in report.splitlines() if l.startswith("PUBLISHED ")})
    s1, t1, _ = run([tormex, code, "CRYSDA"], work)
    s2, t2, console = run([tormex, code, "ORIENT", str(sets)], work)
    lis1 = lines(work / "lis1")
    row = {"case": name, "search model": model, "status": str(s2 if s1 == 0 else s1), "road s": "%.1f" % (t1 + t2)}
    true_tv = 0
    if (work / "atvec").exists():
        for tv, (_, _, off) in enumerate(matches(folder, work, "atvec", elements), 1):
            if off == 0:
                true_tv = tv
                break
    expanded = last_value(lis1, "Nr of atom sets to be expanded:")
    chosen = re.search(r"continue with best atoms set = AtSET=\s*(\d+)", console + "\n".join(lis1))
    row["found"] = "true placement %s; %s handed to the chain, went on with TV=%s" % (
        "TV=%d" % true_tv if true_tv else "not in atvec", "%d" % expanded if expanded is not None else "?",
        chosen.group(1) if chosen else "?")
    final_figures(row, folder, work, lis1)
    return row, elements


# The inputs the road from the data alone must not solve, as its end-to-end test makes them
# (tests/ab_initio/flip_inputs.py): name, structure folder, code, the change, another structure
# whose reflections replace the data.
FLIP_NEGATIVES = [
    ("random intensities, ntd106c-p-1 cell", "ntd106c-p-1", "NTD106", ["random", "90"], None),
    ("ntd51a-p21c declared P 21/n", "ntd51a-p21c", "NTD51A", ["group", "P 21/n"], None),
    ("ntd106c-p-1 cut to d 2 A", "ntd106c-p-1", "NTD106", ["cut", "2.0"], None),
    ("ntd51a-p21c cell with ntd106c-p-1's reflections", "ntd51a-p21c", "NTD51A", [], "ntd106c-p-1"),
]


def timed(args, cwd):
    """A job of the program under /usr/bin/time: (status, CPU seconds, peak kB, output)."""
    status, _, out = run(["/usr/bin/time", "-f", "TIME %U %S %M", "-o", "time.txt"] + [str(x) for x in args], cwd)
    w = (cwd / "time.txt").read_text().split("TIME")[-1].split()
    (cwd / "time.txt").unlink()
    return status, float(w[0]) + float(w[1]), int(w[2]), out


def flip_start_rows(lis1):
    """The rows of FLIP's table of starts in lis1, as lists of words."""
    on = False
    for line in lis1:
        if line.startswith(" start cycles"):
            on = True
            continue
        if not on or line.startswith("!"):
            continue
        w = line.split()
        if len(w) < 9 or not w[0].isdigit():
            return
        yield w


def flip_starts(lis1):
    """FLIP's starts: the cycle each converged at ("-" none), "x" behind one that is no solution."""
    rows = [w[2] + ("" if w[-1] == "solution" else "x") for w in flip_start_rows(lis1)]
    return ", ".join(rows) if rows else "-"


def flip_verdict(console):
    lines = console.splitlines()
    for i in range(len(lines) - 1, -1, -1):
        if lines[i].startswith(" THE STRUCTURE IS"):
            v = lines[i][1:]
            return v + " " + lines[i + 1].strip() if v.endswith(":") and i + 1 < len(lines) else v
    return "(no verdict)"


def flip_road(tormex, base, folder, code):
    work = start_folder(base, "flip-road-" + folder, folder, code)
    s1, c1, m1, _ = timed([tormex, code, "CRYSDA"], work)
    s2, c2, m2, console = timed([tormex, code, "FLIP"], work)
    lis1 = lines(work / "lis1")
    row = {"structure": folder, "starts": flip_starts(lis1), "status": str(s2 if s1 == 0 else s1),
           "verdict": flip_verdict(console), "CPU s": "%.2f" % (c1 + c2), "peak kB": str(max(m1, m2))}
    final_figures(row, folder, work, lis1)
    return row


def flip_negative(tormex, base, case):
    name, folder, code, change, other = case
    work = base / ("flip-negative-" + folder + "-" + "-".join(change or ["other"]))
    if other:
        other_work = start_folder(base, "flip-other-" + other, other, code)
        work = start_folder(base, work.name, folder, code)
        shutil.copy(other_work / (code.lower() + ".hkl"), work / (code.lower() + ".hkl"))
    else:
        work = start_folder(base, work.name, folder, code)
        python(TESTS / "ab_initio" / "flip_inputs.py", [code] + change, work)
    s1, c1, _, _ = timed([tormex, code, "CRYSDA"], work)
    s2, c2, _, console = timed([tormex, code, "FLIP"], work)
    return {"input": name, "starts": flip_starts(lines(work / "lis1")), "status": str(s2 if s1 == 0 else s1),
            "verdict": flip_verdict(console), "CPU s": "%.2f" % (c1 + c2)}


def solve_command(tormex, base, folder, code):
    work = start_folder(base, "solve-" + folder, folder, code)
    python(TESTS / "solve" / "solve_inputs.py", [code], work)
    status, cpu, peak, console = timed([tormex, code, "SOLVE"], work)
    share = re.search(r"\(H included\):\s*([0-9.]+);", console)
    roads = ", then ".join("%s (%s)" % (m.group(1), m.group(2))
                           for m in re.finditer(r"^ (\S+(?: \d+)?) ended: status\s+(\d+)", console, re.M))
    row = {"structure": folder, "share": share.group(1) if share else "-", "roads (status)": roads or "none",
           "status": str(status), "verdict": flip_verdict(console), "CPU s": "%.2f" % cpu, "peak kB": str(peak)}
    final_figures(row, folder, work, lines(work / "lis1"))
    return row


# SOLVE GROUP's cases: name, structure folder, code, the change of flip_inputs.py (the group stated,
# or random intensities), the group it must find as the summary writes it ("-": none).
GROUP_CASES = [
    ("gaal-p21c stated P 2/m", "gaal-p21c", "GAAL", ["group", "P 1 2/m 1"], "P 21/c"),
    ("ntd51a-p21c stated P 2/m", "ntd51a-p21c", "NTD51A", ["group", "P 1 2/m 1"], "P 21/c"),
    ("p31c stated P -3 1 m", "p31c", "P31C", ["group", "P -3 1 m"], "P 3 1 c"),
    ("i-43d stated I m -3 m", "i-43d", "I43D", ["group", "I m -3 m"], "I -4 3 d"),
    ("cod2240189-r-3c stated R -3 m", "cod2240189-r-3c", "RM3C", ["group", "R -3 m"], "R -3 c"),
    ("ntd106c-p-1 stated P -1", "ntd106c-p-1", "NTD106", ["group", "P -1"], "P -1"),
    ("ccdc1979688-p21212 stated P m m m", "ccdc1979688-p21212", "CCDC19", ["group", "P m m m"], "P 21 21 2"),
    ("ntd51a-p21c stated P 21/n (a wrong glide)", "ntd51a-p21c", "NTD51A", ["group", "P 1 21/n 1"], "P 21/c"),
    ("gaal-p21c stated P 21 (a subgroup)", "gaal-p21c", "GAAL", ["group", "P 1 21 1"], "P 21/c"),
    ("p31c stated P -3 1 c (a supergroup)", "p31c", "P31C", ["group", "P -3 1 c"], "P 3 1 c"),
    ("i-43d stated I a -3 d (a supergroup)", "i-43d", "I43D", ["group", "I a -3 d"], "I -4 3 d"),
    ("cod2240189-r-3c stated R 3 c (a subgroup)", "cod2240189-r-3c", "RM3C", ["group", "R 3 c"], "R -3 c"),
    ("ntd106c-p-1 stated P 1 (a subgroup)", "ntd106c-p-1", "NTD106", ["group", "P 1"], "P -1"),
    ("ccdc1979688-p21212 stated P 21 21 21 (wrong screw axes)", "ccdc1979688-p21212", "CCDC19",
     ["group", "P 21 21 21"], "P 21 21 2"),
    ("random intensities, ntd106c-p-1 cell", "ntd106c-p-1", "NTD106", ["random", "90"], "-"),
]


def flip_start_seconds(lis1):
    """The CPU seconds of FLIP's starts, the sum of its table's column."""
    return sum(float(w[7]) for w in flip_start_rows(lis1))


def published_group_costs(tormex, base, folder, code):
    """SOLVE with the published group stated, and FLIP's starts in it: (SOLVE CPU s, starts CPU s)."""
    work = start_folder(base, "group-published-" + folder, folder, code)
    python(TESTS / "solve" / "solve_inputs.py", [code], work)
    _, solve_cpu, _, _ = timed([tormex, code, "SOLVE"], work)
    work = start_folder(base, "group-flip-" + folder, folder, code)
    timed([tormex, code, "CRYSDA"], work)
    timed([tormex, code, "FLIP"], work)
    return solve_cpu, flip_start_seconds(lines(work / "lis1"))


def solve_group(tormex, base, case, costs):
    name, folder, code, change, expected = case
    work = start_folder(base, "group-" + folder + "-" + "-".join(change).replace(" ", "").replace("/", ""), folder, code)
    python(TESTS / "ab_initio" / "flip_inputs.py", [code] + change, work)
    python(TESTS / "solve" / "solve_inputs.py", [code], work)
    status, cpu, peak, console = timed([tormex, code, "SOLVE", "GROUP"], work)
    found = re.search(r"^ space group: (.*) \(stated: (.*)\)$", console, re.M)
    step = re.search(r"^ The space-group step: CPU\s+([0-9.]+) s", console, re.M)
    roads = ", then ".join("%s (%s)" % (m.group(1), m.group(2))
                           for m in re.finditer(r"^ (\S+(?: \d+)?) ended: status\s+(\d+)", console, re.M))
    row = {"case": name, "stated": found.group(2) if found else "-", "found": found.group(1) if found else "none",
           "right": "yes" if (found.group(1) if found else "-") == expected else "NO",
           "stated kept": "no" if " The stated group is not kept: " in console else ("yes" if found else "-"),
           "roads (status)": roads or "none", "status": str(status), "verdict": flip_verdict(console),
           "step CPU s": step.group(1) if step else "-", "CPU s": "%.2f" % cpu, "peak kB": str(peak)}
    if expected != "-":
        solve_cpu, starts_cpu = costs
        row["SOLVE CPU s (published group)"] = "%.2f" % solve_cpu
        row["FLIP starts CPU s"] = "%.2f" % starts_cpu
        final_figures(row, folder, work, lines(work / "lis1"))
    return row


def quasi_normalisations(f_obs):
    """The solver's local normalisation of the amplitudes, with wider resolution bins where its
    interpolation between bins of 200 reflections leaves a shell without a positive mean (i-43d's
    P1 data, whose outer shells hold few strong terms)."""
    for per_bin in (200, 500, 1000, 2000):
        f_obs.setup_binner_counting_sorted(reflections_per_bin=per_bin)
        try:
            return f_obs.amplitude_quasi_normalisations()
        except AssertionError:
            continue
    raise SystemExit("no quasi-normalisation of the amplitudes")


def charge_flipping(folder, work, hkl, heavy, seed=1, clock=time.time, times=None):
    """cctbx's charge flipping on the reflection file: (seconds, result text, solved). The random
    start comes from `seed`; the time is that of `clock` (wall clock by default). `times`, a dict,
    receives the wall and the CPU seconds both ("wall", "cpu")."""
    import gemmi
    import numpy as np
    from cctbx import crystal, maptbx
    from cctbx.array_family import flex
    from iotbx import reflection_file_reader
    from smtbx.ab_initio import charge_flipping as cf

    from heavy_atom_road import best_placing, heavy_sites
    from recycling_compare import REQUIRED_OCCUPANCY, Published
    from structure_model_files import model_cif

    pub = Published(str(DATA / folder))
    cell = gemmi.read_small_structure(model_cif(str(DATA / folder))[0]).cell
    symmetry = crystal.symmetry(unit_cell=(cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma),
                                space_group_info=pub.group)
    flex.set_random_seed(seed)
    start = clock()
    wall0, cpu0 = time.time(), time.process_time()
    arrays = reflection_file_reader.any_reflection_file(str(work / hkl) + "=hklf4").as_miller_arrays(
        crystal_symmetry=symmetry)
    f_obs = arrays[0].merge_equivalents().array().f_sq_as_f()
    f_obs = f_obs.select(f_obs.data() > 0)
    solving = cf.solving_iterator(cf.weak_reflection_improved_iterator(delta=None), f_obs,
                                  normalisations_for=quasi_normalisations)
    with open(os.devnull, "w") as quiet:
        cf.loop(solving, verbose=False, out=quiet)
    seconds = clock() - start
    if times is not None:
        times["wall"], times["cpu"] = time.time() - wall0, time.process_time() - cpu0
    if not solving.f_calc_solutions:
        return seconds, "no solution", False
    required = [j for j in range(len(pub.sites)) if not pub.hydrogen[j] and pub.occ[j] >= REQUIRED_OCCUPANCY - 1e-6]
    fft_map = solving.f_calc_solutions[0][0].fft_map(symmetry_flags=maptbx.use_space_group_symmetry)
    wanted = int(1.2 * len(required)) + 1
    peaks = fft_map.peak_search(maptbx.peak_search_parameters(interpolate=True, min_distance_sym_equiv=1.0,
                                                              max_clusters=wanted), verify_symmetry=False)
    xyz = np.array(list(peaks.all().sites()), dtype=float).reshape(-1, 3)[:wanted]
    # the change of origin best for the heavy sites, or for all non-H sites in a light structure
    sites = heavy_sites(pub, heavy) if heavy else required
    anchors = [(i, sites) for i in range(min(2, len(xyz)))]
    _, within, _, _, moved = best_placing(pub, xyz, sites, pub.changes_of_origin(), anchors)
    found = int((pub.distances(moved)[:, required].min(axis=0) <= 0.5).sum())
    solved = 100 * found >= 95 * len(required)
    text = "%s: %d of %d non-H sites among its peaks" % ("solved" if solved else "not solved", found, len(required))
    if heavy:
        text += ", heavy sites %d of %d" % (within, len(sites))
    return seconds, text, solved


def table(columns, rows):
    out = ["| " + " | ".join(columns) + " |", "|" + "|".join("---" for _ in columns) + "|"]
    for r in rows:
        out.append("| " + " | ".join(str(r.get(c, "-")) for c in columns) + " |")
    return "\n".join(out)


def build(jobs):
    """The Release program in build-rel; gives its tormex command."""
    launcher = ["-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"] if shutil.which("ccache") else []
    for args in (["cmake", "-S", str(ROOT), "-B", str(ROOT / "build-rel"), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                  "-DTORMEX_TESTS=OFF"] + launcher,
                 ["ninja", "-C", str(ROOT / "build-rel"), "-j", str(jobs), "tormex_exe"]):
        if subprocess.run(args, stdout=sys.stderr, stderr=sys.stderr).returncode != 0:
            sys.exit("the build failed: " + " ".join(args))
    return ROOT / "build-rel" / "bin" / "tormex"


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--tormex", default=str(ROOT / "build-rel" / "bin" / "tormex"))
    p.add_argument("--build", action="store_true", help="build the Release program in build-rel first")
    p.add_argument("--only", default="", help="structure folders, comma-separated")
    p.add_argument("--keep", default="", help="keep the working folders under this folder")
    p.add_argument("--jobs", type=int, default=3, help="build jobs")
    p.add_argument("--roads", default="heavy,fragment,flip,solve", help="the roads to run, comma-separated")
    a = p.parse_args()
    roads = [r for r in a.roads.split(",") if r]
    if [r for r in roads if r not in ("heavy", "fragment", "flip", "solve", "group")]:
        sys.exit("the roads are heavy, fragment, flip, solve and group")
    command = " ".join(shlex.quote(x) for x in [PYTHON] + sys.argv)
    tormex = build(a.jobs) if a.build else Path(a.tormex).resolve()
    if not tormex.is_file():
        sys.exit("no tormex command at %s (build one with --build)" % tormex)
    if not DATA.is_dir():
        sys.exit("no shared data at %s" % DATA)
    only = [f for f in a.only.split(",") if f]
    unknown = [f for f in only if f not in [s[0] for s in STRUCTURES]]
    if unknown:
        sys.exit("not a shared structure of the road tests: " + ",".join(unknown))
    structures = [s for s in STRUCTURES if not only or s[0] in only]
    commit = subprocess.run(["git", "-C", str(ROOT), "describe", "--always", "--dirty"], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL).stdout.decode().strip() or "?"
    base = Path(a.keep).resolve() if a.keep else Path(tempfile.mkdtemp(prefix="tormex-roads."))
    base.mkdir(parents=True, exist_ok=True)
    try:
        heavy_rows, heavy_of = [], {}
        for folder, code in structures if "heavy" in roads else []:
            print("heavy-atom road: %s" % folder, file=sys.stderr, flush=True)
            row, types = heavy_atom_road(tormex, base, folder, code)
            heavy_rows.append(row)
            heavy_of[folder] = types
        fragment_rows = []
        for case in FRAGMENT_CASES if "fragment" in roads else []:
            if case[1] not in [s[0] for s in structures]:
                continue
            print("fragment road: %s" % case[0], file=sys.stderr, flush=True)
            row, _ = fragment_road(tormex, base, case)
            fragment_rows.append(row)
        flip_rows, negative_rows = [], []
        for folder, code in structures if "flip" in roads else []:
            print("road from the data alone: %s" % folder, file=sys.stderr, flush=True)
            flip_rows.append(flip_road(tormex, base, folder, code))
        for case in FLIP_NEGATIVES if "flip" in roads else []:
            if case[1] not in [s[0] for s in structures]:
                continue
            print("road from the data alone, not to solve: %s" % case[0], file=sys.stderr, flush=True)
            negative_rows.append(flip_negative(tormex, base, case))
        solve_rows = []
        for folder, code in structures if "solve" in roads else []:
            print("SOLVE: %s" % folder, file=sys.stderr, flush=True)
            solve_rows.append(solve_command(tormex, base, folder, code))
        group_rows, costs = [], {}
        for case in GROUP_CASES if "group" in roads else []:
            if case[1] not in [s[0] for s in structures]:
                continue
            if case[4] != "-" and case[1] not in costs:
                print("SOLVE and FLIP in the published group: %s" % case[1], file=sys.stderr, flush=True)
                costs[case[1]] = published_group_costs(tormex, base, case[1], case[2])
            print("SOLVE GROUP: %s" % case[0], file=sys.stderr, flush=True)
            group_rows.append(solve_group(tormex, base, case, costs.get(case[1])))
        flipped, cpu = {}, {}
        for folder, code in structures if [r for r in roads if r != "group"] else []:
            print("charge flipping: %s" % folder, file=sys.stderr, flush=True)
            work = start_folder(base, "flip-" + folder, folder, code)
            times = {}
            flipped[folder] = charge_flipping(folder, work, code.lower() + ".hkl", heavy_of.get(folder), times=times)
            cpu[folder] = times.get("cpu", 0.0)
    finally:
        if not a.keep:
            shutil.rmtree(base, ignore_errors=True)
    for rows, key in ((heavy_rows, "structure"), (fragment_rows, None)):
        for r in rows:
            folder = r[key] if key else next(c[1] for c in FRAGMENT_CASES if c[0] == r["case"])
            seconds, text, _ = flipped[folder]
            r["cctbx flipping s"] = "%.1f" % seconds
            r["cctbx flipping"] = text
    for r in flip_rows + solve_rows:
        r["cctbx CPU s"] = "%.2f" % cpu[r["structure"]]
        r["ratio"] = "%.3f" % (float(r["CPU s"]) / cpu[r["structure"]]) if cpu[r["structure"]] > 0 else "-"
    for r in flip_rows:
        r["cctbx flipping"] = flipped[r["structure"]][1]

    print("# The solving roads on the shared structures\n")
    print("Command: `%s`  " % command)
    print("Date: %s  " % datetime.datetime.now().astimezone().strftime("%Y-%m-%d %H:%M %Z"))
    print("Program: %s (checkout %s)\n" % (tormex, commit))
    if heavy_rows:
        print("## Heavy-atom road: `tormex CODE CRYSDA`, then `tormex CODE HOLVA 5` (answer Y)\n")
        print(table(["structure", "heavy types", "found", "status", "final R", "heavy sites", "sites found", "false atoms",
                     "wrong element", "completed", "road s", "cctbx flipping s", "cctbx flipping"], heavy_rows))
        print("\nReproduce: `%s`" % command)
    if fragment_rows:
        print("\n## Fragment road: the search model in `atmod`, `tormex CODE CRYSDA`, then `tormex CODE ORIENT n`\n")
        print(table(["case", "search model", "found", "status", "final R", "sites found", "false atoms", "wrong element",
                     "completed", "road s", "cctbx flipping s", "cctbx flipping"], fragment_rows))
        print("\nReproduce: `%s`" % command)
    if flip_rows:
        print("\n## Road from the data alone: `tormex CODE CRYSDA`, then `tormex CODE FLIP`\n")
        print(table(["structure", "starts", "status", "verdict", "final R", "sites found", "false atoms",
                     "wrong element", "completed", "CPU s", "peak kB", "cctbx CPU s", "ratio", "cctbx flipping"],
                    flip_rows))
        print("\nStarts: the cycle at which each start converged (- none), x behind one whose density does not "
              "obey the group; the job stops at two solutions. CPU s: user and system time of CRYSDA and FLIP "
              "together (/usr/bin/time), peak kB the larger resident set of the two; cctbx CPU s: the process time "
              "of reading the file and solving (seed 1), ratio: ours over cctbx's.")
    if negative_rows:
        print("\n### Inputs that must not solve (`tormex CODE FLIP`, the job's own number of starts)\n")
        print(table(["input", "starts", "status", "verdict", "CPU s"], negative_rows))
    if flip_rows or negative_rows:
        print("\nReproduce: `%s`" % command)
    if solve_rows:
        print("\n## SOLVE: `tormex CODE SOLVE` from the instruction and reflection files alone\n")
        print(table(["structure", "share", "roads (status)", "status", "verdict", "final R", "sites found",
                     "false atoms", "wrong element", "completed", "CPU s", "peak kB", "cctbx CPU s", "ratio"],
                    solve_rows))
        print("\nShare: the heavy atoms' (Z > 10) share of the Patterson, sum n Z^2 over that of all atoms, "
              "as SOLVE printed it (the heavy-atom road from 0.100); roads: each road SOLVE ran, with its "
              "status; CPU s: user and system time of the command and the jobs it ran (/usr/bin/time), peak kB "
              "the largest resident set among them; ratio: ours over cctbx's flipping (seed 1).")
        print("\nReproduce: `%s`" % command)
    if group_rows:
        print("\n## SOLVE GROUP: the space group from the data\n")
        print(table(["case", "stated", "found", "right", "stated kept", "roads (status)", "status", "verdict",
                     "sites found", "false atoms", "completed", "step CPU s", "FLIP starts CPU s", "CPU s",
                     "SOLVE CPU s (published group)", "peak kB"], group_rows))
        print("\nStated and found: the groups of the summary's line \"space group: ... (stated: ...)\" (the "
              "stated one as the table of its class names it); right: the published group (or its "
              "enantiomorph) found; stated kept: no when the summary says the stated group is not kept; step "
              "CPU s: the space-group step as the summary gives it; FLIP starts CPU s: the starts of FLIP in the "
              "published group (the sum of its table's CPU column); CPU s: SOLVE GROUP with every job it ran "
              "(/usr/bin/time); SOLVE CPU s: SOLVE with the published group stated.")
        print("\nReproduce: `%s`" % command)
    print("\nSites found: the published non-H sites of occupancy 0.5 or more with an atom of the final model "
          "within 0.5 A; false atoms: atoms on no published site; completed: at least 95 % of those sites found "
          "with at most 5 % false atoms (the tests' bar); the road time is the wall time of CRYSDA and "
          "the job. cctbx's charge flipping runs once per structure; its time is that of reading the file and "
          "solving.")


if __name__ == "__main__":
    main()
