#!/usr/bin/python3
"""cctbx reference for the structure-factor pass on a real structure.

Usage: cctbx_structure_factors.py <structure folder> <scattering factors> <pass dump> <operators> <atoms>

The model is the published one as the run's atom file holds it (non-H sites of the CIF, isotropic
B(eq)); the scattering factors are the run's own (the four Gaussians, c, f' and f'' of each type, as the run
read them from its crystal data). The dump has "h k l Fo Fp phi" per stored reflection and a first line "SCALE s R r";
the operators are the pass's own (one line each: the rotation by rows, then the translation),
without the centring translations and the inversion; the atom file is the run's, whose coordinates
the table model takes as the pass reads them (a phase near the middle of a table step moves to the
next step with a change in the last digit of a coordinate).
cctbx's direct summation gives F for the same indices. Beside it, the table model: the same sum
with each term's phase as the pass takes it from its sine table (computed in single precision and
rounded to 1/10000 of a turn): how far the table alone puts the amplitudes from cctbx's, and how far
the pass is from the table model (the rest of its arithmetic: single-precision sums, interpolated
form factors).
Prints one line:
"CMP <n> <n compared> <max rel err> <n over 1e-3> <max rel err of the table model> <max rel err
beside the table model> <n phases> <max phase err deg> <R tormex> <R1 cctbx> <h k l of the worst>".
"""
import math
import os
import sys

import numpy as np

from cctbx import adptbx, crystal, miller, sgtbx, uctbx, xray
from cctbx.array_family import flex
from cctbx.eltbx import xray_scattering

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import structure_model_files as smf  # noqa: E402





def table_model(xs, coeff, hkl, operators, atoms):
    """F of every index as the pass sums it, in double precision but for the phases: over the
    group's operators without centring translations (those give the factor of the lattice) and,
    in a centrosymmetric group, without the inversion partners (the cosine alone, doubled); each
    term's phase taken in single precision as the pass computes it (the translation part h.t, then
    the rotated index times x, y and z) and rounded to 1/10000 of a turn by the pass's rule. The
    scatterers' weights carry occupancy and site symmetry."""
    f32 = np.float32
    h = np.array(list(hkl), dtype=float)
    uc = xs.unit_cell()
    stl2 = np.array([uc.d_star_sq(tuple(int(v) for v in row)) / 4.0 for row in h])
    group = xs.space_group()
    centric = group.is_centric()
    assert sum(1 for _ in open(operators)) == group.n_smx(), "the pass's operators are not the group's"
    if centric:
        assert group.is_origin_centric(), "inversion off the origin"
    ops = []
    for line in open(operators):
        v = [float(x) for x in line.split()]
        r = np.array(v[0:9]).reshape(3, 3)
        t = np.array(v[9:12], dtype=np.float32)
        hr = (h @ r).astype(f32)  # the equivalent index h R
        ad = (hr[:, 0] * 0).astype(f32)
        for i in range(3):
            ad = (ad + h[:, i].astype(f32) * t[i]).astype(f32)
        ops.append((hr, ad))
    sites = [[np.float32(v) for v in line.split()[2:5]] for line in open(atoms) if line.startswith("ATOM ")]
    assert len(sites) == xs.scatterers().size(), "the atom file is not the model"
    total = np.zeros(len(h), dtype=complex)
    for sc, site in zip(xs.scatterers(), sites):
        a_, b_, c_, fp_, fdp_ = coeff[sc.scattering_type]
        f = sum(a_[k] * np.exp(-b_[k] * stl2) for k in range(4)) + c_ + fp_
        w = sc.weight() * np.exp(-adptbx.u_as_b(sc.u_iso) * stl2) * (f + 1j * fdp_)
        x = np.array(site, dtype=f32)
        part = np.zeros(len(h), dtype=complex)
        for hr, ad in ops:
            trig = ad
            for i in range(3):
                trig = (trig + hr[:, i] * x[i]).astype(f32)
            trig = np.where(trig < 0, trig - f32(0.0001), trig).astype(f32)
            step = np.fmod(np.trunc(trig * f32(10000.0) + f32(0.5)), 10000.0)
            step = np.where(step <= 0, step + 10000.0, step)
            turns = step / 10000.0
            part += 2.0 * np.cos(2.0 * np.pi * turns) if centric else np.exp(2j * np.pi * turns)
        total += w * part
    return total * group.n_ltr()


def main():
    folder, crysda, dump, operators, atoms = sys.argv[1:6]
    path, st = smf.model_structure(folder)
    coeff = smf.run_scattering_factors(crysda)
    sym = crystal.symmetry(unit_cell=uctbx.unit_cell(st.cell.parameters),
                           space_group_info=sgtbx.space_group_info("Hall: " + smf.space_group(path, st).hall))
    scatterers = flex.xray_scatterer()
    for site in st.sites:
        el = site.element.name.upper()
        if el in ("H", "D"):
            continue
        b = 8.0 * math.pi * math.pi * site.u_iso
        sc = xray.scatterer(label=site.label, site=(site.fract.x, site.fract.y, site.fract.z),
                            u=adptbx.b_as_u(b), occupancy=site.occ or 1.0, scattering_type=el)
        sc.fp, sc.fdp = coeff[el][3], coeff[el][4]
        scatterers.append(sc)
    # Only atoms exactly on a symmetry element sit there (cctbx's default of 0.5 Angstrom would
    # move a disordered atom near one onto it and count it once per site).
    xs = xray.structure(special_position_settings=sym.special_position_settings(min_distance_sym_equiv=0.002),
                        scatterers=scatterers)
    custom = {el: xray_scattering.gaussian(v[0], v[1], v[2]) for el, v in coeff.items()}
    xs.scattering_type_registry(custom_dict=custom)
    rows = open(dump).read().split("\n")
    head = rows[0].split()
    scale, r_ours = float(head[1]), float(head[3])
    hkl, fo, fp, ph = flex.miller_index(), [], [], []
    for line in rows[1:]:
        if not line.strip():
            continue
        v = line.split()
        hkl.append((int(v[0]), int(v[1]), int(v[2])))
        fo.append(float(v[3]))
        fp.append(float(v[4]))
        ph.append(float(v[5]))
    ms = miller.set(sym, hkl, anomalous_flag=False)
    fc = ms.structure_factors_from_scatterers(xs, algorithm="direct").f_calc().data()
    # F(000) of the model: every scatterer's f at zero angle, all images
    f000 = 0.0
    for s in xs.scatterers():
        a_, b_, c_, fp_, fdp_ = coeff[s.scattering_type]
        f000 += s.occupancy * s.multiplicity() * (sum(a_) + c_ + fp_)
    table = table_model(xs, coeff, hkl, operators, atoms)
    n_cmp = n_ph = n_over = 0
    max_rel = max_ph = max_table = max_beside = 0.0
    worst = (0, 0, 0)
    num = den = 0.0
    for i in range(len(fo)):
        a = abs(fc[i])
        num += abs(scale * fo[i] - a)
        den += scale * fo[i]
        if a > 0.01 * f000:
            n_cmp += 1
            rel = abs(fp[i] - a) / a
            if rel > max_rel:
                max_rel, worst = rel, hkl[i]
            n_over += rel > 1e-3
            max_table = max(max_table, abs(abs(table[i]) - a) / a)
            max_beside = max(max_beside, abs(fp[i] - abs(table[i])) / a)
            if a > 0.05 * f000:
                n_ph += 1
                d = (ph[i] - math.degrees(math.atan2(fc[i].imag, fc[i].real))) % 360.0
                max_ph = max(max_ph, min(d, 360.0 - d))
    print("CMP %d %d %.6f %d %.6f %.6f %d %.4f %.4f %.4f %d %d %d" % (
        len(fo), n_cmp, max_rel, n_over, max_table, max_beside, n_ph, max_ph, r_ours, num / den,
        worst[0], worst[1], worst[2]))


if __name__ == "__main__":
    main()
