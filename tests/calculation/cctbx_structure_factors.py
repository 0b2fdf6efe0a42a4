#!/usr/bin/python3
"""cctbx reference for the structure-factor pass on a real structure.

Usage: cctbx_structure_factors.py <structure folder> <scattering factors> <pass dump>

The model is the published one as the run's atom file holds it (non-H sites of the CIF, isotropic
B(eq)); the scattering factors are the run's own (the four Gaussians, c, f' and f'' of each type, as the run
read them from its crystal data). The dump has "h k l Fo Fp phi" per stored reflection and a first line "SCALE s R r".
cctbx's direct summation gives F for the same indices. Prints one line:
"CMP <n> <n compared> <max rel |F| err> <n phases> <max phase err deg> <R tormex> <R1 cctbx>".
"""
import glob
import math
import os
import sys

import gemmi
from cctbx import adptbx, crystal, miller, sgtbx, uctbx, xray
from cctbx.array_family import flex
from cctbx.eltbx import xray_scattering


def model(folder):
    for path in sorted(glob.glob(os.path.join(folder, "*.cif"))):
        st = gemmi.read_small_structure(path)
        if len(st.sites) > 0:
            return st
    raise SystemExit("no model in " + folder)


def sfac(path):
    # one line per atom type of the run: element, a1 b1 a2 b2 a3 b3 a4 b4 c f' f''
    out = {}
    for line in open(path):
        v = line.split()
        if len(v) < 12:
            continue
        n = [float(x) for x in v[1:12]]
        out[v[0].upper()] = (n[0:8:2], n[1:8:2], n[8], n[9], n[10])
    return out


def main():
    folder, crysda, dump = sys.argv[1:4]
    st = model(folder)
    coeff = sfac(crysda)
    sym = crystal.symmetry(unit_cell=uctbx.unit_cell(st.cell.parameters),
                           space_group_info=sgtbx.space_group_info("Hall: " + st.find_spacegroup().hall))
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
    xs = xray.structure(crystal_symmetry=sym, scatterers=scatterers)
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
    n_cmp = n_ph = 0
    max_rel = max_ph = 0.0
    num = den = 0.0
    for i in range(len(fo)):
        a = abs(fc[i])
        num += abs(scale * fo[i] - a)
        den += scale * fo[i]
        if a > 0.01 * f000:
            n_cmp += 1
            max_rel = max(max_rel, abs(fp[i] - a) / a)
            if a > 0.05 * f000:
                n_ph += 1
                d = (ph[i] - math.degrees(math.atan2(fc[i].imag, fc[i].real))) % 360.0
                max_ph = max(max_ph, min(d, 360.0 - d))
    print("CMP %d %d %.6f %d %.4f %.4f %.4f" % (len(fo), n_cmp, max_rel, n_ph, max_ph, r_ours, num / den))


if __name__ == "__main__":
    main()
