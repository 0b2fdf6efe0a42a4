#!/usr/bin/python3
"""Time cctbx's direct structure-factor summation for the pass that the structure-factor benchmark
measures.

Usage: cctbx_structure_factor_timing.py <structure folder> <scattering factors> <indices> [repeats]

The model is the published one (non-H sites of the CIF with atom sites, isotropic B(eq)), the
scattering factors are the run's own (one line per type: element, a1 b1 .. a4 b4 c, f', f''), and
the indices are the run's stored reflections (one "h k l" a line). cctbx computes F for every
index by direct summation (structure_factors_from_scatterers, algorithm "direct"), on one thread.
Prints the best time of the repeats:
"CCTBX <reflections> <sites> <operators summed> <seconds>", where the operators summed are those of
the group without its centring translations and, in a centrosymmetric group, without the
inversion partners (the terms the summation evaluates).
"""
import glob
import math
import os
import sys
import time

import gemmi
from cctbx import adptbx, crystal, miller, sgtbx, uctbx, xray
from cctbx.array_family import flex
from cctbx.eltbx import xray_scattering


def model(folder):
    for path in sorted(glob.glob(os.path.join(folder, "*.cif"))):
        st = gemmi.read_small_structure(path)
        if len(st.sites) > 0:
            return path, st
    raise SystemExit("no model in " + folder)


def space_group(path, st):
    """The space group of the CIF: its name, else its operators (an older name such as "P2(1)/c"
    is not read by gemmi)."""
    sg = st.find_spacegroup()
    if sg is None:
        block = gemmi.cif.read(path).sole_block()
        for tag in ("_space_group_symop_operation_xyz", "_symmetry_equiv_pos_as_xyz"):
            ops = [gemmi.cif.as_string(o) for o in block.find_values(tag)]
            if ops:
                sg = gemmi.find_spacegroup_by_ops(gemmi.GroupOps([gemmi.Op(o) for o in ops]))
                break
    if sg is None:
        raise SystemExit("no space group in " + path)
    return sg


def sfac(path):
    out = {}
    for line in open(path):
        v = line.split()
        if len(v) < 12:
            continue
        n = [float(x) for x in v[1:12]]
        out[v[0].upper()] = (n[0:8:2], n[1:8:2], n[8], n[9], n[10])
    return out


def main():
    folder, factors, indices = sys.argv[1:4]
    repeats = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    path, st = model(folder)
    coeff = sfac(factors)
    sym = crystal.symmetry(unit_cell=uctbx.unit_cell(st.cell.parameters),
                           space_group_info=sgtbx.space_group_info("Hall: " + space_group(path, st).hall))
    scatterers = flex.xray_scatterer()
    for site in st.sites:
        el = site.element.name.upper()
        if el in ("H", "D"):
            continue
        sc = xray.scatterer(label=site.label, site=(site.fract.x, site.fract.y, site.fract.z),
                            u=adptbx.b_as_u(8.0 * math.pi * math.pi * site.u_iso), occupancy=site.occ or 1.0,
                            scattering_type=el)
        sc.fp, sc.fdp = coeff[el][3], coeff[el][4]
        scatterers.append(sc)
    # Only atoms exactly on a symmetry element sit there (cctbx's default of 0.5 Angstrom would
    # move a disordered atom near one onto it and count it once per site).
    xs = xray.structure(special_position_settings=sym.special_position_settings(min_distance_sym_equiv=0.002),
                        scatterers=scatterers)
    xs.scattering_type_registry(custom_dict={el: xray_scattering.gaussian(v[0], v[1], v[2])
                                             for el, v in coeff.items()})
    hkl = flex.miller_index()
    for line in open(indices):
        v = line.split()
        if len(v) >= 3:
            hkl.append((int(v[0]), int(v[1]), int(v[2])))
    ms = miller.set(sym, hkl, anomalous_flag=False)
    best = None
    for _ in range(repeats):
        t0 = time.perf_counter()
        ms.structure_factors_from_scatterers(xs, algorithm="direct").f_calc()
        dt = time.perf_counter() - t0
        best = dt if best is None else min(best, dt)
    group = sym.space_group()
    ops = group.n_smx()
    print("CCTBX %d %d %d %.6f" % (hkl.size(), scatterers.size(), ops, best))


if __name__ == "__main__":
    main()
