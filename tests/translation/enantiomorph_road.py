#!/usr/bin/python3
"""A synthetic crystal in an enantiomorphous space group, built from a published molecule.

Usage: enantiomorph_road.py <structure folder> <output folder> <seed>

Takes the non-H atoms of the published model's asymmetric unit, made whole over the lattice and
symmetry of its crystal (a bond is a distance of at most the sum of the covalent radii plus 0.4 A),
and lays the molecule into P 41 21 2 (a = b = 12.5, c = 28.0 A, Z = 8) in a seeded random
orientation and place, drawn again until no atom of one copy comes closer than 3.2 A to an atom of
another copy. The molecule keeps its hand: no improper operation touches it, so the crystal and its
inverse in P 43 21 2 are different structures for a search that is told P 41 21 2.

Writes into the output folder the model as a CIF (cell, space group, formula, Z, Mo radiation, the
atom sites with U(iso) 0.04) and a reflection file `synthetic.hkl` (SHELX HKLF 4) that lists every
unique reflection to 0.9 A once, with the intensity of the model (gemmi's structure factors, no
anomalous scattering); the tests calculate their observed data from the model again with the
program's own FCALG and read only the indices from this file.

Prints "ATOMS <n>", "FORMULA <formula>", "PLACED <draws>" and "CLOSEST <distance between copies, A>".
"""
import itertools
import math
import os
import random
import sys

import gemmi
import numpy as np

CELL = (12.5, 12.5, 28.0, 90.0, 90.0, 90.0)
GROUP = "P 41 21 2"
Z = 8
U_ISO = 0.04
D_MIN = 0.9
CONTACT = 3.2
BOND_TOLERANCE = 0.4


def whole_molecule(st):
    """The non-H sites (label, element, Cartesian position) joined into one molecule: each atom
    taken at the image of it that bonds to an atom already placed."""
    sites = [s for s in st.sites if s.element.name not in ("H", "D")]
    ops = gemmi.find_spacegroup_by_name(st.spacegroup_hm).operations()
    placed = {0: st.cell.orthogonalize(sites[0].fract)}
    grown = True
    while grown:
        grown = False
        for j, s in enumerate(sites):
            if j in placed:
                continue
            for i, p in list(placed.items()):
                limit = sites[i].element.covalent_r + s.element.covalent_r + BOND_TOLERANCE
                best = None
                for op in ops:
                    f = op.apply_to_xyz([s.fract.x, s.fract.y, s.fract.z])
                    for a in (-1, 0, 1):
                        for b in (-1, 0, 1):
                            for c in (-1, 0, 1):
                                y = st.cell.orthogonalize(gemmi.Fractional(f[0] + a, f[1] + b, f[2] + c))
                                d = y.dist(p)
                                if d <= limit and (best is None or d < best[0]):
                                    best = (d, y)
                if best is not None:
                    placed[j] = best[1]
                    grown = True
                    break
    if len(placed) != len(sites):
        raise SystemExit("the asymmetric unit is not one molecule")
    return [(sites[j].label, sites[j].element.name, placed[j]) for j in range(len(sites))]


def random_rotation(g):
    u1, u2, u3 = g.random(), g.random(), g.random()
    a, b = math.sqrt(1.0 - u1), math.sqrt(u1)
    w, x, y, z = b * math.cos(2 * math.pi * u3), a * math.sin(2 * math.pi * u2), a * math.cos(2 * math.pi * u2), \
        b * math.sin(2 * math.pi * u3)
    return [[1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)],
            [2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)],
            [2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)]]


def closest_contact(cell, ops, fract):
    """The shortest distance between an atom and an atom of another copy of the molecule: every
    operator and lattice translation but the identity itself."""
    x = np.array(fract)
    orth = np.array(cell.orthogonalization_matrix.tolist())
    best = 1e9
    for k, op in enumerate(ops):
        rot = np.array(op.rot, dtype=float) / op.DEN
        tra = np.array(op.tran, dtype=float) / op.DEN
        y = x @ rot.T + tra
        d = y[:, None, :] - x[None, :, :]
        d -= np.round(d)
        for shift in itertools.product((-1, 0, 1), repeat=3):
            if k == 0 and shift == (0, 0, 0):
                continue
            e = (d + np.array(shift)) @ orth.T
            best = min(best, float(np.sqrt((e ** 2).sum(axis=-1)).min()))
    return best


def main():
    folder, out, seed = sys.argv[1], sys.argv[2], int(sys.argv[3])
    cif = sorted(f for f in os.listdir(folder) if f.endswith(".cif"))
    st = None
    for name in cif:
        s = gemmi.read_small_structure(os.path.join(folder, name))
        if s.sites:
            st = s
            break
    if st is None:
        raise SystemExit("no CIF with atom sites in " + folder)
    molecule = whole_molecule(st)
    n = len(molecule)
    centre = [sum(p[2][k] for p in molecule) / n for k in range(3)]
    local = [[p[2][k] - centre[k] for k in range(3)] for p in molecule]

    cell = gemmi.UnitCell(*CELL)
    ops = list(gemmi.find_spacegroup_by_name(GROUP).operations())
    g = random.Random(seed)
    for draw in range(1, 5001):
        R = random_rotation(g)
        t = [g.random(), g.random(), g.random()]
        fract = []
        for v in local:
            r = [sum(R[i][k] * v[k] for k in range(3)) for i in range(3)]
            f = cell.fractionalize(gemmi.Position(*r))
            fract.append([f.x + t[0], f.y + t[1], f.z + t[2]])
        closest = closest_contact(cell, ops, fract)
        if closest >= CONTACT:
            break
    else:
        raise SystemExit("no place free of contacts in 5000 draws")

    counts = {}
    for _, e, _ in molecule:
        counts[e] = counts.get(e, 0) + 1
    order = sorted(counts, key=lambda e: (e != "C", e))
    formula = " ".join("%s%d" % (e, counts[e]) for e in order)

    os.makedirs(out, exist_ok=True)
    lines = [
        "data_synthetic",
        "_cell_length_a %.4f" % CELL[0], "_cell_length_b %.4f" % CELL[1], "_cell_length_c %.4f" % CELL[2],
        "_cell_angle_alpha %.4f" % CELL[3], "_cell_angle_beta %.4f" % CELL[4], "_cell_angle_gamma %.4f" % CELL[5],
        "_space_group_name_H-M_alt '%s'" % GROUP,
        "_cell_formula_units_Z %d" % Z,
        "_chemical_formula_sum '%s'" % formula,
        "_diffrn_radiation_wavelength 0.71073",
        "loop_", "_space_group_symop_operation_xyz",
    ]
    lines += ["'%s'" % op.triplet() for op in ops]
    lines += ["loop_", "_atom_site_label", "_atom_site_type_symbol", "_atom_site_fract_x", "_atom_site_fract_y",
              "_atom_site_fract_z", "_atom_site_U_iso_or_equiv", "_atom_site_occupancy"]
    for (label, e, _), f in zip(molecule, fract):
        w = [v - math.floor(v) for v in f]
        lines.append("%s %s %.6f %.6f %.6f %.4f 1" % (label, e, w[0], w[1], w[2], U_ISO))
    with open(os.path.join(out, "synthetic.cif"), "w") as fh:
        fh.write("\n".join(lines) + "\n")

    # every unique reflection to D_MIN with the model's intensity
    small = gemmi.read_small_structure(os.path.join(out, "synthetic.cif"))
    small.change_occupancies_to_crystallographic()
    calc = gemmi.StructureFactorCalculatorX(small.cell)
    hm = gemmi.find_spacegroup_by_name(GROUP)
    asu = gemmi.ReciprocalAsu(hm)
    limit = [int(CELL[i] / D_MIN) + 1 for i in range(3)]
    rows = []
    for h in range(-limit[0], limit[0] + 1):
        for k in range(-limit[1], limit[1] + 1):
            for l in range(-limit[2], limit[2] + 1):
                if (h, k, l) == (0, 0, 0) or not asu.is_in([h, k, l]):
                    continue
                if hm.operations().is_systematically_absent([h, k, l]):
                    continue
                if small.cell.calculate_d([h, k, l]) < D_MIN:
                    continue
                f = calc.calculate_sf_from_small_structure(small, [h, k, l])
                rows.append((h, k, l, abs(f) ** 2))
    top = max(r[3] for r in rows)
    scale = 50000.0 / top
    with open(os.path.join(out, "synthetic.hkl"), "w") as fh:
        for h, k, l, i in rows:
            v = i * scale
            fh.write("%4d%4d%4d%8.2f%8.2f\n" % (h, k, l, v, max(0.5, 0.02 * v + 1.0)))
        fh.write("%4d%4d%4d%8.2f%8.2f\n" % (0, 0, 0, 0.0, 0.0))
    print("ATOMS %d" % n)
    print("FORMULA %s" % formula.replace(" ", ""))
    print("PLACED %d" % draw)
    print("CLOSEST %.3f" % closest)


if __name__ == "__main__":
    main()
