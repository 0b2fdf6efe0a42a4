#!/usr/bin/python3
"""The Patterson map of a few heavy atoms, computed by cctbx from their calculated amplitudes.

Usage: symmetry_map_synthetic.py <space group> <a b c alpha beta gamma> <nx ny nz> <map file> <site>...

Each <site> is "El:x:y:z" (an element and fractional coordinates). cctbx places the atoms in the
group (B 2.0 A^2, full occupancy; a site on a special position counts once per cell position),
computes F_calc to the resolution the grid holds (every index below half the grid's points on its
axis), and synthesises on the nx x ny x nz grid the Patterson map of the coefficients
  |F(h)|^2 - sum over the atoms of the cell of f_j(h)^2 x sum over the centring vectors t of
                                                                           cos(2 pi h.t),
that is the Patterson function without the peaks at its lattice points: every atom's vector to
itself and to its centring copies (in a centred cell as high as the origin peak). The map
is scaled to 1000 at its highest point and written to <map file>:
  GRID nx ny nz
  one value per line, x fastest, then y, then z
Prints
  TERMS <terms in P1 held by the grid> <terms left out>
  CELLATOMS <atoms in the cell>
  MAP <highest value before scaling> <lowest value after scaling>
  PAIR <the peak of one pair of atoms of the first site's element, on the written map's scale>
The peak of one pair is the origin peak of one such atom alone (the same terms and B), that is
the sum of its f(h)^2 over the terms, synthesised as the map is.
"""
import math
import sys

import numpy as np
from cctbx import crystal, maptbx, miller, xray
from cctbx.array_family import flex

B_ISO = 2.0
D_MIN = 0.5


def structure(symbol, cell, sites):
    cs = crystal.symmetry(unit_cell=cell, space_group_symbol=symbol)
    scatterers = flex.xray_scatterer()
    for n, (element, x) in enumerate(sites):
        scatterers.append(xray.scatterer(label="%s%d" % (element, n + 1), site=x, b=B_ISO, scattering_type=element))
    xs = xray.structure(crystal_symmetry=cs, scatterers=scatterers)
    xs.scattering_type_registry(table="it1992")
    return xs


def patterson_coefficients(xs, grid):
    # F of the whole cell's atoms in P1: the peaks at the lattice points reach the terms that the
    # group's screw axes make absent as well, so those terms are needed too.
    p1 = xs.expand_to_p1()
    fc = p1.structure_factors(d_min=D_MIN, algorithm="direct").f_calc()
    held = flex.bool([all(2 * abs(h[i]) < grid[i] for i in range(3)) for h in fc.indices()])
    fc_held = fc.select(held)
    registry = p1.scattering_type_registry()
    stol = flex.sqrt(fc_held.sin_theta_over_lambda_sq().data())
    self_terms = flex.double(fc_held.size(), 0.0)
    for sc in p1.scatterers():
        g = registry.gaussian_not_optional(sc.scattering_type)
        f = flex.double([g.at_stol(s) for s in stol]) * flex.exp(-B_ISO * flex.pow2(stol))
        self_terms += sc.occupancy * sc.occupancy * flex.pow2(f)
    centring = [t.as_double() for t in xs.space_group().ltr()]
    self_terms *= flex.double([sum(math.cos(2.0 * math.pi * sum(h[i] * t[i] for i in range(3))) for t in centring)
                               for h in fc_held.indices()])
    coef = flex.norm(fc_held.data()) - self_terms
    first = registry.gaussian_not_optional(p1.scatterers()[0].scattering_type)
    pair = flex.pow2(flex.double([first.at_stol(s) for s in stol]) * flex.exp(-B_ISO * flex.pow2(stol)))
    return as_coefficients(fc_held, coef), as_coefficients(fc_held, pair), held.count(False), p1.scatterers().size()


def as_coefficients(indices, values):
    return miller.array(indices, data=values * flex.complex_double(values.size(), 1))


def synthesis(coef, grid):
    gridding = maptbx.crystal_gridding(unit_cell=coef.unit_cell(), space_group_info=coef.space_group_info(),
                                       pre_determined_n_real=grid)
    return miller.fft_map(gridding, coef).real_map_unpadded().as_numpy_array()


def main():
    symbol = sys.argv[1]
    cell = tuple(float(v) for v in sys.argv[2:8])
    grid = tuple(int(v) for v in sys.argv[8:11])
    out = sys.argv[11]
    sites = []
    for text in sys.argv[12:]:
        f = text.split(":")
        sites.append((f[0], tuple(float(v) for v in f[1:4])))
    xs = structure(symbol, cell, sites)
    coef, pair, left_out, cell_atoms = patterson_coefficients(xs, grid)
    rho = synthesis(coef, grid)
    if rho.shape != grid:
        raise SystemExit("cctbx's map is on %s, not on %s" % (rho.shape, grid))
    top = float(rho.max())
    rho = rho * (1000.0 / top)
    with open(out, "w") as f:
        f.write("GRID %d %d %d\n" % grid)
        f.write("\n".join("%.3f" % v for v in rho.ravel(order="F")))
        f.write("\n")
    print("TERMS %d %d" % (coef.size(), left_out))
    print("CELLATOMS %d" % cell_atoms)
    print("MAP %.6g %.3f" % (top, float(rho.min())))
    print("PAIR %.6f" % (float(synthesis(pair, grid)[0, 0, 0]) * 1000.0 / top))


if __name__ == "__main__":
    main()
