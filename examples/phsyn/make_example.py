#!/usr/bin/python3
"""Makes the light-atom example compound PHSYN for the fragment road: a synthetic molecule of
sixteen C, N and O atoms in P2_1/c (a = 8.93, b = 11.62, c = 13.41 A, beta = 100.3 deg, Z = 4),
built around a benzene ring of standard geometry (C-C 1.39 A) with three substituents (O at
1.36 A, C at 1.50 A, N at 1.40 A, in the ring plane), from which chains of light atoms grow with
bond lengths of 1.38 to 1.52 A, at least 2.2 A between atoms of the molecule that are not bonded
and at least 3.2 A to every other molecule of the crystal. Intensities are calculated by cctbx to
0.8 A (Mo K-alpha), scaled so that the largest is 60000, with a sigma from counting statistics and
1.5 % of I and normal noise of that sigma added. Everything comes from fixed random seeds, so the
files come out the same every time.

Files written beside this script (or in the folder named as the one argument):
  phsyn.ins  TITL, CELL, ZERR with Z, LATT, SYMM, SFAC, UNIT, HKLF 4, END
  phsyn.hkl  SHELX HKLF 4, ended by 0 0 0
  atmod      the search fragment: the ring with its three substituents as the molecule has them,
             in Cartesian coordinates (A) about their centroid, turned by a seeded random rotation
  atlit      the whole model, the reference set the closing steps compare the result with

Run with the system's Python, which has cctbx.
"""
import math
import os
import sys

import numpy as np
from cctbx import crystal, xray
from cctbx.array_family import flex

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "patterson"))
from synthetic_heavy_atoms import Cell  # noqa: E402

CODE = "PHSYN"
GROUP, SYMBOL = "P 1 21/c 1", "P 21/C"
CELL = (8.93, 11.62, 13.41, 90.0, 100.3, 90.0)
WAVELENGTH = 0.71073
D_MIN = 0.8
SEED = 3182
RING = 1.39
SUBSTITUENTS = [(0, "O", 1.36), (2, "C", 1.50), (3, "N", 1.40)]  # ring atom, element, bond
CHAIN_ATOMS = 7
LIGHT_BOND = (1.38, 1.52)
NONBONDED = 2.2    # A between atoms of the molecule that are not bonded
CONTACT = 3.2      # A to every atom of another molecule
LIGHT_TYPES = ["C"] * 7 + ["N"] * 2 + ["O"]
MAX_BONDS = 3


def rotation(rng):
    """A uniform random rotation (a normalised Gaussian quaternion)."""
    w, x, y, z = rng.normal(size=4)
    n = math.sqrt(w * w + x * x + y * y + z * z)
    w, x, y, z = w / n, x / n, y / n, z / n
    return np.array([[1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)],
                     [2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)],
                     [2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)]])


def fragment():
    """The ring and its substituents in the ring's own frame (ring in the xy plane), Cartesian."""
    atoms = [("C", np.array([RING * math.cos(k * math.pi / 3), RING * math.sin(k * math.pi / 3), 0.0]))
             for k in range(6)]
    for k, element, bond in SUBSTITUENTS:
        u = atoms[k][1] / RING
        atoms.append((element, atoms[k][1] + bond * u))
    return atoms


class Crystal:
    def __init__(self):
        self.c = Cell(GROUP, CELL)
        self.frac = np.linalg.inv(self.c.orth)

    def others(self, x):
        """Shortest distance from the fractional point x to every image of itself that is not x."""
        return self.c.shortest(self.c.images(x)[1:] - x).min()

    def contacts(self, x, sites):
        """(distance from x to each site within the molecule, shortest distance from x to any
        other molecule): the molecule is the identity copy; every other operator or lattice
        translation gives another molecule."""
        inner = [float(np.linalg.norm(self.c.orth @ (x - s))) for s in sites]
        outer = self.others(x)
        for s in sites:
            imgs = self.c.images(s)
            d = imgs - x
            # the identity image without lattice translation is the molecule itself
            d0 = d[0] - np.round(d[0])
            near = [v for v in (d0 + self.c.lattice) if np.abs(v - (s - x)).max() > 1e-9]
            outer = min(outer, min(float(np.linalg.norm(self.c.orth @ v)) for v in near))
            if len(d) > 1:
                outer = min(outer, self.c.shortest(d[1:]).min())
        return inner, outer


def build():
    rng = np.random.default_rng(SEED)
    cr = Crystal()
    frag = fragment()
    for _ in range(20000):
        R = rotation(rng)
        centre = rng.random(3)
        sites = [centre + cr.frac @ (R @ p) for _, p in frag]
        if all(cr.contacts(s, sites)[1] >= CONTACT for s in sites):
            break
    else:
        raise SystemExit("no room for the ring")
    elements = [e for e, _ in frag]
    bonds = [2] * 6 + [1] * len(SUBSTITUENTS)
    for k, _, _ in SUBSTITUENTS:
        bonds[k] += 1
    parents = [6 + i for i in range(len(SUBSTITUENTS))]
    tries = 0
    while len(sites) < len(frag) + CHAIN_ATOMS:
        tries += 1
        if tries > 200000:
            raise SystemExit("no room for the chains")
        p = parents[rng.integers(len(parents))]
        u = rng.normal(size=3)
        u *= rng.uniform(*LIGHT_BOND) / np.linalg.norm(u)
        x = sites[p] + cr.frac @ u
        inner, outer = cr.contacts(x, sites)
        if outer < CONTACT:
            continue
        if any(d < NONBONDED for k, d in enumerate(inner) if k != p):
            continue
        sites.append(x)
        elements.append(LIGHT_TYPES[rng.integers(len(LIGHT_TYPES))])
        bonds[p] += 1
        bonds.append(1)
        parents.append(len(sites) - 1)
        parents = [q for q in parents if bonds[q] < MAX_BONDS]
        if not parents:
            raise SystemExit("the molecule closed before all atoms were placed")
    return cr, R, sites, elements, rng


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else here
    cr, R, sites, elements, rng = build()
    cs = crystal.symmetry(unit_cell=CELL, space_group_symbol=GROUP)
    scatterers = flex.xray_scatterer()
    names = ["%s%d" % (e, n + 1) for n, e in enumerate(elements)]
    for name, x, e in zip(names, sites, elements):
        scatterers.append(xray.scatterer(label=name, site=tuple(x), b=rng.uniform(2.5, 3.5), scattering_type=e))
    xs = xray.structure(crystal_symmetry=cs, scatterers=scatterers)
    xs.scattering_type_registry(table="it1992")
    fc = xs.structure_factors(d_min=D_MIN, algorithm="direct").f_calc()
    i_calc = fc.as_intensity_array().data().as_numpy_array()
    i_calc *= 60000.0 / i_calc.max()
    sigma = np.sqrt(i_calc + (0.015 * i_calc) ** 2) + 1.0
    i_obs = i_calc + rng.normal(size=i_calc.size) * sigma
    with open(os.path.join(out, "phsyn.hkl"), "w") as f:
        for h, i, s in zip(fc.indices(), i_obs, sigma):
            f.write("%4d%4d%4d%8.2f%8.2f\n" % (h[0], h[1], h[2], i, s))
        f.write("%4d%4d%4d%8.2f%8.2f\n" % (0, 0, 0, 0.0, 0.0))
    z = len(cr.c.ops)
    types = ["C", "N", "O"]
    with open(os.path.join(out, "phsyn.ins"), "w") as f:
        f.write("TITL %s synthetic light-atom molecule with a benzene ring\n" % CODE)
        f.write("CELL %.5f %.4f %.4f %.4f %.3f %.3f %.3f\n" % ((WAVELENGTH,) + CELL))
        f.write("ZERR %d 0.001 0.001 0.001 0.01 0.01 0.01\n" % z)
        f.write("LATT 1\n")
        for op in cr.c.group.all_ops()[1:]:
            if op.r().determinant() < 0:
                continue  # the centre of LATT 1 gives these
            f.write("SYMM %s\n" % op.as_xyz(decimal=True, t_first=True).upper())
        f.write("SFAC %s\n" % " ".join(types))
        f.write("UNIT %s\n" % " ".join(str(z * elements.count(t)) for t in types))
        f.write("HKLF 4\nEND\n")
    # the search fragment as the molecule holds it, about its centroid, turned away
    n = 6 + len(SUBSTITUENTS)
    cart = [cr.c.orth @ x for x in sites[:n]]
    centroid = sum(cart) / n
    Q = rotation(np.random.default_rng(SEED + 1))
    with open(os.path.join(out, "atmod"), "w") as f:
        f.write("ATMOD FRAG01   1.000 CART\n")
        f.write("REMARK benzene ring with its three substituents, standard geometry\n")
        for name, v in zip(names[:n], cart):
            p = Q @ (v - centroid)
            f.write("ATOM  %-6s  %9.5f%9.5f%9.5f\n" % (name, p[0], p[1], p[2]))
        f.write("END\n")
    with open(os.path.join(out, "atlit"), "w") as f:
        f.write("ATLIT %s  synthetic light-atom molecule\n" % CODE)
        for name, x in zip(names, sites):
            f.write("ATOM %-6s %9.5f %9.5f %9.5f\n" % (name, x[0], x[1], x[2]))
        f.write("END\n")
    print("GROUP %s" % SYMBOL)
    print("ATOMS %d (fragment %d)" % (len(sites), n))
    print("REFLECTIONS %d" % fc.size())


if __name__ == "__main__":
    main()
