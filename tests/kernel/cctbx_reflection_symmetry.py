#!/usr/bin/python3
"""Reference data for the reflection-symmetry tests, computed with cctbx.

Usage: cctbx_reflection_symmetry.py "<space group symbol>" <max sin(theta)/lambda>

Prints the group as the crystal-data record stores it (stored operators without the inversion and
the centring, centrosymmetry flag, lattice type, centring vectors), the reciprocal metric of a
cell that fits the crystal system, and then for every index triple (both Friedel halves) inside
the resolution limit: systematic absence, centric flag, epsilon factor, restricted phase angle,
sin(theta)/lambda and the representative triples of its classes of equivalents without and with
Friedel's law.
"""
import sys

from cctbx import crystal, miller, sgtbx, uctbx
from cctbx.array_family import flex

CELLS = {
    "Triclinic": (7.9, 8.9, 11.4, 107.0, 92.0, 103.5),
    "Monoclinic": (10.5, 12.0, 9.0, 90.0, 105.0, 90.0),
    "Orthorhombic": (8.0, 10.0, 12.0, 90.0, 90.0, 90.0),
    "Tetragonal": (9.0, 9.0, 12.0, 90.0, 90.0, 90.0),
    "Trigonal": (10.0, 10.0, 14.0, 90.0, 90.0, 120.0),
    "Hexagonal": (10.0, 10.0, 14.0, 90.0, 90.0, 120.0),
    "Cubic": (12.0, 12.0, 12.0, 90.0, 90.0, 90.0),
}
LATTICE_CODES = {"P": 1, "A": 2, "B": 3, "C": 4, "I": 5, "F": 6, "R": 7}


def main():
    symbol = sys.argv[1]
    stl_max = float(sys.argv[2])
    info = sgtbx.space_group_info(symbol)
    sg = info.group()
    if sg.is_centric() and not sg.is_origin_centric():
        sys.exit("the group's centre of symmetry is not at the origin")
    system = sg.crystal_system()
    cell = CELLS[system]
    if symbol.endswith(":R"):
        cell = (8.0, 8.0, 8.0, 75.0, 75.0, 75.0)
    if system == "Monoclinic" and info.group().n_smx() == 2:
        r = sg(1).r().num()
        if r[8] == 1:  # twofold along c
            cell = (8.0, 9.0, 10.0, 90.0, 90.0, 110.0)
    uc = uctbx.unit_cell(cell)
    icent = 2 if sg.is_centric() else 1
    ilatt = LATTICE_CODES[sg.conventional_centring_type_symbol()]
    print("GROUP", ilatt, icent, sg.n_smx(), sg.n_ltr())
    for i in range(sg.n_smx()):
        op = sg(i)
        r = op.r().num()
        t = op.t().as_double()
        print("OP", " ".join(str(v) for v in r), " ".join("%.9f" % v for v in t))
    for i in range(sg.n_ltr()):
        print("LTR", " ".join("%.9f" % v for v in sg(i, 0, 0).t().as_double()))
    g = uc.reciprocal_metrical_matrix()  # a*a*, b*b*, c*c*, a*b*, a*c*, b*c*
    print("SSMAT", " ".join("%.10e" % v for v in g))

    sym = crystal.symmetry(unit_cell=uc, space_group_info=info)
    d_min = 1.0 / (2.0 * stl_max)
    hmax = [int(d_min ** -1 / x) + 1 for x in uc.reciprocal_parameters()[:3]]
    indices = flex.miller_index()
    for h in range(-hmax[0], hmax[0] + 1):
        for k in range(-hmax[1], hmax[1] + 1):
            for l in range(-hmax[2], hmax[2] + 1):
                if (h, k, l) == (0, 0, 0):
                    continue
                if uc.stol((h, k, l)) <= stl_max:
                    indices.append((h, k, l))
    friedel = miller.set(sym, indices, anomalous_flag=False).map_to_asu().indices()
    anomalous = miller.set(sym, indices, anomalous_flag=True).map_to_asu().indices()
    for n, h in enumerate(indices):
        absent = int(sg.is_sys_absent(h))
        centric = int(sg.is_centric(h))
        eps = sg.epsilon(h)
        angle = sg.phase_restriction(h).ht_angle(True) if centric else -1.0
        print("R", *h, absent, centric, eps, "%.4f" % angle, "%.7f" % uc.stol(h),
              *friedel[n], *anomalous[n])


if __name__ == "__main__":
    main()
