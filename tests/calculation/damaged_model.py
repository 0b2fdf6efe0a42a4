#!/usr/bin/python3
"""Adds false atoms to an atom file written by structure_model_files.py.

Usage: damaged_model.py <structure folder> <atom file> <count> <seed>

Draws random fractional positions (a fixed seed, so the same run gives the same model) and keeps
a position only when it lies at least 1.5 Angstrom from every atom of the published model (its
hydrogen atoms included: the data hold them although the atom file does not), from every false
atom kept so far, and from all their symmetry and lattice images. The false atoms are
carbon atoms named C91, C92, ... with occupancy 1 and the mean B of the atoms in the file (a
false atom is not told apart by a temperature factor of its own), appended before the END record.
Prints "FALSE <name> <x> <y> <z>" per atom.
"""
import math
import random
import sys

import gemmi

sys.path.insert(0, __file__.rsplit("/", 1)[0])
import structure_model_files as smf  # noqa: E402

DMIN = 1.5


def distance(cell, ops, a, b):
    """Shortest distance from a to any symmetry or lattice image of b."""
    best = 1e9
    for op in ops:
        y = op.apply_to_xyz(b)
        d = [u - v for u, v in zip(y, a)]
        d = [v - math.floor(v + 0.5) for v in d]
        best = min(best, cell.orthogonalize(gemmi.Fractional(*d)).length())
    return best


def main():
    folder, atoms, count, seed = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    path, st = smf.model_structure(folder)
    ops = list(smf.space_group(path, st).operations())
    lines = open(atoms).read().splitlines()
    sites = [[s.fract.x, s.fract.y, s.fract.z] for s in st.sites]
    bs = [float(line.split()[6]) for line in lines if line.startswith("ATOM ")]
    bmean = sum(bs) / len(bs)
    rng = random.Random(seed)
    added = []
    tries = 0
    while len(added) < count:
        tries += 1
        if tries > 100000:
            raise SystemExit("no room for %d false atoms" % count)
        p = [rng.random(), rng.random(), rng.random()]
        if all(distance(st.cell, ops, p, s) >= DMIN for s in sites + added):
            added.append(p)
    end = lines.index("END")
    new = ["ATOM %-6s %10.6f %10.6f %10.6f %8.5f %8.4f" % ("C%d" % (91 + i), p[0], p[1], p[2], 1.0, bmean)
           for i, p in enumerate(added)]
    with open(atoms, "w") as f:
        f.write("\n".join(lines[:end] + new + lines[end:]) + "\n")
    for i, p in enumerate(added):
        print("FALSE C%d %.6f %.6f %.6f" % (91 + i, p[0], p[1], p[2]))


if __name__ == "__main__":
    main()
