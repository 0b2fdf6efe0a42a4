#!/usr/bin/python3
"""A synthetic structure for the phase-expansion road, written as a structure folder.

Usage: road_synthetic.py write <case> <output folder> <compound code>

A case is a small molecule built by synthetic_heavy_atoms.py (tests/patterson) from a fixed seed:
heavy atoms among chains of light atoms (C, N, O, no H), B about 3 A^2. The cases here are
groups without a centre of symmetry whose heavy atoms alone are centrosymmetric about a point
(one heavy atom in P2_1: the atom and its screw image are related by the centre halfway between
them), so that the phases of the heavy atoms cannot tell the hand of the light atoms.

write: the output folder as a shared structure folder looks, so that the readers of the
published models (structure_model_files.py, gelmor_phase_error.py, recycling_compare.py) take it
as they take the real data:
  <code>.cif  cell, space group and its operators, formula of the cell contents, Z, wavelength
              (Mo K-alpha) and the atom sites (label, element, x, y, z, U(iso), occupancy 1)
  <code>.hkl  SHELX HKLF 4: the intensities |F_calc|^2 of the unique reflections to 0.8 A, with
              counting noise (as synthetic_heavy_atoms.py writes them); ended by 0 0 0
and prints
  ATOMS <heavy atoms> <light atoms>   (per asymmetric unit)
  REFLECTIONS <number>
  HEAVY <element> <x> <y> <z>         (per heavy atom of the asymmetric unit)
  CENTRE <x> <y> <z>                  (the centre of symmetry of the heavy atoms)
"""
import math
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "patterson"))
import synthetic_heavy_atoms as shm  # noqa: E402

CASES = {
    # name: group, dialog symbol, SHELX LATT, cell, heavy element, heavy and light atoms per
    # asymmetric unit, seed; five molecules in one cell
    "p21-one-%d" % n: ("P 1 21 1", "P 21", -1, (9.84, 10.42, 11.63, 90.0, 101.3, 90.0), "BR", 1, 30, 5104 + n)
    for n in range(1, 6)
}


def centre(c, x):
    """The point halfway between the heavy atom x and its screw image, a centre of the pair."""
    images = c.images(np.asarray(x))
    y = images[1]
    return (np.asarray(x) + y) / 2.0


def write(case, out, code):
    shm.CASES[case] = CASES[case]
    group, _, _, cell, heavy, n_heavy, n_light, _ = CASES[case]
    c, sites, elements, rng = shm.build(case)
    xs = shm.structure(case, c, sites, elements, rng)
    fc = xs.structure_factors(d_min=shm.D_MIN, algorithm="direct").f_calc()
    i_calc = fc.as_intensity_array().data().as_numpy_array()
    i_calc *= 60000.0 / i_calc.max()
    sigma = np.sqrt(i_calc + (0.015 * i_calc) ** 2) + 1.0
    i_obs = i_calc + rng.normal(size=i_calc.size) * sigma
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, code.lower() + ".hkl"), "w") as f:
        for h, i, s in zip(fc.indices(), i_obs, sigma):
            f.write("%4d%4d%4d%8.2f%8.2f\n" % (h[0], h[1], h[2], i, s))
        f.write("%4d%4d%4d%8.2f%8.2f\n" % (0, 0, 0, 0.0, 0.0))
    z = len(c.ops)
    types = sorted(set(elements), key=lambda e: (e != "C", e))
    formula = " ".join("%s%d" % (e.capitalize(), elements.count(e)) for e in types)
    with open(os.path.join(out, code.lower() + ".cif"), "w") as f:
        f.write("data_%s\n" % code.lower())
        f.write("_chemical_formula_sum '%s'\n" % formula)
        f.write("_space_group_name_H-M_alt '%s'\n" % group)
        f.write("loop_\n_space_group_symop_operation_xyz\n")
        for op in c.group.all_ops():
            f.write("'%s'\n" % op.as_xyz())
        for name, v in zip(("a", "b", "c", "alpha", "beta", "gamma"), cell):
            f.write("_cell_length_%s %.4f\n" % (name, v) if len(name) == 1 else "_cell_angle_%s %.3f\n" % (name, v))
        f.write("_cell_formula_units_Z %d\n" % z)
        f.write("_diffrn_radiation_wavelength %.5f\n" % shm.WAVELENGTH)
        f.write("loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
                "_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n_atom_site_occupancy\n")
        for sc in xs.scatterers():
            u = sc.u_iso
            f.write("%s %s %.6f %.6f %.6f %.5f 1\n" % (sc.label, sc.scattering_type, sc.site[0], sc.site[1],
                                                      sc.site[2], u))
    print("ATOMS %d %d" % (n_heavy, n_light))
    print("REFLECTIONS %d" % fc.size())
    for x, e in zip(sites[:n_heavy], elements[:n_heavy]):
        print("HEAVY %s %.6f %.6f %.6f" % (e, x[0], x[1], x[2]))
    print("CENTRE %.6f %.6f %.6f" % tuple(centre(c, sites[0])))


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "write":
        write(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main()
