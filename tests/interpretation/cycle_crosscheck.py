#!/usr/bin/python3
"""References of the real-data test of one Fourier cycle.

Usage:
  cycle_crosscheck.py remove <structure folder> <atoms> <removed>
      removes every third atom (the ATOM record with its BIJ record) of the atom file written by
      structure_model_files.py (one ATOM record per published non-H site, in the CIF's order) and
      writes the removed sites to <removed>, one line "label element x y z". Prints
      "REMOVED <removed> KEPT <kept>".
  cycle_crosscheck.py compare <structure folder> <removed> <new list>
      for every removed site, the nearest atom of the new list (lines "ATOM name Z x y z") over
      the symmetry images and lattice translations; an atom within 0.3 A is a site come back, and
      its element is plausible when it is not a Q peak (Z 1) and its atomic number differs from the
      site's by at most 2 (a Fourier peak alone does not tell C, N and O apart). Prints
      "BACK <removed> <within 0.3 A> <with a plausible element>" and a line "SITE label element
      distance name Z" per removed site.
"""
import os
import sys

import gemmi

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "fourier"))
sys.path.insert(0, os.path.join(HERE, "..", "calculation"))
import vozo_crosscheck as vc  # noqa: E402


def remove(folder, atoms, removed):
    sites = vc.published_sites(folder)
    lines = open(atoms).read().splitlines(True)
    out, gone, n, skip_bij = [], [], 0, False
    for line in lines:
        if line.startswith("ATOM "):
            s = sites[n]
            n += 1
            if n % 3 == 0:
                gone.append("%s %s %.6f %.6f %.6f\n" % (s.label, s.element.name, s.fract.x, s.fract.y, s.fract.z))
                skip_bij = True
                continue
            skip_bij = False
        elif line.startswith("BIJ") and skip_bij:
            skip_bij = False
            continue
        out.append(line)
    if n != len(sites):
        raise SystemExit("atom file has %d atoms, the CIF %d non-H sites" % (n, len(sites)))
    open(atoms, "w").write("".join(out))
    open(removed, "w").write("".join(gone))
    print("REMOVED %d KEPT %d" % (len(gone), n - len(gone)))


def compare(folder, removed, newlist):
    cs = vc.symmetry(folder)
    uc = cs.unit_cell()
    ops = cs.space_group().all_ops()
    atoms = []
    for line in open(newlist):
        f = line.split()
        if f and f[0] == "ATOM":
            atoms.append((f[1], int(f[2]), tuple(float(v) for v in f[3:6])))
    back, plausible, rows = 0, 0, []
    for line in open(removed):
        label, element, x, y, z = line.split()
        site = (float(x), float(y), float(z))
        z_site = gemmi.Element(element).atomic_number
        best, who = 99.0, ("-", 0)
        for op in ops:
            img = op * site
            for name, z_new, p in atoms:
                d = [a - b for a, b in zip(img, p)]
                dist = uc.length(tuple(v - round(v) for v in d))
                if dist < best:
                    best, who = dist, (name, z_new)
        if best <= 0.3:
            back += 1
            if who[1] != 1 and abs(who[1] - z_site) <= 2:
                plausible += 1
        rows.append("SITE %s %s %.3f %s %d" % (label, element, best, who[0], who[1]))
    n = len(rows)
    print("BACK %d %d %d" % (n, back, plausible))
    print("\n".join(rows))


def main():
    mode = sys.argv[1]
    if mode == "remove":
        remove(sys.argv[2], sys.argv[3], sys.argv[4])
    elif mode == "compare":
        compare(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        raise SystemExit("unknown mode " + mode)


if __name__ == "__main__":
    main()
