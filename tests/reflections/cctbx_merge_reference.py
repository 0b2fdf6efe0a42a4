#!/usr/bin/python3
"""Reference figures for the reflection-merge cross-check, computed with cctbx and gemmi.

Usage: cctbx_merge_reference.py <cif> <hkl> [max sin(theta)/lambda]

The CIF gives the cell, the symmetry operators, the sum formula and Z; the hkl file is a SHELX
HKLF 4 file (3I4, 2F8.2, ended by 0 0 0 or by its end). The squared amplitudes are taken as the
program's reader and merge take them (F = sqrt(max(F^2, sigma/100, 1.0E-4)), at least 0.01), the
systematic absences are removed, and the symmetry equivalents and Friedel mates are merged by
cctbx (merge_equivalents, non-anomalous, plain mean of F^2). Printed:

  GROUP ilatt icent nsmx nltr isyst iuniq
  OP r11 r12 r13 r21 r22 r23 r31 r32 r33 t1 t2 t3     (the stored operators, no inversion)
  CELL a b c alpha beta gamma
  TYPE symbol Z count a1 b1 a2 b2 a3 b3 a4 b4 c      (IT92 coefficients, count per cell)
  READ records
  MERGED n
  R code F                                           (code = the largest |40000 h + 200 k + l|
                                                      over the equivalents and their opposites)
  WILSON B K                                         (cctbx Wilson plot: B and the amplitude scale)
"""
import re
import sys

import gemmi
from cctbx import crystal, miller, sgtbx, statistics, uctbx
from cctbx.array_family import flex

LATTICE_CODES = {"P": 1, "A": 2, "B": 3, "C": 4, "I": 5, "F": 6, "R": 7}
SYSTEMS = {"Triclinic": 1, "Monoclinic": 2, "Orthorhombic": 3, "Tetragonal": 4,
           "Trigonal": 6, "Hexagonal": 7, "Cubic": 8}


def number(text):
    return float(re.sub(r"\(\d+\)$", "", text))


def read_cif(path):
    block = gemmi.cif.read(path).sole_block()
    cell = [number(block.find_value("_cell_" + k)) for k in
            ("length_a", "length_b", "length_c", "angle_alpha", "angle_beta", "angle_gamma")]
    ops = None
    for tag in ("_space_group_symop_operation_xyz", "_symmetry_equiv_pos_as_xyz"):
        col = block.find_values(tag)
        if len(col) > 0:
            ops = [gemmi.cif.as_string(v) for v in col]
            break
    formula = gemmi.cif.as_string(block.find_value("_chemical_formula_sum"))
    z = number(block.find_value("_cell_formula_units_Z"))
    return cell, ops, formula, z


def parse_formula(text):
    counts = {}
    for sym, n in re.findall(r"([A-Z][a-z]?)\s*([0-9.]*)", text):
        counts[sym] = counts.get(sym, 0.0) + (float(n) if n else 1.0)
    return counts


def read_hkl(path):
    indices, values, sigmas = [], [], []
    with open(path) as f:
        for line in f:
            line = line.rstrip("\r\n")
            h, k, l = (int(line[i:i + 4] or 0) for i in (0, 4, 8))
            if abs(h) + abs(k) + abs(l) == 0:
                break
            indices.append((h, k, l))
            values.append(float(line[12:20]))
            sigmas.append(float(line[20:28]))
    return indices, values, sigmas


def main():
    cif, hkl = sys.argv[1], sys.argv[2]
    stl_limit = float(sys.argv[3]) if len(sys.argv) > 3 else None
    cell, ops, formula, z = read_cif(cif)
    sg = sgtbx.space_group()
    for op in ops:
        sg.expand_smx(sgtbx.rt_mx(op.replace(" ", "")))
    info = sgtbx.space_group_info(group=sg)
    if sg.is_centric() and not sg.is_origin_centric():
        sys.exit("the centre of symmetry is not at the origin")
    uc = uctbx.unit_cell(cell)
    cs = crystal.symmetry(unit_cell=uc, space_group_info=info)

    system = SYSTEMS[sg.crystal_system()]
    iuniq = 0
    if system == 2:
        for i in range(sg.n_smx()):
            r = sg(i).r().num()
            if r != (1, 0, 0, 0, 1, 0, 0, 0, 1):
                diag = (r[0], r[4], r[8])
                # a twofold axis keeps its own direction, a mirror reverses it
                iuniq = 1 + (diag.index(1) if diag.count(-1) == 2 else diag.index(-1))
                break
    print("GROUP", LATTICE_CODES[sg.conventional_centring_type_symbol()],
          2 if sg.is_centric() else 1, sg.n_smx(), sg.n_ltr(), system, iuniq)
    for i in range(sg.n_smx()):
        op = sg(i)
        print("OP", " ".join(str(v) for v in op.r().num()),
              " ".join("%.9f" % v for v in op.t().as_double()))
    print("CELL", " ".join("%.6f" % v for v in cell))

    counts = parse_formula(formula)
    for sym, n in counts.items():
        el = gemmi.Element(sym)
        c = el.it92
        coeffs = []
        for a, b in zip(c.a, c.b):
            coeffs += [a, b]
        coeffs.append(c.c)
        print("TYPE", sym, el.atomic_number, "%.4f" % (n * z), " ".join("%.6f" % v for v in coeffs))

    indices, values, sigmas = read_hkl(hkl)
    print("READ", len(indices))
    data = flex.double()
    for f2, s in zip(values, sigmas):
        f = max(max(f2, s / 100.0, 1.0e-4) ** 0.5, 0.01)
        data.append(f * f)
    mset = miller.set(cs, flex.miller_index(indices), anomalous_flag=False)
    arr = miller.array(mset, data=data)
    arr = arr.select(~arr.sys_absent_flags().data())
    if stl_limit is not None:
        arr = arr.select(arr.sin_theta_over_lambda_sq().data() <= stl_limit * stl_limit)
    merged = arr.merge_equivalents().array()
    rots = [sg(i).r().num() for i in range(sg.n_smx())]
    print("MERGED", merged.size())
    for (h, k, l), i2 in zip(merged.indices(), merged.data()):
        code = 0
        for r in rots:
            hh = h * r[0] + k * r[3] + l * r[6]
            kk = h * r[1] + k * r[4] + l * r[7]
            ll = h * r[2] + k * r[5] + l * r[8]
            code = max(code, abs(40000 * hh + 200 * kk + ll))
        print("R", code, "%.9g" % (i2 ** 0.5))

    f_obs = merged.array(data=flex.sqrt(merged.data())).set_observation_type_xray_amplitude()
    f_obs.setup_binner(n_bins=9)
    asu = {sym: n * z / sg.order_z() for sym, n in counts.items()}
    wp = statistics.wilson_plot(f_obs, asu)
    print("WILSON %.4f %.6f" % (wp.wilson_b, wp.wilson_k))


if __name__ == "__main__":
    main()
