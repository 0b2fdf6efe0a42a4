#!/usr/bin/python3
"""Rings of a real molecule found independently of the editor, for its ring perception to match.

Usage: ring_peer.py <structure folder>

Reads the published model (the CIF with atom sites) with gemmi, takes the non-H sites of
occupancy above 0.5 in Cartesian coordinates, bonds every pair closer than 1.15 times the sum of
the covalent radii (the editor's rule, with its table of radii), and finds every simple cycle of
5 to 7 atoms by a depth-first search. For each cycle it prints the largest distance of an atom from
the least-squares plane and the verdict of the editor's planarity test (|n . (x_i - x_1)| <= 0.25
with n = (x2 - x1) x (x3 - x2)) over every choice of the three atoms that define the plane:
"all" when every choice passes, "none" when none does, "some" otherwise (the outcome then depends
on the order in which a ring is listed).

Prints "ATOM <k> <label>" for each site taken, k its place among the non-H sites of the model
(the place of its ATOM record in the atom file written from the same model), and
"RING <size> <maxdev> <verdict> <k> ..." for each cycle, the sites in order around the ring.
"""
import glob
import itertools
import os
import sys

import gemmi
import numpy as np

# Covalent radii in Angstrom by atomic number 1..102 (101 D, 102 T), as the editor's bond rule
# takes them.
COVR = [
    0.32, 0.93, 1.23, 0.90, 0.82, 0.77, 0.75, 0.73, 0.72, 0.71,
    1.54, 1.36, 1.18, 1.11, 1.06, 1.02, 0.99, 0.98, 2.03, 1.74,
    1.44, 1.32, 1.22, 1.18, 1.17, 1.17, 1.16, 1.15, 1.17, 1.25,
    1.26, 1.22, 1.20, 1.16, 1.14, 1.12, 2.16, 1.91, 1.62, 1.45,
    1.34, 1.30, 1.27, 1.25, 1.25, 1.28, 1.34, 1.48, 1.44, 1.41,
    1.40, 1.36, 1.33, 1.31, 2.35, 1.98, 1.69, 1.65, 1.65, 1.64,
    1.63, 1.62, 1.85, 1.61, 1.59, 1.59, 1.58, 1.57, 1.56, 1.74,
    1.56, 1.44, 1.34, 1.30, 1.28, 1.26, 1.27, 1.30, 1.34, 1.49,
    1.48, 1.47, 1.46, 1.46, 1.45, 1.50, 1.50, 1.50, 1.50, 1.65,
    1.50, 1.42, 1.50, 1.50, 1.50, 1.50, 1.50, 1.50, 1.50, 1.50,
    0.32, 0.32,
]


def model_structure(folder):
    for path in sorted(glob.glob(os.path.join(folder, "*.cif"))):
        block = gemmi.cif.read(path).sole_block()
        if block.find_value("_atom_site_fract_x") is not None or block.find_loop("_atom_site_fract_x"):
            return gemmi.read_small_structure(path)
    raise SystemExit("no CIF with atom sites in " + folder)


def cycles(n, adj):
    """Every simple cycle of 5 to 7 atoms, each once, as a list of atoms in order around it."""
    found = []

    def extend(path, seen):
        last = path[-1]
        for nxt in adj[last]:
            if nxt == path[0] and len(path) >= 5 and path[1] < path[-1]:
                found.append(list(path))
            elif nxt > path[0] and nxt not in seen and len(path) < 7:
                seen.add(nxt)
                path.append(nxt)
                extend(path, seen)
                path.pop()
                seen.discard(nxt)

    for s in range(n):
        extend([s], {s})
    return found


def plane_deviation(x):
    centred = x - x.mean(axis=0)
    normal = np.linalg.svd(centred)[2][2]
    return float(np.abs(centred @ normal).max())


def planarity_verdict(x):
    x = x.astype(np.float32)
    passes = 0
    total = 0
    for a, b, c in itertools.permutations(range(len(x)), 3):
        n = np.cross(x[b] - x[a], x[c] - x[b])
        s = np.dot(n, x[a])
        others = [i for i in range(len(x)) if i not in (a, b, c)]
        ok = all(abs(np.dot(n, x[i]) - s) <= np.float32(0.25) for i in others)
        passes += ok
        total += 1
    return "all" if passes == total else "none" if passes == 0 else "some"


def main():
    st = model_structure(sys.argv[1])
    places, labels, xyz, z = [], [], [], []
    k = 0
    for site in st.sites:
        if site.element.name in ("H", "D"):
            continue
        k += 1
        if not (site.occ > 0.5):
            continue
        places.append(k)
        labels.append(site.label)
        p = st.cell.orthogonalize(site.fract)
        xyz.append([p.x, p.y, p.z])
        z.append(site.element.atomic_number)
    x = np.array(xyz)
    n = len(places)
    adj = [[] for _ in range(n)]
    for i in range(n):
        for j in range(i + 1, n):
            limit = 1.15 * (COVR[z[i] - 1] + COVR[z[j] - 1])
            if np.linalg.norm(x[i] - x[j]) <= limit:
                adj[i].append(j)
                adj[j].append(i)
    for place, label in zip(places, labels):
        print("ATOM %d %s" % (place, label))
    for cyc in cycles(n, adj):
        ring = x[cyc]
        print("RING %d %.3f %s %s" % (len(cyc), plane_deviation(ring), planarity_verdict(ring),
                                      " ".join(str(places[i]) for i in cyc)))


if __name__ == "__main__":
    main()
