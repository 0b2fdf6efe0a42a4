#!/usr/bin/python3
"""A recycled atom set beside the published model of a shared structure.

Usage: recycling_compare.py <structure folder> <atom file> [<distance limit, default 0.5>]

Reads the published non-H sites (the CIF with atom sites, through gemmi) and the last atom set of
the atom file (ATOM records; peaks named Q.. are not atoms), and compares them in the published
origin: an atom matches a site when one of the site's symmetry images lies within the limit.
Partly occupied sites closer than 1.2 A to one another are the components of one disordered site,
which counts as found when any component is found.

Prints "SITES <n sites> <found>", "ATOMS <n atoms> <false>" (false: atoms that match no site) and
one "MISSED <label> <distance to the nearest atom>" line per site not found.
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "calculation"))
from structure_model_files import model_structure  # noqa: E402


def last_atom_set(path):
    sets, cur = [], None
    for line in open(path):
        word = line[:5].upper()
        if line.startswith("ATOMS") or line.startswith("ATMOD"):
            cur = []
            sets.append(cur)
        elif word.startswith("ATOM") and cur is not None:
            name = line[4:12].split()[0] if line[4:12].split() else "?"
            try:
                xyz = [float(line[12 + 9 * i:21 + 9 * i]) for i in range(3)]
            except ValueError:
                v = line.split()
                xyz = [float(t) for t in v[2:5]]
            cur.append((name, xyz))
    if not sets:
        raise SystemExit("no atom set in " + path)
    return sets[-1]


def main():
    folder, atom_file = sys.argv[1], sys.argv[2]
    limit = float(sys.argv[3]) if len(sys.argv) > 3 else 0.5
    _, st = model_structure(folder)
    cell = st.cell
    ops = st.find_spacegroup().operations()
    sites = [s for s in st.sites if s.element.name not in ("H", "D")]

    def dist(a, b):
        best = 1e9
        for op in ops:
            img = op.apply_to_xyz(list(b))
            d = [a[i] - img[i] for i in range(3)]
            d = [t - round(t) for t in d]
            o = cell.orthogonalize(__import__("gemmi").Fractional(*d))
            best = min(best, math.sqrt(o.x * o.x + o.y * o.y + o.z * o.z))
        return best

    # the disordered sites: partly occupied components close to one another
    groups = []
    for i, s in enumerate(sites):
        if s.occ >= 0.99:
            groups.append([i])
            continue
        for g in groups:
            if sites[g[0]].occ < 0.99 and any(dist(list(sites[j].fract), list(s.fract)) < 1.2 for j in g):
                g.append(i)
                break
        else:
            groups.append([i])

    atoms = [a for a in last_atom_set(atom_file) if not a[0].upper().startswith("Q")]
    nearest = [min((dist(a[1], list(s.fract)) for a in atoms), default=1e9) for s in sites]
    found = 0
    for g in groups:
        if min(nearest[j] for j in g) <= limit:
            found += 1
        else:
            j = min(g, key=lambda k: nearest[k])
            print("MISSED %s %.3f" % (sites[j].label, nearest[j]))
    false = sum(1 for a in atoms if min(dist(a[1], list(s.fract)) for s in sites) > limit)
    print("SITES %d %d" % (len(groups), found))
    print("ATOMS %d %d" % (len(atoms), false))


main()
