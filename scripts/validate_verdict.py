#!/usr/bin/python3
"""Runs the solving roads on cases whose answer is known and prints, for each, the figures the
road's verdict weighs, the verdict and its exit status, and the sites found against the model the
data come from: the table that shows the verdict right both ways.

    /usr/bin/python3 scripts/validate_verdict.py [--tormex PATH] [--only NAME,...] [--keep DIR]
                                                 [--skip-long]

--tormex     the tormex command (default build/bin/tormex beside this script's checkout)
--only       case names, comma-separated (default: every case)
--keep       keep the working folders under DIR (default: a temporary folder, removed at the end)
--skip-long  leave out the cases that take more than a minute (the fragment road on CU3182)

Cases (each from a fresh folder, one process at a time):

  expected solved
    every shared structure of ../shared/data (not the held-out ones) with a heavy atom by the
    heavy-atom road (tormex CODE CRYSDA, tormex CODE HOLVA 5 answered Y), and by the fragment road
    from a published fragment as the fragment road test and scripts/validate_roads.py run it;
    the example compounds: PT2SYN and BR4SYN by HOLVA 5, PHSYN by ORIENT 5 from its atmod, CU3182
    by ORIENT 2 from the library benzene;
    right models that look bad: calculated data of a synthetic molecule whose second half is
    disordered over two sites 1 A apart (occupancy 0.5 each), the reference being the ordered half
    (BR4 and PT2 molecules), so that R stays high while the ordered core is right.
    right models on damaged real data (tests/supervisor/damaged_data.py), by the heavy-atom road
    (the fragment road from its published fragment for ntd106c-p-1): intensities times
    (1 + 0.5 N(0,1)) on ntd51a-p21c, p31c and cod2240189-r-3c; the counting noise of a weak
    crystal (a normal error of the 40th percentile of I, the sigmas to match) on those and
    ntd106c-p-1; the 20th percentile of I subtracted from every I (a background taken too high)
    on p31c, ntd51a-p21c and gaal-p21c; a twin, 0.6 I(h k l) + 0.4 I(-h -k l), on ntd51a-p21c and
    ntd106c-p-1; an element of the formula given wrong (Si as Ge in ntd51a-p21c, Fe as Al in
    cod2240189-r-3c): solved or probably solved.
  expected not solved
    from PT2SYN: every third reflection; the reflection file cut by a blank record at 1329; Z 8 in
    crysin (true 4); P 2 in crysin for P 2_1/c; random intensities with the right cell; the
    formula C 2 PT 4 (6 atoms) in crysin; the heavy atoms right and the rest of the formula
    random (a model judged by the final structure factors of tormex CODE FCALC, whose figures
    are shown; no road);
    from BR4SYN: every third reflection, random subsets of 300 to 1500 reflections (1500 in five
    draws), the data cut to d_min 1.7 and 2.0 A;
    from PHSYN: the data declared P 1 with a search model of nine random points (ORIENT 5), and
    the same random model in P 2_1/c (which the road may solve: then solved is right);
    the real-data fragment roads from library models that put no fragment on the true sites.
  the published models (no road: FCALC of the published model's ordered part, its sites of
  occupancy one half or more, one of each disordered pair) on every shared structure as
  measured and on each damaged set above: the figures of a model known right.

Sites found: tests/interpretation/recycling_compare.py on the final model (the last set of
`atoms`) against the published model (the shared CIF) or the model the data were calculated from
(written as a CIF from the example's atlit), over the permitted changes of origin: required sites
within 0.5 A, atoms on no site. COMPAT is the program's own comparison with atlit where there is
one. The verdict figures are the lines " Figures of the model" of lis1 (the final model) and the
verdict the program printed; the exit status is that of the road's job.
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
from pathlib import Path

import numpy as np

ROOT = Path(__file__).resolve().parent.parent
TESTS = ROOT / "tests"
DATA = ROOT.parent / "shared" / "data"
EXAMPLES = ROOT / "examples"
PYTHON = "/usr/bin/python3"

sys.path.insert(0, str(TESTS / "patterson"))
sys.path.insert(0, str(ROOT / "scripts"))
sys.path.insert(0, str(TESTS / "supervisor"))
import damaged_data as damaged  # noqa: E402
import validate_roads as roads  # noqa: E402

HEAVY_SHARED = [("gaal-p21c", "GAAL"), ("ntd51a-p21c", "NTD51A"), ("p31c", "P31C"), ("i-43d", "I43D"),
                ("cod2240189-r-3c", "RM3C")]
GROUP_OF_EXAMPLE = {"pt2syn": "P 1 21/c 1", "br4syn": "P 1 21/c 1", "phsyn": "P 1 21/c 1",
                    "cu3182": "P 21 21 21"}


def run(args, cwd, stdin=b""):
    r = subprocess.run([str(a) for a in args], cwd=cwd, input=stdin, stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT)
    return r.returncode, r.stdout.decode(errors="replace")


def element_of(name):
    letters = re.match(r"[A-Za-z]+", name).group(0).upper()
    return letters[:2] if letters[:2] in ("PT", "BR", "CL", "NI", "GA", "AL", "FE", "SI", "CU") else letters[0]


def read_atoms(path):
    """The last set of an atom file: [(name, x, y, z, occupancy)]."""
    sets, cur = [], None
    for line in Path(path).read_text(errors="replace").splitlines():
        w = line.split()
        if not w:
            continue
        if w[0] in ("ATOMS", "ATLIT"):
            cur = []
            sets.append(cur)
        elif w[0] == "ATOM" and cur is not None:
            occ = float(w[5]) if len(w) > 5 else 1.0
            cur.append((w[1], float(w[2]), float(w[3]), float(w[4]), occ))
    return sets[-1] if sets else []


def write_reference_cif(folder, cell, group, atoms):
    """A CIF of a reference model for recycling_compare.py: cell, group, sites."""
    folder.mkdir(parents=True, exist_ok=True)
    counts = {}
    for name, *_ in atoms:
        e = element_of(name)
        counts[e] = counts.get(e, 0) + 1
    with open(folder / "reference.cif", "w") as f:
        f.write("data_reference\n")
        for key, v in zip(("a", "b", "c", "alpha", "beta", "gamma"), cell):
            f.write("_cell_length_%s %.5f\n" % (key, v) if key in "abc" else "_cell_angle_%s %.4f\n" % (key, v))
        f.write("_symmetry_space_group_name_H-M '%s'\n" % group)
        f.write("_chemical_formula_sum '%s'\n" % " ".join("%s%d" % (e.capitalize(), n) for e, n in counts.items()))
        f.write("loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
                "_atom_site_fract_z\n_atom_site_occupancy\n")
        for name, x, y, z, occ in atoms:
            f.write("%s %s %.5f %.5f %.5f %.3f\n" % (name, element_of(name).capitalize(), x, y, z, occ))
    return folder


def ins_cell(path):
    for line in Path(path).read_text().splitlines():
        if line.startswith("CELL"):
            return [float(v) for v in line.split()[2:8]]
    raise SystemExit("no CELL in " + str(path))


def compare(reference_folder, work):
    if not (work / "atoms").exists() or not read_atoms(work / "atoms"):
        return "-", "-"
    status, out = run([PYTHON, TESTS / "interpretation" / "recycling_compare.py", reference_folder, "atoms"], work)
    if status != 0:
        return "compare failed", "-"
    fig = {}
    for line in out.splitlines():
        w = line.split()
        if w and w[0] in ("SITES", "ATOMS"):
            fig[w[0]] = [int(v) for v in w[1:]]
    return "%d of %d" % (fig["SITES"][1], fig["SITES"][0]), "%d of %d" % (fig["ATOMS"][1], fig["ATOMS"][0])


VERDICT_ROWS = [("final R", "final R"), ("best set", "best set R2"), ("rank of obs. I", "weak rank"),
                ("non-H atoms;", "non-H atoms"), ("atoms bonded", "bonded"), ("reflections per", "refl./atom"),
                ("completeness", "complete"), ("cell volume", "A3/atom"), ("atlit atoms", "COMPAT")]


def figures(work, console):
    """The verdict the program printed and the figures of its table (value and mark); for a job
    without a verdict (FCALC), the figures it listed for the final model."""
    row = {}
    lines = console.splitlines()
    verdict = [i for i, l in enumerate(lines) if l.startswith(" THE STRUCTURE IS")]
    row["verdict"] = lines[verdict[-1]].strip() if verdict else "(no verdict: no road)"
    if verdict:
        for l in lines[verdict[-1]:]:
            for key, column in VERDICT_ROWS:
                if l.startswith("   " + key):
                    value = l[40:49].strip()
                    if key == "non-H atoms;":
                        value += " of " + l.split("gives")[1][:5].strip()
                    row[column] = value + (" <==" if l.rstrip().endswith("<==") else "")
                if l.startswith("   non-H atoms, at most") and l.rstrip().endswith("<==") and \
                        not row.get("non-H atoms", "").endswith("<=="):
                    row["non-H atoms"] = row.get("non-H atoms", "") + " <=="
    else:
        lis1 = roads.lines(work / "lis1")
        at = max((i for i, l in enumerate(lis1) if l.startswith(" Figures of the model")), default=-1)
        if at >= 0:
            block = " ".join(lis1[at:at + 4])
            num = lambda pattern: float(re.search(pattern, block).group(1))
            atoms, bonded = num(r"non-H atoms\s+(\d+)"), num(r"bonded\s+(\d+)")
            row["non-H atoms"] = "%d" % atoms
            row["bonded"] = "%d %%" % round(100 * bonded / atoms) if atoms else "-"
            row["weak rank"] = "%d %%" % round(100 * num(r"rank\s+([-0-9.]+)"))
            row["complete"] = "%d %%" % round(100 * num(r"completeness\s+([-0-9.]+)"))
            row["A3/atom"] = "%.1f" % num(r"A3/atom\s+([0-9.]+)")
        r = roads.last_value(lis1, "Conventional R-factor =")
        row["final R"] = "%.3f" % r if r is not None else "-"
    return row


# ---- Case set-up --------------------------------------------------------------------------------

def example_folder(base, name, code, files=None):
    work = base / name
    if work.exists():
        shutil.rmtree(work)
    work.mkdir(parents=True)
    for f in files or ["%s.ins" % code, "%s.hkl" % code, "atlit"]:
        if (EXAMPLES / code / f).exists():
            shutil.copy(EXAMPLES / code / f, work / f)
    return work


def example_reference(work, code, group=None):
    atoms = read_atoms(EXAMPLES / code / "atlit")
    return write_reference_cif(work / "reference", ins_cell(EXAMPLES / code / ("%s.ins" % code)),
                               group or GROUP_OF_EXAMPLE[code], atoms)


hkl_records = damaged.hkl_records
write_hkl = damaged.write_hkl


def d_spacing(cell, hkl):
    from cctbx import uctbx
    uc = uctbx.unit_cell(cell)
    return np.array([uc.d(h) for h in hkl])


def crysda(work, code, symbol="P 21/C\n"):
    status, out = run([TORMEX, code, "CRYSDA"], work, symbol.encode())
    if status != 0:
        raise SystemExit("CRYSDA failed in %s:\n%s" % (work, out))


def holva(work, code):
    return run([TORMEX, code, "HOLVA", "5"], work, b"Y\n")


def edit_crysin(work, key, value):
    lines = (work / "crysin").read_text().splitlines()
    lines = ["%-10s%s" % (key, value) if l.startswith(key + " ") else l for l in lines]
    (work / "crysin").write_text("\n".join(lines) + "\n")


def heavy_example(base, name, code, change=None, crysin_change=None):
    work = example_folder(base, name, code)
    if change:
        change(work)
    crysda(work, code)
    if crysin_change:
        crysin_change(work)
    status, out = holva(work, code)
    return work, status, out, example_reference(work, code)


def every_third(code):
    def change(work):
        recs = hkl_records(work / ("%s.hkl" % code))
        write_hkl(work / ("%s.hkl" % code), recs[::3])
    return change


def random_subset(code, n, seed):
    def change(work):
        recs = hkl_records(work / ("%s.hkl" % code))
        rng = np.random.default_rng(seed)
        keep = sorted(rng.choice(len(recs), size=min(n, len(recs)), replace=False))
        write_hkl(work / ("%s.hkl" % code), [recs[i] for i in keep])
    return change


def resolution_cut(code, d_min):
    def change(work):
        recs = hkl_records(work / ("%s.hkl" % code))
        d = d_spacing(ins_cell(work / ("%s.ins" % code)), [r[:3] for r in recs])
        write_hkl(work / ("%s.hkl" % code), [r for r, dd in zip(recs, d) if dd >= d_min])
    return change


def blank_at(code, record):
    def change(work):
        lines = (work / ("%s.hkl" % code)).read_text().splitlines()
        lines.insert(record - 1, "")
        (work / ("%s.hkl" % code)).write_text("\n".join(lines) + "\n")
    return change


def random_intensities(code, seed):
    def change(work):
        recs = hkl_records(work / ("%s.hkl" % code))
        rng = np.random.default_rng(seed)
        mean = np.mean([r[3] for r in recs])
        out = []
        for h, k, l, _, _ in recs:
            i = rng.exponential(mean)
            out.append((h, k, l, i, np.sqrt(i + (0.015 * i) ** 2) + 1.0))
        write_hkl(work / ("%s.hkl" % code), out)
    return change


def heavy_right_rest_random(base, name, code, seed):
    """The example's heavy atoms where they are and the rest of the formula at random places at
    least 1.2 A from every atom: the final structure factors of that model (FCALC), no road."""
    work = example_folder(base, name, code)
    crysda(work, code)
    ref = read_atoms(EXAMPLES / code / "atlit")
    heavy = [a for a in ref if element_of(a[0]) not in ("C", "N", "O")]
    light = [a for a in ref if element_of(a[0]) in ("C", "N", "O")]
    from synthetic_heavy_atoms import Cell
    c = Cell(GROUP_OF_EXAMPLE[code], ins_cell(work / ("%s.ins" % code)))
    rng = np.random.default_rng(seed)
    placed = [np.array(a[1:4]) for a in heavy]
    atoms = list(heavy)
    while len(atoms) < len(ref):
        x = rng.random(3)
        near, own = c.clearance(x, placed)
        if own >= 1.2 and all(d >= 1.2 for d in near):
            placed.append(x)
            atoms.append((element_of(light[len(atoms) - len(heavy)][0]) + str(len(atoms) + 1), x[0], x[1], x[2], 1.0))
    with open(work / "atoms", "w") as f:
        f.write("ATOMS %s  heavy atoms right, the rest random\n" % code.upper())
        for n, x, y, z, _ in atoms:
            f.write("ATOM %-6s %9.5f %9.5f %9.5f   1.0000   3.0000\n" % (n, x, y, z))
        f.write("END\n")
    status, out = run([TORMEX, code, "FCALC"], work, b"Y\nY\nN\n")
    return work, status, out, example_reference(work, code)


def random_search_model(base, name, code, p1, seed):
    work = example_folder(base, name, code, ["%s.ins" % code, "%s.hkl" % code, "atlit"])
    if p1:
        ins = (work / ("%s.ins" % code)).read_text().splitlines()
        ins = ["LATT -1" if l.startswith("LATT") else l for l in ins if not l.startswith("SYMM")]
        (work / ("%s.ins" % code)).write_text("\n".join(ins) + "\n")
    rng = np.random.default_rng(seed)
    with open(work / "atmod", "w") as f:
        f.write("ATMOD FRAG01   1.000 CART\nREMARK nine random points\n")
        for n in range(9):
            x = rng.uniform(-2.5, 2.5, size=3)
            f.write("ATOM  C%-6d %9.5f %9.5f %9.5f\n" % (n + 1, x[0], x[1], x[2]))
        f.write("END\n")
    crysda(work, code, "P 1\n" if p1 else "P 21/C\n")
    status, out = run([TORMEX, code, "ORIENT", "5"], work)
    return work, status, out, example_reference(work, code)


def fragment_example(base, name):
    work = example_folder(base, name, "phsyn", ["phsyn.ins", "phsyn.hkl", "atlit", "atmod"])
    crysda(work, "phsyn")
    status, out = run([TORMEX, "phsyn", "ORIENT", "5"], work)
    return work, status, out, example_reference(work, "phsyn")


def cu3182(base, name):
    work = example_folder(base, name, "cu3182", ["crysin", "cu3182.hkl"])
    sys.path.insert(0, str(EXAMPLES / "cu3182"))
    import make_example
    atoms = [(label, x, y, z, 1.0) for label, e, x, y, z, _ in make_example.SITES if e != "H"]
    with open(work / "atlit", "w") as f:
        f.write("ATLIT CU3182  the published model\n")
        for n, x, y, z, _ in atoms:
            f.write("ATOM %-6s %9.5f %9.5f %9.5f\n" % (n, x, y, z))
        f.write("END\n")
    status, out = run([TORMEX, "CU3182", "ORIENT", "2"], work, b"S\nBENZEN\nE\nY\n")
    ref = write_reference_cif(work / "reference", list(make_example.CELL), GROUP_OF_EXAMPLE["cu3182"], atoms)
    return work, status, out, ref


def disordered(base, name, case, code, split=0.5, parts=2, share=0.5):
    """Calculated data of a synthetic heavy-atom molecule whose last `share` of light atoms is
    disordered over `parts` sites `split` A from the atom's own (occupancy 1/parts each); the
    reference is the ordered part."""
    import synthetic_heavy_atoms as syn
    from cctbx import crystal, xray
    from cctbx.array_family import flex
    work = base / name
    if work.exists():
        shutil.rmtree(work)
    work.mkdir(parents=True)
    status, out = run([PYTHON, TESTS / "patterson" / "synthetic_heavy_atoms.py", "write", case, work, code], work)
    if status != 0:
        raise SystemExit(out)
    group, symbol, latt, cell, heavy, n_heavy, n_light, _ = syn.CASES[case]
    c, sites, elements, rng = syn.build(case)
    half = n_heavy + n_light - int(round(share * n_light))
    cs = crystal.symmetry(unit_cell=cell, space_group_symbol=group)
    scatterers = flex.xray_scatterer()
    ordered = []
    for n, (x, e) in enumerate(zip(sites, elements)):
        label = "%s%d" % (e, n + 1)
        if n < half:
            scatterers.append(xray.scatterer(label=label, site=tuple(x), b=3.0, scattering_type=e.capitalize()))
            ordered.append((label, x[0], x[1], x[2], 1.0))
            continue
        u = rng.normal(size=3)
        u /= np.linalg.norm(u)
        v = np.cross(u, rng.normal(size=3))
        v /= np.linalg.norm(v)
        w = np.cross(u, v)
        for k in range(parts):
            # the parts on a circle about the atom's own site (two: opposite each other)
            t = 2.0 * np.pi * k / parts
            d = np.linalg.solve(c.orth, split * (np.cos(t) * v + np.sin(t) * w))
            scatterers.append(xray.scatterer(label=label + "ABC"[k], site=tuple(x + d), b=3.0,
                                             occupancy=1.0 / parts, scattering_type=e.capitalize()))
    xs = xray.structure(crystal_symmetry=cs, scatterers=scatterers)
    xs.scattering_type_registry(table="it1992")
    fc = xs.structure_factors(d_min=syn.D_MIN, algorithm="direct").f_calc()
    i_calc = fc.as_intensity_array().data().as_numpy_array()
    i_calc *= 60000.0 / i_calc.max()
    sigma = np.sqrt(i_calc + (0.015 * i_calc) ** 2) + 1.0
    i_obs = i_calc + rng.normal(size=i_calc.size) * sigma
    write_hkl(work / ("%s.hkl" % code.lower()),
              [(h[0], h[1], h[2], i, s) for h, i, s in zip(fc.indices(), i_obs, sigma)])
    with open(work / "atlit", "w") as f:
        f.write("ATLIT %s  the ordered part\n" % code.upper())
        for n, x, y, z, _ in ordered:
            f.write("ATOM %-6s %9.5f %9.5f %9.5f\n" % (n, x, y, z))
        f.write("END\n")
    crysda(work, code.lower(), symbol + "\n")
    status, out = holva(work, code.lower())
    return work, status, out, write_reference_cif(work / "reference", cell, group, ordered)


def shared_heavy(base, name, folder, code):
    work = roads.start_folder(base, name, folder, code)
    run([TORMEX, code, "CRYSDA"], work)
    status, out = holva(work, code)
    return work, status, out, DATA / folder


def shared_fragment(base, name, case):
    _, folder, code, model, core, seed, library, sets = case
    work = roads.start_folder(base, name, folder, code)
    args = [DATA / folder, "atmod", core]
    args += ["library", ROOT / "share" / "tormex" / "orbase", library] if library else [seed]
    roads.python(TESTS / "orientation" / "fragment_models.py", args, work)
    run([TORMEX, code, "CRYSDA"], work)
    status, out = run([TORMEX, code, "ORIENT", str(sets)], work)
    return work, status, out, DATA / folder


# ---- Damaged real data ---------------------------------------------------------------------------

def recipe(name, *args):
    """A damage of tests/supervisor/damaged_data.py, applied to a folder and code."""
    return lambda work, code: damaged.damage(work, code, name, *args)


def crysin_group(work):
    return damaged.crysin_item(work, "SPGR")


def ins_cell_of_crysin(work):
    return [float(v) for v in damaged.crysin_item(work, "CELL").split()[:6]]


def shared_folder(base, name, folder, code, keep_atoms=False):
    work = base / name
    if work.exists():
        shutil.rmtree(work)
    work.mkdir(parents=True)
    roads.python(TESTS / "calculation" / "structure_model_files.py", [DATA / folder, ".", code], work)
    if not keep_atoms:
        (work / "atoms").unlink()
    return work


def damaged_heavy(base, name, folder, code, damage, crysin_damage=None):
    """The heavy-atom road on a shared structure whose reflections (or crystal data) are damaged."""
    work = shared_folder(base, name, folder, code)
    if damage:
        damage(work, code)
    if crysin_damage:
        crysin_damage(work, code)
    run([TORMEX, code, "CRYSDA"], work)
    status, out = holva(work, code)
    return work, status, out, DATA / folder


def damaged_fragment(base, name, case, damage):
    _, folder, code, model, core, seed, library, sets = case
    work = shared_folder(base, name, folder, code)
    roads.python(TESTS / "orientation" / "fragment_models.py", [DATA / folder, "atmod", core, seed], work)
    damage(work, code)
    run([TORMEX, code, "CRYSDA"], work)
    status, out = run([TORMEX, code, "ORIENT", str(sets)], work)
    return work, status, out, DATA / folder


def ordered_part(work):
    """Cuts the published model in `atoms` to one model without disorder, as a road ends with: of
    sites within 1.2 A of each other the one of highest occupancy (the first of equals), and no
    site of occupancy below one half. The occupancy of an atom on a symmetry element counts the
    images of its site (the atom file divides it by them)."""
    from cctbx import crystal
    cell, group = ins_cell_of_crysin(work), crysin_group(work)
    cs = crystal.symmetry(unit_cell=cell, space_group_symbol=group)
    uc, ops = cs.unit_cell(), cs.space_group().all_ops()
    lines = (work / "atoms").read_text().splitlines()
    atoms = []
    for n, l in enumerate(lines):
        w = l.split()
        if w and w[0] == "ATOM":
            x = tuple(float(v) for v in w[2:5])
            images = [op * x for op in ops]
            own = sum(1 for y in images if uc.distance(x, y) < 0.1)
            atoms.append((n, x, images, float(w[5]) * own if len(w) > 5 else 1.0))
    kept = []
    for n, x, images, occ in sorted(atoms, key=lambda a: -a[3]):
        if occ < 0.5 - 1e-3:
            continue
        if any(0.1 <= uc.distance(y, k) < 1.2 or (uc.distance(y, k) < 0.1 and k != x)
               for k in kept for y in images):
            continue
        kept.append(x)
    keep = {n for n, x, _, _ in atoms if x in kept}
    (work / "atoms").write_text("\n".join(l for n, l in enumerate(lines)
                                          if not (l.split()[:1] == ["ATOM"] and n not in keep)) + "\n")


def published_model(base, name, folder, code, damage=None, crysin_damage=None):
    """The published model's own figures on the data (FCALC of its non-H atoms, the ordered part;
    no road)."""
    work = shared_folder(base, name, folder, code, keep_atoms=True)
    ordered_part(work)
    if damage:
        damage(work, code)
    if crysin_damage:
        crysin_damage(work, code)
    run([TORMEX, code, "CRYSDA"], work)
    status, out = run([TORMEX, code, "FCALC"], work, b"Y\nY\nN\n")
    return work, status, out, DATA / folder


ALL_SHARED = HEAVY_SHARED + [("ntd106c-p-1", "NTD106"), ("ccdc1979688-p21212", "CCDC19")]

# The damage of real data: (name, what, shared folders, reflections damage, crystal-data damage)
DAMAGES = [
    ("noise", "I(1 + 0.5 N(0,1))", ("ntd51a-p21c", "p31c", "cod2240189-r-3c"), recipe("noise", 0.5, 5), None),
    ("weak", "noise of the 40th percentile of I added, sigmas to match", ("ntd51a-p21c", "p31c", "cod2240189-r-3c",
                                                                         "ntd106c-p-1"), recipe("weak", 40, 6), None),
    ("background", "20th percentile of I subtracted", ("p31c", "ntd51a-p21c", "gaal-p21c"), recipe("background", 20),
     None),
    ("twin", "0.6 I(h k l) + 0.4 I(-h -k l)", ("ntd51a-p21c", "ntd106c-p-1"), recipe("twin", 0.4), None),
    ("ge-for-si", "Si given as Ge in the formula", ("ntd51a-p21c",), None, recipe("element", "SI", "GE")),
    ("al-for-fe", "Fe given as Al in the formula", ("cod2240189-r-3c",), None, recipe("element", "FE", "AL")),
]


def published_cases():
    """The published model's figures on every shared structure as measured and damaged."""
    out = []
    code_of = dict(ALL_SHARED)
    for folder, code in ALL_SHARED:
        out.append(("published-" + folder, "solved", "%s as measured, the published model" % folder, False,
                    lambda b, n, f=folder, c=code: published_model(b, n, f, c)))
    for dname, what, folders, damage, crysin_damage in DAMAGES:
        for folder in folders:
            out.append(("published-%s-%s" % (dname, folder), "solved", "%s, %s, the published model" % (folder, what),
                        False, lambda b, n, f=folder, c=code_of[folder], d=damage, cd=crysin_damage:
                        published_model(b, n, f, c, d, cd)))
    return out


def damaged_cases():
    out = []
    code_of = dict(ALL_SHARED)
    fragment_of = {c[1]: c for c in roads.FRAGMENT_CASES if c[0].endswith("_published")}
    for dname, what, folders, damage, crysin_damage in DAMAGES:
        for folder in folders:
            name = "%s-%s" % (dname, folder)
            if folder in dict(HEAVY_SHARED):
                out.append((name, "solved or probably", "%s, %s, heavy-atom road" % (folder, what), False,
                            lambda b, n, f=folder, c=code_of[folder], d=damage, cd=crysin_damage:
                            damaged_heavy(b, n, f, c, d, cd)))
            else:
                case = fragment_of[folder]
                out.append((name, "solved or probably", "%s, %s, fragment road from %s" % (folder, what, case[3]),
                            False, lambda b, n, c=case, d=damage: damaged_fragment(b, n, c, d)))
    return out


def cases():
    """(name, expected, what, long, set-up(base, name))."""
    out = []
    for folder, code in HEAVY_SHARED:
        out.append(("holva-" + folder, "solved", "%s, heavy-atom road" % folder, False,
                    lambda b, n, f=folder, c=code: shared_heavy(b, n, f, c)))
    for case in roads.FRAGMENT_CASES:
        expected = "not solved" if case[6] or case[0].endswith("_ring") else "solved"
        out.append(("orient-" + case[0], expected, "%s, fragment road from %s" % (case[1], case[3]), False,
                    lambda b, n, c=case: shared_fragment(b, n, c)))
    out += [
        ("pt2syn", "solved", "PT2SYN, HOLVA 5", False, lambda b, n: heavy_example(b, n, "pt2syn")),
        ("br4syn", "solved", "BR4SYN, HOLVA 5", False, lambda b, n: heavy_example(b, n, "br4syn")),
        ("phsyn", "solved", "PHSYN, ORIENT 5 from its atmod", False, fragment_example),
        ("cu3182", "solved", "CU3182, ORIENT 2 from the library benzene", True, cu3182),
        ("disorder-br4", "solved or probably", "BR4 molecule, half its light atoms split 1 A, HOLVA 5", False,
         lambda b, n: disordered(b, n, "p21c-four", "DISBR")),
        ("disorder-pt2", "solved or probably", "PT2 molecule, half its light atoms split 1 A, HOLVA 5", False,
         lambda b, n: disordered(b, n, "p21c-two", "DISPT")),
        ("disorder3-br4", "solved or probably",
         "BR4 molecule, 60 % of its light atoms over three sites 0.8 A from their own, HOLVA 5", False,
         lambda b, n: disordered(b, n, "p21c-four", "DISBR", 0.8, 3, 0.6)),
        ("disorder3-pt2", "solved or probably",
         "PT2 molecule, 60 % of its light atoms over three sites 0.8 A from their own, HOLVA 5", False,
         lambda b, n: disordered(b, n, "p21c-two", "DISPT", 0.8, 3, 0.6)),
        ("pt2syn-third", "not solved", "PT2SYN, every third reflection", False,
         lambda b, n: heavy_example(b, n, "pt2syn", every_third("pt2syn"))),
        ("pt2syn-blank1329", "not solved", "PT2SYN, blank record at 1329 of the .hkl", False,
         lambda b, n: heavy_example(b, n, "pt2syn", blank_at("pt2syn", 1329))),
        ("pt2syn-z8", "not solved", "PT2SYN, Z 8 in crysin (true 4)", False,
         lambda b, n: heavy_example(b, n, "pt2syn", crysin_change=lambda w: edit_crysin(w, "Z", "%9d" % 8))),
        ("pt2syn-p2", "not solved", "PT2SYN, P 2 in crysin for P 2_1/c", False,
         lambda b, n: heavy_example(b, n, "pt2syn", crysin_change=lambda w: edit_crysin(w, "SPGR", "P 2"))),
        ("pt2syn-random-i", "not solved", "PT2SYN cell, random intensities", False,
         lambda b, n: heavy_example(b, n, "pt2syn", random_intensities("pt2syn", 7))),
        ("pt2syn-heavy-right", "not solved", "PT2SYN, Pt right and the rest random (FCALC, no road)", False,
         lambda b, n: heavy_right_rest_random(b, n, "pt2syn", 11)),
        ("br4syn-heavy-right", "not solved", "BR4SYN, Br right and the rest random (FCALC, no road)", False,
         lambda b, n: heavy_right_rest_random(b, n, "br4syn", 12)),
        ("br4syn-third", "not solved", "BR4SYN, every third reflection", False,
         lambda b, n: heavy_example(b, n, "br4syn", every_third("br4syn"))),
    ]
    for size, seed in ((300, 1), (600, 2), (1000, 3), (1500, 4)):
        out.append(("br4syn-subset%d" % size, "not solved", "BR4SYN, %d random reflections" % size, False,
                    lambda b, n, s=size, d=seed: heavy_example(b, n, "br4syn", random_subset("br4syn", s, d))))
    for seed in (5, 6, 7, 8):
        out.append(("br4syn-subset1500-s%d" % seed, "not solved", "BR4SYN, 1500 random reflections (draw %d)" % seed,
                    False, lambda b, n, d=seed: heavy_example(b, n, "br4syn", random_subset("br4syn", 1500, d))))
    out.append(("pt2syn-formula6", "not solved", "PT2SYN, the formula C 2 PT 4 in crysin", False,
                lambda b, n: heavy_example(b, n, "pt2syn", crysin_change=lambda w: edit_crysin(
                    w, "FORMUL", "C      2.00 PT     4.00"))))
    for d_min in (1.7, 2.0):
        out.append(("br4syn-dmin%.1f" % d_min, "not solved", "BR4SYN, data cut to d_min %.1f A" % d_min, False,
                    lambda b, n, d=d_min: heavy_example(b, n, "br4syn", resolution_cut("br4syn", d))))
    out += [
        ("phsyn-p1-random", "not solved", "PHSYN declared P 1, nine random points, ORIENT 5", False,
         lambda b, n: random_search_model(b, n, "phsyn", True, 9)),
        # the road may well solve this one: the verdict is judged by the sites it finds
        ("phsyn-random", "as the sites say", "PHSYN, nine random points, ORIENT 5", False,
         lambda b, n: random_search_model(b, n, "phsyn", False, 9)),
    ]
    return out + damaged_cases() + published_cases()


COLUMNS = ["case", "expected", "sites found", "false atoms"] + [c for _, c in VERDICT_ROWS] + ["verdict", "status"]


def main():
    global TORMEX
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--tormex", default=str(ROOT / "build" / "bin" / "tormex"))
    p.add_argument("--only", default="")
    p.add_argument("--keep", default="")
    p.add_argument("--skip-long", action="store_true")
    a = p.parse_args()
    TORMEX = Path(a.tormex).resolve()
    if not TORMEX.is_file():
        sys.exit("no tormex command at %s" % TORMEX)
    only = [c for c in a.only.split(",") if c]
    base = Path(a.keep).resolve() if a.keep else Path(tempfile.mkdtemp(prefix="tormex-verdict."))
    base.mkdir(parents=True, exist_ok=True)
    rows = []
    try:
        for name, expected, what, long, setup in cases():
            if (only and name not in only) or (a.skip_long and long and not only):
                continue
            print("case %s" % name, file=sys.stderr, flush=True)
            work, status, out, reference = setup(base, name)
            row = figures(work, out)
            row["case"] = "%s: %s" % (name, what)
            row["expected"] = expected
            row["status"] = str(status)
            row["sites found"], row["false atoms"] = compare(reference, work)
            rows.append(row)
    finally:
        if not a.keep:
            shutil.rmtree(base, ignore_errors=True)
    command = " ".join(shlex.quote(x) for x in [PYTHON] + sys.argv)
    commit = subprocess.run(["git", "-C", str(ROOT), "describe", "--always", "--dirty"], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL).stdout.decode().strip() or "?"
    print("Command: `%s`  " % command)
    print("Date: %s  " % datetime.datetime.now().astimezone().strftime("%Y-%m-%d %H:%M %Z"))
    print("Program: %s (checkout %s)\n" % (TORMEX, commit))
    print(roads.table(COLUMNS, rows))


if __name__ == "__main__":
    main()
