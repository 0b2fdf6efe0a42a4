#!/usr/bin/python3
"""Reference contacts of a real structure for the geometry tables.

Usage: checks_contacts_reference.py <structure folder> <limit in Angstrom>

The published non-H sites of the structure (gemmi's reading of its CIF) and its space group as
cctbx expands it. For every site i, every image g(x_j) of every site j under every operation g of
the group (centring and inversion included), moved to the lattice translate nearest to x_i, is a
contact when it lies within the limit (the limit included); an image of i itself closer than 0.2
Angstrom is i, while another site that close is a contact (a disordered part beside its twin); an
atom on a special position meets its partners once per operation, as the images are not merged.
The distances are computed in double precision with cctbx's unit cell.
Prints:
  CELL a b c alpha beta gamma
  GROUP <icent> <lattice 1..7> <operator>;<operator>;...   (the representative operators)
  HALL <Hall symbol, blanks written as _>
  ATOM x y z                                                (one per site, in CIF order)
  C i j d r11 r12 r13 r21 r22 r23 r31 r32 r33 z1 z2 z3      (one per contact, 1-based: the rotation
                                                            of the operation, and the fractional
                                                            vector from site i to the image)
"""
import math
import os
import sys

from cctbx import crystal, sgtbx

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "calculation"))
import structure_model_files as smf  # noqa: E402

LATTICES = {
    (): 1,
    ((0, 0.5, 0.5),): 2,
    ((0.5, 0, 0.5),): 3,
    ((0.5, 0.5, 0),): 4,
    ((0.5, 0.5, 0.5),): 5,
    ((0, 0.5, 0.5), (0.5, 0, 0.5), (0.5, 0.5, 0)): 6,
    ((1 / 3, 2 / 3, 2 / 3), (2 / 3, 1 / 3, 1 / 3)): 7,
}


def main():
    folder, limit = sys.argv[1], float(sys.argv[2])
    path, st = smf.model_structure(folder)
    sg_info = sgtbx.space_group_info("Hall: " + smf.space_group(path, st).hall)
    group = sg_info.group()
    if group.is_centric() and not group.is_origin_centric():
        raise SystemExit("inversion off the origin")
    ltr = tuple(tuple(round(float(x) / t.den(), 6) for x in t.num()) for t in group.ltr())[1:]
    key = min(LATTICES, key=lambda k: sum(abs(a - round(b, 6)) for u, v in zip(k, ltr) for a, b in zip(u, v)) +
              (0 if len(k) == len(ltr) else 99))
    cell = st.cell
    uc = crystal.symmetry(unit_cell=(cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma),
                          space_group_info=sg_info).unit_cell()
    print("CELL %.6f %.6f %.6f %.6f %.6f %.6f" % (cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma))
    ops = [str(group(i)) for i in range(group.n_smx())]
    print("GROUP %d %d %s" % (2 if group.is_centric() else 1, LATTICES[key], ";".join(ops)))
    print("HALL %s" % sg_info.type().hall_symbol().strip().replace(" ", "_"))
    sites = [s for s in st.sites if s.element.name not in ("H", "D")]
    xyz = [(s.fract.x, s.fract.y, s.fract.z) for s in sites]
    for x in xyz:
        print("ATOM %.6f %.6f %.6f" % x)
    all_ops = group.all_ops()
    if limit <= 0:
        return
    for i, xi in enumerate(xyz):
        for j, xj in enumerate(xyz):
            for g in all_ops:
                y = g * xj
                d = [b - a for a, b in zip(xi, y)]
                d = [v - math.floor(v + 0.5) for v in d]
                dist = uc.length(d)
                if dist > limit:
                    continue
                if i == j and dist < 0.2:
                    continue
                rot = " ".join("%d" % round(v) for v in g.r().as_double())
                print("C %d %d %.5f %s %.6f %.6f %.6f" % (i + 1, j + 1, dist, rot, d[0], d[1], d[2]))


if __name__ == "__main__":
    main()
