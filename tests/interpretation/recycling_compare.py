#!/usr/bin/python3
"""A recycled atom set beside the published model of a shared structure.

Usage: recycling_compare.py <structure folder> <atom file> [<distance limit, default 0.5>]

Reads the published non-H sites (the CIF with atom sites, through gemmi) and the last atom set of
the atom file (ATOM records; peaks named Q.. are not atoms), and compares them in the published
origin: an atom matches a site when one of the site's symmetry images lies within the limit.
Partly occupied sites named alike (C1 and C1'), else a partly occupied site and the nearest site
within 1.8 A that completes its occupancy, are the components of one disordered site, which counts
as found when either component is found. Atoms that lie on a published H atom are
counted apart; an atom that lies on no published atom is false.

Prints "SITES <n sites> <found>", "ATOMS <n atoms> <false> <on published H atoms>" and
one "MISSED <label> <distance to the nearest atom>" line per site not found and one "FALSE <name>
<distance to the nearest site> <distance to the nearest published H atom>" line per false atom.
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "calculation"))
from structure_model_files import model_structure, space_group  # noqa: E402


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
    path, st = model_structure(folder)
    cell = st.cell
    ops = space_group(path, st).operations()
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

    # the disordered sites: a partly occupied site and the nearest site that completes its
    # occupancy, within 1.8 A, are the two components of one site
    groups, taken = [], set()
    # components named alike (C1 and C1') first
    by_label = {}
    for i, s in enumerate(sites):
        if s.occ < 0.99:
            by_label.setdefault(s.label.rstrip("'"), []).append(i)
    for members in by_label.values():
        if len(members) > 1:
            groups.append(members)
            taken.update(members)
    pairs = []
    for i, s in enumerate(sites):
        if s.occ >= 0.99:
            continue
        for j in range(i + 1, len(sites)):
            t = sites[j]
            if t.occ < 0.99 and abs(s.occ + t.occ - 1.0) < 0.02:
                d = dist(list(s.fract), list(t.fract))
                if d < 1.8:
                    pairs.append((d, i, j))
    for d, i, j in sorted(pairs):
        if i not in taken and j not in taken:
            groups.append([i, j])
            taken.update((i, j))
    groups += [[i] for i in range(len(sites)) if i not in taken]
    atoms = [a for a in last_atom_set(atom_file) if not a[0].upper().startswith("Q")]
    nearest = [min((dist(a[1], list(s.fract)) for a in atoms), default=1e9) for s in sites]
    found = 0
    for g in groups:
        if min(nearest[j] for j in g) <= limit:
            found += 1
        else:
            j = min(g, key=lambda k: nearest[k])
            print("MISSED %s %.3f" % (sites[j].label, nearest[j]))
    hydrogens = [s for s in st.sites if s.element.name in ("H", "D")]
    false = on_h = 0
    for a in atoms:
        d = min(dist(a[1], list(s.fract)) for s in sites)
        if d > limit:
            dh = min((dist(a[1], list(h.fract)) for h in hydrogens), default=9.99)
            if dh <= limit:
                on_h += 1
            else:
                false += 1
                print("FALSE %s %.3f %.3f" % (a[0], d, dh))
    print("SITES %d %d" % (len(groups), found))
    print("ATOMS %d %d %d" % (len(atoms), false, on_h))


main()
