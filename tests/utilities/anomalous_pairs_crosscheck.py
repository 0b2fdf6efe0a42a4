#!/usr/bin/python3
"""Fc(h) and Fc(-h) with anomalous dispersion from cctbx, beside the Ridorer pair routine's.

Usage: anomalous_pairs_crosscheck.py <model file>

The model file holds, one record per line:
  CELL a b c alpha beta gamma
  SPGR <space-group symbol>
  SFAC <element> a1 b1 a2 b2 a3 b3 a4 b4 c f' f''     (the run's scattering factors)
  ATOM <element> x y z occupancy B                      (isotropic, B = 8 pi^2 U)
  ATOMA <element> x y z occupancy B11 B22 B33 B23 B13 B12   (anisotropic, B form of U_cif)
  HKL h k l Fc(h) Fc(-h)                                (the routine's values)

cctbx sums the same model directly (no phase or form-factor tables) with the same Gaussians and
f', f''. Prints one line per reflection "h k l Fp Fm cctbx_Fp cctbx_Fm", then
"MAXREL <largest |dF|/F> MAXDIFF <largest |d(Fp-Fm)|/F> FMAX <largest F> N <reflections>".
"""
import math
import sys

from cctbx import adptbx, crystal, eltbx, miller, xray
from cctbx.array_family import flex
import cctbx.eltbx.xray_scattering  # noqa: F401


def main():
    cell = None
    sym = None
    sfac = {}
    atoms = []
    refl = []
    for line in open(sys.argv[1]):
        v = line.split()
        if not v:
            continue
        if v[0] == "CELL":
            cell = tuple(float(x) for x in v[1:7])
        elif v[0] == "SPGR":
            sym = line[5:].strip()
        elif v[0] == "SFAC":
            n = [float(x) for x in v[2:13]]
            sfac[v[1].capitalize()] = n
        elif v[0] in ("ATOM", "ATOMA"):
            atoms.append((v[0], v[1].capitalize(), [float(x) for x in v[2:]]))
        elif v[0] == "HKL":
            refl.append(((int(v[1]), int(v[2]), int(v[3])), float(v[4]), float(v[5])))
    cs = crystal.symmetry(unit_cell=cell, space_group_symbol=sym)
    uc = cs.unit_cell()
    scatterers = flex.xray_scatterer()
    for i, (kind, el, p) in enumerate(atoms):
        fp, fdp = sfac[el][9], sfac[el][10]
        if kind == "ATOM":
            sc = xray.scatterer(label="%s%d" % (el, i), site=tuple(p[0:3]), u=adptbx.b_as_u(p[4]), occupancy=p[3],
                                scattering_type=el, fp=fp, fdp=fdp)
        else:
            b11, b22, b33, b23, b13, b12 = p[4:10]
            u_cif = tuple(adptbx.b_as_u(b) for b in (b11, b22, b33, b12, b13, b23))
            sc = xray.scatterer(label="%s%d" % (el, i), site=tuple(p[0:3]), u=adptbx.u_cif_as_u_star(uc, u_cif),
                                occupancy=p[3], scattering_type=el, fp=fp, fdp=fdp)
        scatterers.append(sc)
    xs = xray.structure(crystal_symmetry=cs, scatterers=scatterers)
    custom = {}
    for el, n in sfac.items():
        custom[el] = eltbx.xray_scattering.gaussian([n[0], n[2], n[4], n[6]], [n[1], n[3], n[5], n[7]], n[8])
    xs.scattering_type_registry(custom_dict=custom)
    indices = flex.miller_index()
    for (h, k, l), _, _ in refl:
        indices.append((h, k, l))
        indices.append((-h, -k, -l))
    ms = miller.set(cs, indices, anomalous_flag=True)
    f = ms.structure_factors_from_scatterers(xs, algorithm="direct").f_calc().data()
    amp = [abs(x) for x in f]
    fmax = max(amp)
    maxrel = 0.0
    maxdiff = 0.0
    for i, ((h, k, l), fp, fm) in enumerate(refl):
        cp, cm = amp[2 * i], amp[2 * i + 1]
        print("%d %d %d %.5f %.5f %.5f %.5f" % (h, k, l, fp, fm, cp, cm))
        scale = max(cp, cm)
        maxrel = max(maxrel, abs(fp - cp) / scale, abs(fm - cm) / scale)
        maxdiff = max(maxdiff, abs((fp - fm) - (cp - cm)) / scale)
    print("MAXREL %.3e MAXDIFF %.3e FMAX %.3f N %d" % (maxrel, maxdiff, fmax, len(refl)))


if __name__ == "__main__":
    main()
