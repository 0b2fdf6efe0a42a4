#!/usr/bin/python3
"""The inputs of the road from the data alone that must not solve, made from a structure's working
files (crysin and <code>.hkl, as tests/calculation/structure_model_files.py writes them) in the
current folder.

Usage: flip_inputs.py CODE random SEED    every unique reflection (one of each set of equivalents
                                          and Friedel mates) a random intensity, exponentially
                                          distributed about the mean of the measured ones in its
                                          shell of resolution; sigma kept
       flip_inputs.py CODE cut DMIN       only the reflections of d at least DMIN Angstrom
       flip_inputs.py CODE group SYMBOL   the space-group record of crysin replaced

Prints "REFLECTIONS <records written>" (or "GROUP <symbol>").
"""
import math
import random
import sys

import gemmi


def crysin_cell_and_group():
    cell, group = None, None
    for line in open("crysin"):
        w = line.split()
        if w and w[0] == "CELL":
            cell = gemmi.UnitCell(*[float(x) for x in w[1:7]])
        if w and w[0] == "SPGR":
            group = gemmi.SpaceGroup(line[4:].strip())
    return cell, group


def read_hkl(path):
    rows = []
    for line in open(path):
        try:
            h, k, l = int(line[0:4]), int(line[4:8]), int(line[8:12])
            i, s = float(line[12:20]), float(line[20:28])
        except ValueError:
            continue
        if h == k == l == 0:
            break
        rows.append((h, k, l, i, s))
    return rows


def write_hkl(path, rows):
    with open(path, "w") as f:
        for h, k, l, i, s in rows:
            f.write("%4d%4d%4d%8.2f%8.2f\n" % (h, k, l, i, s))
        f.write("%4d%4d%4d%8.2f%8.2f\n" % (0, 0, 0, 0.0, 0.0))
    print("REFLECTIONS %d" % len(rows))


def main():
    code, what = sys.argv[1].lower(), sys.argv[2]
    path = code + ".hkl"
    if what == "group":
        lines = open("crysin").read().splitlines()
        with open("crysin", "w") as f:
            for line in lines:
                f.write(("SPGR      " + sys.argv[3] if line.startswith("SPGR") else line) + "\n")
        print("GROUP " + sys.argv[3])
        return
    cell, group = crysin_cell_and_group()
    rows = read_hkl(path)
    if what == "cut":
        dmin = float(sys.argv[3])
        write_hkl(path, [r for r in rows if cell.calculate_d(list(r[:3])) >= dmin])
        return
    if what == "random":
        rng = random.Random(int(sys.argv[3]))
        ops = group.operations()
        asu = gemmi.ReciprocalAsu(group)
        # the mean measured intensity in twenty shells of equal count
        d = [cell.calculate_d(list(r[:3])) for r in rows]
        order = sorted(range(len(rows)), key=lambda n: d[n])
        mean = [0.0] * len(rows)
        shells = 20
        for s in range(shells):
            part = order[s * len(rows) // shells:(s + 1) * len(rows) // shells]
            m = sum(max(rows[n][3], 0.0) for n in part) / max(1, len(part))
            for n in part:
                mean[n] = m
        drawn = {}
        out = []
        for n, (h, k, l, i, s) in enumerate(rows):
            key = tuple(asu.to_asu([h, k, l], ops)[0])
            if key not in drawn:
                drawn[key] = rng.expovariate(1.0)
            out.append((h, k, l, min(drawn[key] * mean[n], 99999.0), s))
        write_hkl(path, out)
        return
    sys.exit("unknown input: " + what)


if __name__ == "__main__":
    main()
