#!/usr/bin/python3
"""Synthetic heavy-atom structures with cctbx-calculated data, and the matching of atom sets to
their heavy-atom sites.

Usage:
  synthetic_heavy_atoms.py write <case> <output folder> <compound code>
  synthetic_heavy_atoms.py reference <case> <output folder> <compound code>
  synthetic_heavy_atoms.py match <case> <atom file>

A case is a small molecule of a few heavy atoms among light atoms (C, N, O, no H) in a fixed cell
and group, built from a fixed random seed: the heavy atoms at least 3.5 A apart (every symmetry
image included), placed at random or, where the case says so, some of them near a translate of
another (a pseudo-translation of the heavy atoms, PSEUDO), each bonded to a C at about 2 A, and
chains of light atoms grown from those with bond lengths of 1.38 to 1.52 A and at least 2.2 A
between atoms that are not bonded. B is about 3 A^2.

write: the files a user has, in the output folder:
  <code>.ins  TITL, CELL (Mo K-alpha), ZERR with Z, LATT, SYMM, SFAC, UNIT, HKLF 4, END
  <code>.hkl  SHELX HKLF 4: the intensities |F_calc|^2 of the unique reflections to 0.8 A,
              scaled so that the largest is 60000, with a sigma from counting statistics and 1.5 %
              of I, and normal noise of that sigma added (fixed seed); ended by 0 0 0
and prints
  GROUP <symbol the crystal-data dialog is given>
  ATOMS <heavy atoms in the asymmetric unit> <light atoms in the asymmetric unit>
  REFLECTIONS <number>
  HEAVY <element> <x> <y> <z>     (one line per heavy atom of the asymmetric unit)

reference: writes into the output folder the whole model of the case as a reference set, the file
  atlit ("ATLIT <code>" and one "ATOM <name> x y z" record per atom of the asymmetric unit), which
  the closing step of the Fourier recycling compares its model with, and prints "ATLIT <atoms>".

match: reads the atom sets of the atom file (records "ATOMS" start a set, "ATOM" records give
the atoms, x y z after the name) and prints for every set, in file order,
  SET <k> <atoms> <largest deviation> <unmatched atoms> <largest deviation, an origin per atom>
the largest distance (A) from a heavy-atom site of the case to the atom of the set paired with it,
minimised over the origin shifts the group permits (continuous along the free directions, as in
P1), the other hand in a group without a centre, and the symmetry images; <unmatched atoms> counts
the atoms of the set that are paired with no site. With fewer atoms than sites the deviation is
99.0. The last figure is the largest distance from a site to the nearest atom of the set when
every atom may take an origin shift and hand of its own.
"""
import math
import sys

import numpy as np
from cctbx import crystal, sgtbx, uctbx, xray
from cctbx.array_family import flex

from heavy_atom_road import atom_sets as read_atom_sets

CASES = {
    # name: group, dialog symbol, SHELX LATT, cell, heavy element, heavy atoms and light atoms per
    # asymmetric unit, seed
    "p1-two": ("P 1", "P 1", -1, (8.42, 9.63, 10.31, 96.4, 102.7, 93.1), "I", 2, 24, 1101),
    "p1-four": ("P 1", "P 1", -1, (10.27, 11.14, 12.46, 91.8, 99.2, 104.6), "BR", 4, 34, 2302),
    "p21c-two": ("P 1 21/c 1", "P 21/C", 1, (9.87, 12.41, 14.13, 90.0, 101.6, 90.0), "PT", 2, 20, 3203),
    "p21c-four": ("P 1 21/c 1", "P 21/C", 1, (10.93, 13.52, 14.61, 90.0, 97.3, 90.0), "BR", 4, 24, 4404),
    # two pairs of Br nearly related by (1/2, 1/2, 0): the heavy atoms alone are close to C-centred,
    # so the Patterson map fits more than one set of sites
    "p21c-four-pseudo": ("P 1 21/c 1", "P 21/C", 1, (10.93, 13.52, 14.61, 90.0, 97.3, 90.0), "BR", 4, 24, 19),
    # for scripts/compare_runs.py: one Br in P1 (a partial structure with a centre of its own, in a
    # group without one), and two Pt in Pc (the monoclinic group without a centre, for which HOLVA
    # chooses the P1 method)
    "p1-one": ("P 1", "P 1", -1, (9.12, 10.35, 11.83, 94.6, 101.3, 97.8), "BR", 1, 36, 6606),
    "pc-two": ("P 1 c 1", "P C", -1, (9.41, 8.77, 12.35, 90.0, 104.2, 90.0), "PT", 2, 16, 5505),
    # two I in P21 whose four sites are centrosymmetric about a point a quarter off the screw axis
    # in x and z (INVERTED): the phase expansion moves its origin there, and the operators'
    # translations move by half a cell edge
    "p21-two-centred": ("P 1 21 1", "P 21", -1, (8.93, 10.47, 9.86, 90.0, 107.4, 90.0), "I", 2, 20, 7707),
}

# Heavy atoms placed on purpose, per case, as (k, j, t, s): the heavy atom k (0-based) at the heavy
# atom j shifted by the fractional vector t and displaced at random by s A (normal, per axis), so
# that the two nearly repeat each other by a translation the group does not have.
PSEUDO = {
    "p21c-four-pseudo": [(1, 0, (0.5, 0.5, 0.0), 0.25), (3, 2, (0.5, 0.5, 0.0), 0.25)],
}

# Heavy atoms placed on purpose, per case, as (k, j, c): the heavy atom k (0-based) at the image of
# the heavy atom j through the point c (fractional), so that the heavy atoms and their symmetry
# images are centrosymmetric about c.
INVERTED = {
    "p21-two-centred": [(1, 0, (0.25, 0.1, 0.25))],
}

D_MIN = 0.8
WAVELENGTH = 0.71073
HEAVY_APART = 3.5     # A between heavy atoms
HEAVY_BOND = (1.95, 2.10)
LIGHT_BOND = (1.38, 1.52)
NONBONDED = 2.2       # A between light atoms not bonded
HEAVY_CLEAR = 2.9     # A from a light atom to a heavy atom it is not bonded to
LIGHT_TYPES = ["C"] * 7 + ["N"] * 2 + ["O"]
MAX_BONDS = 3


class Cell:
    def __init__(self, group, cell):
        self.uc = uctbx.unit_cell(cell)
        self.group = sgtbx.space_group_info(group).group()
        self.ops = [(np.array(op.r().as_double()).reshape(3, 3), np.array(op.t().as_double()))
                    for op in self.group.all_ops()]
        self.orth = np.array(self.uc.orthogonalization_matrix()).reshape(3, 3)
        near = [-1, 0, 1]
        self.lattice = np.array([(i, j, k) for i in near for j in near for k in near], dtype=float)

    def images(self, x):
        return np.array([r @ x + t for r, t in self.ops])

    def shortest(self, d):
        """The length of the shortest lattice translate of the fractional differences d (n x 3)."""
        d = np.atleast_2d(d)
        d = d - np.round(d)
        v = d[:, None, :] + self.lattice[None, :, :]
        return np.sqrt(((v @ self.orth.T) ** 2).sum(axis=2)).min(axis=1)

    def distance(self, x, y):
        """Shortest distance from x to any image of y."""
        return self.shortest(self.images(y) - x).min()

    def clearance(self, x, sites):
        """Shortest distance from x to every image of the sites (one per site), and to its own
        other images."""
        own = self.shortest(self.images(x)[1:] - x).min() if len(self.ops) > 1 else 99.0
        return [self.distance(x, s) for s in sites], own


def build(case):
    group, _, _, cell, heavy, n_heavy, n_light, seed = CASES[case]
    c = Cell(group, cell)
    rng = np.random.default_rng(seed)
    sites, elements = [], []
    placed = {k: (j, np.array(t), s) for k, j, t, s in PSEUDO.get(case, [])}
    inverted = {k: (j, np.array(centre)) for k, j, centre in INVERTED.get(case, [])}
    tries = 0
    while len(sites) < n_heavy:
        tries += 1
        if tries > 200000:
            raise SystemExit("no room for the heavy atoms of " + case)
        if len(sites) in inverted:
            j, centre = inverted[len(sites)]
            x = 2.0 * centre - sites[j]
            x = x - np.floor(x)
        elif len(sites) in placed:
            j, t, s = placed[len(sites)]
            x = sites[j] + t + np.linalg.solve(c.orth, rng.normal(size=3) * s)
            x = x - np.floor(x)
        else:
            x = rng.random(3)
        near, own = c.clearance(x, sites)
        if own >= HEAVY_APART and all(d >= HEAVY_APART for d in near):
            sites.append(x)
            elements.append(heavy)
        elif len(sites) in inverted:
            # the image is too close: the atom it images is drawn again
            sites, elements = [], []
    bonds = [0] * n_heavy
    parents = list(range(n_heavy))  # atoms a new light atom may bond to
    tries = 0
    while len(sites) < n_heavy + n_light:
        tries += 1
        if tries > 200000:
            raise SystemExit("no room for the light atoms of " + case)
        p = parents[rng.integers(len(parents))]
        heavy_parent = p < n_heavy
        lo, hi = HEAVY_BOND if heavy_parent else LIGHT_BOND
        if heavy_parent and bonds[p] >= 1:
            continue
        u = rng.normal(size=3)
        u *= rng.uniform(lo, hi) / np.linalg.norm(u)
        x = sites[p] + np.linalg.solve(c.orth, u)
        near, own = c.clearance(x, sites)
        if own < NONBONDED:
            continue
        ok = True
        for k, d in enumerate(near):
            limit = HEAVY_CLEAR if k < n_heavy else NONBONDED
            if k == p:
                ok = ok and d >= lo - 0.01
            else:
                ok = ok and d >= limit
        if not ok:
            continue
        sites.append(x - np.floor(x))
        elements.append("C" if heavy_parent else LIGHT_TYPES[rng.integers(len(LIGHT_TYPES))])
        bonds[p] += 1
        bonds.append(1)
        parents.append(len(sites) - 1)
        parents = [q for q in parents if (q < n_heavy and bonds[q] < 1) or (q >= n_heavy and bonds[q] < MAX_BONDS)]
        if not parents:
            raise SystemExit("the molecule of " + case + " closed before all atoms were placed")
    return c, sites, elements, rng


def structure(case, c, sites, elements, rng):
    group, _, _, cell, _, _, _, _ = CASES[case]
    cs = crystal.symmetry(unit_cell=cell, space_group_symbol=group)
    scatterers = flex.xray_scatterer()
    for n, (x, e) in enumerate(zip(sites, elements)):
        b = rng.uniform(2.5, 3.5)
        scatterers.append(xray.scatterer(label="%s%d" % (e, n + 1), site=tuple(x), b=b,
                                         scattering_type=e.capitalize()))
    xs = xray.structure(crystal_symmetry=cs, scatterers=scatterers)
    xs.scattering_type_registry(table="it1992")
    return xs


def write(case, out, code):
    group, symbol, latt, cell, heavy, n_heavy, n_light, _ = CASES[case]
    c, sites, elements, rng = build(case)
    xs = structure(case, c, sites, elements, rng)
    fc = xs.structure_factors(d_min=D_MIN, algorithm="direct").f_calc()
    i_calc = fc.as_intensity_array().data().as_numpy_array()
    scale = 60000.0 / i_calc.max()
    i_calc *= scale
    sigma = np.sqrt(i_calc + (0.015 * i_calc) ** 2) + 1.0
    i_obs = i_calc + rng.normal(size=i_calc.size) * sigma
    with open("%s/%s.hkl" % (out, code.lower()), "w") as f:
        for h, i, s in zip(fc.indices(), i_obs, sigma):
            f.write("%4d%4d%4d%8.2f%8.2f\n" % (h[0], h[1], h[2], i, s))
        f.write("%4d%4d%4d%8.2f%8.2f\n" % (0, 0, 0, 0.0, 0.0))
    z = len(c.ops)
    types = ["C", "N", "O", heavy]
    counts = [z * elements.count(t) for t in types]
    with open("%s/%s.ins" % (out, code.lower()), "w") as f:
        f.write("TITL %s synthetic %s\n" % (code, case))
        f.write("CELL %.5f %.4f %.4f %.4f %.3f %.3f %.3f\n" % ((WAVELENGTH,) + cell))
        f.write("ZERR %d 0.001 0.001 0.001 0.01 0.01 0.01\n" % z)
        f.write("LATT %d\n" % latt)
        for op in c.group.all_ops()[1:]:
            if latt > 0 and op.r().determinant() < 0:
                continue  # the centre of LATT > 0 gives these
            f.write("SYMM %s\n" % op.as_xyz(decimal=True, t_first=True).upper())
        f.write("SFAC %s\n" % " ".join(types))
        f.write("UNIT %s\n" % " ".join(str(n) for n in counts))
        f.write("HKLF 4\nEND\n")
    print("GROUP %s" % symbol)
    print("ATOMS %d %d" % (n_heavy, n_light))
    print("REFLECTIONS %d" % fc.size())
    for x, e in zip(sites[:n_heavy], elements[:n_heavy]):
        print("HEAVY %s %.6f %.6f %.6f" % (e, x[0], x[1], x[2]))


def reference(case, out, code):
    _, sites, elements, _ = build(case)
    with open("%s/atlit" % out, "w") as f:
        f.write("ATLIT %s  synthetic %s\n" % (code.upper(), case))
        for n, (x, e) in enumerate(zip(sites, elements)):
            f.write("ATOM %-6s %9.5f %9.5f %9.5f\n" % ("%s%d" % (e, n + 1), x[0], x[1], x[2]))
        f.write("END\n")
    print("ATLIT %d" % len(sites))


def atom_sets(path):
    return [[np.array(x) for x in xyz] for _, xyz in read_atom_sets(path)]


def origin_shifts(group):
    """The discrete origin shifts the group permits, and its free (continuous) directions."""
    discrete = [np.zeros(3)]
    free = []
    for vm in sgtbx.structure_seminvariants(group).vectors_and_moduli():
        v, m = np.array(vm.v, dtype=float), vm.m
        if m == 0:
            free.append(v)
        else:
            discrete = [d + k * v / m for d in discrete for k in range(m)]
    return discrete, free


def pairing(c, moved, heavy):
    """For each site the nearest atom of the moved set (index, distance, fractional offset from
    the site's nearest image to the atom)."""
    out = []
    for s in heavy:
        best = (None, 99.0, None)
        for k, a in enumerate(moved):
            d = a - c.images(s)
            d = d - np.round(d)
            lengths = c.shortest(d)
            j = int(np.argmin(lengths))
            if lengths[j] < best[1]:
                best = (k, float(lengths[j]), d[j])
        out.append(best)
    return out


def deviation(c, moved, heavy):
    p = pairing(c, moved, heavy)
    if len({k for k, _, _ in p}) < len(heavy):
        return 99.0, p
    return max(d for _, d, _ in p), p


def match(case, path):
    group = CASES[case][0]
    c, sites, elements, _ = build(case)
    heavy = sites[:CASES[case][5]]
    discrete, free = origin_shifts(c.group)
    hands = [1.0] if c.group.is_centric() else [1.0, -1.0]
    for n, atoms in enumerate(atom_sets(path), 1):
        best, unmatched = 99.0, len(atoms)
        if len(atoms) >= len(heavy):
            for hand in hands:
                for d in discrete:
                    starts = [np.zeros(3)]
                    if free:
                        # along the free directions: every shift that puts the first atom onto an
                        # image of a site
                        f = np.array(free).T
                        for s in heavy:
                            for img in c.images(s):
                                t = img - (hand * atoms[0] + d)
                                starts.append(f @ np.linalg.lstsq(f, t, rcond=None)[0])
                    for start in starts:
                        moved = [hand * a + d + start for a in atoms]
                        dev, p = deviation(c, moved, heavy)
                        if free and dev < 1.0:
                            # the best shift along the free directions: the mean offset of the pairs
                            f = np.array(free).T
                            mean = np.mean([off for _, _, off in p], axis=0)
                            refined = [m - f @ np.linalg.lstsq(f, mean, rcond=None)[0] for m in moved]
                            dev = min(dev, deviation(c, refined, heavy)[0])
                        if dev < best:
                            best = dev
                            unmatched = len(atoms) - len({k for k, _, _ in p})
        # each site against the atoms of the set, each atom in an origin and hand of its own
        per_atom = max(min(one_site(c, s, a, discrete, free, hands) for a in atoms) for s in heavy) if atoms else 99.0
        print("SET %d %d %.4f %d %.4f" % (n, len(atoms), best, unmatched, per_atom))


def one_site(c, s, a, discrete, free, hands):
    """The distance from the site s to the atom a moved by the best permitted shift and hand."""
    best = 99.0
    for hand in hands:
        for d in discrete:
            t = c.images(s) - (hand * a + d)
            if free:
                f = np.array(free).T
                t = np.array([x - f @ np.linalg.lstsq(f, x, rcond=None)[0] for x in t])
            best = min(best, float(c.shortest(t).min()))
    return best


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "write":
        write(sys.argv[2], sys.argv[3], sys.argv[4])
    elif len(sys.argv) == 5 and sys.argv[1] == "reference":
        reference(sys.argv[2], sys.argv[3], sys.argv[4])
    elif len(sys.argv) == 4 and sys.argv[1] == "match":
        match(sys.argv[2], sys.argv[3])
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main()
