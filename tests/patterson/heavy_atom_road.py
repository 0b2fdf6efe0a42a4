#!/usr/bin/python3
"""The atom sets of a solving road beside the published sites of a structure.

Usage: heavy_atom_road.py match <structure folder> <atom file> <elements, comma separated>
       heavy_atom_road.py atlit <structure folder> <code> <elements, comma separated>

match: every atom set of the atom file, in the file's order, against the published sites of the
given elements (a site the model gives twice, as the alternatives of a disordered group sharing it,
counts once).
The set is taken in every permitted change of origin (the cosets of the space group in its
Euclidean normaliser: origin shifts, and the enantiomorph where the group has no centre) and, along
a polar axis, at every shift that lays one of its two heaviest atoms (by the element of its name)
on an image of a published site of that element, as the recycling comparison takes the shift. For
the best placing of each set prints
  MATCH <set> <largest distance of a site to its nearest atom, A> <sites> <sites within the limit>
        <atoms of the set on no site> <change of origin>

atlit: prints the published sites of the given elements, as "match" takes them, as a reference
set of the program (header "ATLIT <code>", one ATOM record per site with occupancy 1, END).
"""
import os
import re
import sys

import gemmi
import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "interpretation"))
from recycling_compare import Published, element_of  # noqa: E402

LIMIT = 0.5


def atom_sets(path):
    """The atom names and positions of every atom set of an atom file."""
    sets = []
    for line in open(path):
        if line.startswith("ATOMS"):
            sets.append(([], []))
        elif line.startswith("ATOM ") and sets:
            sets[-1][0].append(line.split()[1])
            sets[-1][1].append([float(t) for t in line.split()[2:5]])
    if not sets or not all(s[1] for s in sets):
        raise SystemExit("no atom set, or an empty one, in " + path)
    return [(names, np.array(s, dtype=float).reshape(-1, 3)) for names, s in sets]


def heaviest_anchors(pub, names, sites):
    """The atoms that fix a shift along a polar axis, each with the sites it may be laid on: the
    two heaviest atoms of the set (by the element of their names), each on the published sites of
    its element, or on the sites of the comparison where the model has none of that element."""
    elements = [element_of(n) for n in names]
    z = [gemmi.Element(e).atomic_number if gemmi.Element(e).atomic_number > 0 else 0 for e in elements]
    heaviest = sorted(range(len(names)), key=lambda i: -z[i])[:2]
    anchors = []
    for i in heaviest:
        same = [j for j in range(len(pub.sites)) if pub.elements[j] == elements[i]] or list(sites)
        anchors.append((i, same))
    return anchors


def heavy_sites(pub, elements):
    """Indices of the published sites of the elements, a site given twice taken once."""
    chosen = []
    for j, s in enumerate(pub.sites):
        if pub.elements[j] not in elements:
            continue
        x = np.array([s.fract.x, s.fract.y, s.fract.z])
        if any(pub.elements[k] == pub.elements[j] and
               np.abs(x - np.array([pub.sites[k].fract.x, pub.sites[k].fract.y, pub.sites[k].fract.z])).max() < 1e-4
               for k in chosen):
            continue
        chosen.append(j)
    return chosen


def best_placing(pub, xyz, sites, changes, anchors):
    """(largest site distance, sites within the limit, atoms on no site, change of origin, the atoms
    so placed) of the best placing of the atoms xyz against the published sites; along a polar
    axis, the shifts that lay an anchor atom on an image of one of its sites ((atom, sites) pairs)."""
    ops, continuous = changes
    best = None
    for rot, tra, label in ops:
        moved = xyz @ rot.T + tra
        shifts = [np.zeros(3)]
        for axis in continuous:
            for i, anchor_sites in anchors:
                for j in anchor_sites:
                    for img in pub.images[j]:
                        t = float(np.dot(img - moved[i], axis))
                        shifts.append(axis * (t - np.floor(t)))
        for s in shifts:
            dist = pub.distances(moved + s)[:, sites]
            nearest = dist.min(axis=0)
            worst = float(nearest.max())
            within = int((nearest <= LIMIT).sum())
            extra = int((dist.min(axis=1) > LIMIT).sum())
            key = (-within, worst, extra)
            if best is None or key < best[0]:
                text = label if not s.any() else "%s+%s" % (label, ",".join("%.4f" % v for v in s))
                best = (key, worst, within, extra, text, moved + s)
    return best[1:]


def match(folder, atom_file, elements):
    pub = Published(folder)
    sites = heavy_sites(pub, elements)
    if not sites:
        raise SystemExit("no published site of " + ",".join(elements))
    changes = pub.changes_of_origin()
    for n, (names, xyz) in enumerate(atom_sets(atom_file), 1):
        worst, within, extra, text, _ = best_placing(pub, xyz, sites, changes, heaviest_anchors(pub, names, sites))
        print("MATCH %d %.3f %d %d %d %s" % (n, worst, len(sites), within, extra, text.replace(" ", "_")))


def atlit(folder, code, elements):
    pub = Published(folder)
    print("ATLIT %s published sites of %s" % (code, ",".join(elements)))
    for j in heavy_sites(pub, elements):
        s = pub.sites[j]
        name = re.sub(r"[^A-Za-z0-9]", "", s.label)[:6].upper()
        print("ATOM %-6s %10.6f %10.6f %10.6f %8.5f" % (name, s.fract.x, s.fract.y, s.fract.z, 1.0))
    print("END")


def main():
    mode = sys.argv[1]
    elements = [e.strip().upper() for e in sys.argv[4].split(",") if e.strip()]
    if mode == "match":
        match(sys.argv[2], sys.argv[3], elements)
    elif mode == "atlit":
        atlit(sys.argv[2], sys.argv[3], elements)
    else:
        raise SystemExit("unknown mode " + mode)


if __name__ == "__main__":
    main()
