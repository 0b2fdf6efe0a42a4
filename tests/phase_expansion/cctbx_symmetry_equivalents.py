#!/usr/bin/python3
"""Reference equivalents of reflections under a space group, computed with cctbx.

Usage: cctbx_symmetry_equivalents.py "<space group symbol>" <largest index>

Prints the stored operators of the group as the crystal-data record keeps them (the rotation
rows and translation of each operator of cctbx's list without inversion and centring), then for
every index triple of the box that the group does not extinguish one line
    R h k l n  h1 k1 l1 a1  ...  hn kn ln an
with the n distinct equivalents h' = h R of cctbx's own list (Friedel mates included for a
centrosymmetric group) and the phase a' in degrees, 0..359, that each adds to the phase of h.
"""
import sys

from cctbx import miller, sgtbx


def main():
    symbol = sys.argv[1]
    m = int(sys.argv[2])
    sg = sgtbx.space_group_info(symbol).group()
    if sg.is_centric() and not sg.is_origin_centric():
        sys.exit("the group's centre of symmetry is not at the origin")
    print("GROUP", sg.n_smx())
    for i in range(sg.n_smx()):
        op = sg(i)
        print("OP", " ".join(str(v) for v in op.r().num()), " ".join("%.9f" % v for v in op.t().as_double()))
    for h in range(-m, m + 1):
        for k in range(-m, m + 1):
            for l in range(-m, m + 1):
                hkl = (h, k, l)
                if hkl == (0, 0, 0) or sg.is_sys_absent(hkl):
                    continue
                eq = miller.sym_equiv_indices(sg, hkl).indices()
                out = ["R", str(h), str(k), str(l), str(len(eq))]
                for e in eq:
                    shift = (-e.ht() * 360 // e.t_den()) % 360 if (e.ht() * 360) % e.t_den() == 0 else -1
                    out += [str(v) for v in e.h()] + [str(shift)]
                print(" ".join(out))


if __name__ == "__main__":
    main()
