#!/usr/bin/python3
"""A hand-made file of heavy-atom candidate sets, as the heavy-atom Patterson interpretation
writes them, from an atom file written by structure_model_files.py.

Usage: candidate_sets.py <atom file> <code> <output file> <true set number> <count> <seed>

The heavy atoms of the model (chlorine and heavier) make the true set; every other set holds the
same atoms at random positions (a fixed seed). Each set has the header of the atom-file writer, a
REMARK " Model PAT" with its number and " FOM=" with a figure of merit, its atoms and END; the
true set does not get the highest figure of merit, so that only its R2 can put it first.
Prints "TRUE <n>".
"""
import random
import sys

HEAVY = ("CL", "P", "S", "SI", "FE", "NI", "CU", "ZN", "GA", "BR", "I")


def main():
    atoms, code, out, true_set, count, seed = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(
        sys.argv[5]), int(sys.argv[6])
    heavy = []
    for line in open(atoms):
        if not line.startswith("ATOM "):
            continue
        v = line.split()
        element = "".join(c for c in v[1] if c.isalpha()).upper()
        if element in HEAVY or element[:2] in HEAVY or element[:1] in ("P", "S"):
            heavy.append((v[1], float(v[2]), float(v[3]), float(v[4]), float(v[5]), float(v[6])))
    if not heavy:
        raise SystemExit("no heavy atoms in " + atoms)
    rng = random.Random(seed)
    wrong_foms = iter([1.0, 0.95] + [0.85 - 0.01 * k for k in range(60)])
    with open(out, "w") as f:
        for n in range(1, count + 1):
            f.write("ATOMS %-6s HOLVA\n" % code)
            # the true set gets the third highest figure of merit
            fom = 0.9 if n == true_set else next(wrong_foms)
            f.write("REMARK Model PAT %3d FOM= %6.3f\n" % (n, fom))
            for name, x, y, z, occ, b in heavy:
                if n != true_set:
                    x, y, z = rng.random(), rng.random(), rng.random()
                f.write("ATOM %-6s %10.6f %10.6f %10.6f %8.5f %8.4f\n" % (name, x, y, z, occ, b))
            f.write("END\n")
    print("TRUE %d" % true_set)


if __name__ == "__main__":
    main()
