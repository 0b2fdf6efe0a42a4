#!/usr/bin/python3
"""Time cctbx's direct structure-factor summation for the pass that the structure-factor benchmark
measures.

Usage: cctbx_structure_factor_timing.py <structure folder> <scattering factors> <indices>

The model is the published one (non-H sites of the CIF with atom sites, isotropic B(eq)), the
scattering factors are the run's own (one line per type: element, a1 b1 .. a4 b4 c, f', f''), and
the indices are the run's stored reflections (one "h k l" a line). cctbx computes F for every
index by direct summation (structure_factors_from_scatterers, algorithm "direct"), on one thread.
A peer of bench_compare.hpp (see peer_loop.py): each repetition computes F of every index and
gives "<reflections> <sites> <operators summed>", where the operators summed are those of the
group without its centring translations and, in a centrosymmetric group, without the inversion
partners (the terms the summation evaluates).
"""
import math
import os
import sys

from cctbx import adptbx, crystal, miller, sgtbx, uctbx, xray
from cctbx.array_family import flex
from cctbx.eltbx import xray_scattering

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "calculation"))
import structure_model_files as smf  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from peer_loop import serve  # noqa: E402


def main():
    folder, factors, indices = sys.argv[1:4]
    path, st = smf.model_structure(folder)
    coeff = smf.run_scattering_factors(factors)
    sym = crystal.symmetry(unit_cell=uctbx.unit_cell(st.cell.parameters),
                           space_group_info=sgtbx.space_group_info("Hall: " + smf.space_group(path, st).hall))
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
    group = sym.space_group()
    found = "%d %d %d" % (hkl.size(), scatterers.size(), group.n_smx())

    def work():
        ms.structure_factors_from_scatterers(xs, algorithm="direct").f_calc()
        return found

    serve("cctbx direct summation", work)


if __name__ == "__main__":
    main()
