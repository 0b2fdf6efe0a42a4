#!/usr/bin/python3
"""A recycled atom set beside the published model of a shared structure.

Usage: recycling_compare.py <structure folder> <atom file> [<distance limit, default 0.5>]
       recycling_compare.py plant <structure folder> <atom file> <origin|element|moved>

Reads the published sites, H atoms included (the CIF with atom sites, through gemmi), and the last
atom set of the atom file (ATOM records; peaks named Q.. are not atoms; the element of an atom is
its name's first two letters when the second is a letter, else its first, as the atom reader
takes it). An atom lies on a site when one of the site's symmetry images, over lattice
translations, lies within the limit.

The atom set is compared in the published origin and after every other permitted change of
origin: the cosets of the space group in its Euclidean normaliser (cctbx's search symmetry, which
holds the origin shifts and, for a group without a centre, the enantiomorph), with a free shift
along a polar axis taken from the heaviest atoms. The comparison that finds the most required
sites, then has the fewest false atoms, then the fewest wrong elements, is reported; the published
origin wins a tie.

Judgement: the required sites are the published non-H sites of occupancy 0.5 or more; each is
found when an atom lies on it. Every atom is paired with the nearest non-H site it lies on, else
the nearest H site it lies on, else it is false. A paired atom has a wrong element when its element
does not pass the element rule (`same_element`).

Prints "ORIGIN <operator>", "SITES <required sites> <found>", "ATOMS <atoms> <false> <wrong
element>", and one line per shortcoming: "MISSED <label> <occupancy> <distance to the nearest
atom>", "FALSE <name> <distance to the nearest site> <that site>", "WRONG <name> <element> <site>
<site element> <distance>".

The second form plants a change into an atom file of the published model (the one
structure_model_files.py writes) in place, to show what the comparison catches: "origin" moves
every atom by the last permitted change of origin (and 0.3137 along a polar axis), "element"
gives the first atom of the heaviest element the element two further on (P becomes Cl), "moved"
moves the atom of the first required site with no other non-H site within 1 A by 0.6 A along the
first Cartesian axis that takes it beyond the limit from every site. Prints "PLANTED <what>".
"""
import os
import sys

import gemmi
import numpy as np
from cctbx import sgtbx

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "calculation"))
from structure_model_files import formula, model_cif, space_group  # noqa: E402

REQUIRED_OCCUPANCY = 0.5
SECOND_ROW = ("C", "N", "O", "F")


def same_element(found, site, contents):
    """The element rule: the found element passes when it is the site's, or
    - among C, N, O and F, a neighbour in the period (C for N, O for F, ...): one electron in six
      to nine, which the peak heights of these maps do not resolve;
    - on a partly occupied site, the element of the cell contents (H aside) whose atomic number
      is nearest the site's electrons, occupancy times atomic number: every atom found is given
      full occupancy, so a half-occupied O (four electrons) is rightly a C.
    Anything else is a wrong element: C for O, H for a heavier atom or the reverse, Cl for P,
    S for Ni."""
    published = site.element.name.upper()
    if found == published:
        return True
    z_found, z_site = gemmi.Element(found).atomic_number, site.element.atomic_number
    if found in SECOND_ROW and published in SECOND_ROW and abs(z_found - z_site) == 1:
        return True
    occ = site.occ if site.occ else 1.0
    if occ < 0.99 and contents:
        electrons = occ * z_site
        nearest = min(contents, key=lambda e: (abs(gemmi.Element(e).atomic_number - electrons), e))
        return found == nearest
    return False


def element_of(name):
    e = name[:2] if len(name) > 1 and name[1].isalpha() else name[:1]
    e = e.upper()
    return "H" if e in ("D", "T") else e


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


class Published:
    def __init__(self, folder):
        path, block = model_cif(folder)
        st = gemmi.read_small_structure(path)
        self.contents = sorted({e for e, _ in formula(block, 0)} - {"H", "D"})
        self.group = sgtbx.space_group_info("Hall: " + space_group(path, st).hall)
        ops = self.group.group().all_ops()
        self.rot = np.array([o.r().as_double() for o in ops]).reshape(-1, 3, 3)
        self.tra = np.array([o.t().as_double() for o in ops])
        self.orth = np.array(st.cell.orthogonalization_matrix.tolist())
        self.sites = list(st.sites)
        self.labels = [s.label for s in self.sites]
        self.elements = [s.element.name.upper() for s in self.sites]
        self.hydrogen = np.array([e in ("H", "D") for e in self.elements])
        self.occ = np.array([s.occ if s.occ else 1.0 for s in self.sites])
        xyz = np.array([[s.fract.x, s.fract.y, s.fract.z] for s in self.sites])
        # images[site, op, :]
        self.images = np.einsum("oij,sj->soi", self.rot, xyz) + self.tra[None, :, :]

    def distances(self, atoms):
        """distances[atom, site]: the shortest over the site's images and lattice translations."""
        d = atoms[:, None, None, :] - self.images[None, :, :, :]
        d -= np.round(d)
        return np.sqrt((np.einsum("ij,asoj->asoi", self.orth, d) ** 2).sum(axis=-1)).min(axis=-1)

    def changes_of_origin(self):
        """The Euclidean normaliser's cosets (rotation, translation) and its continuous shifts."""
        flags = sgtbx.search_symmetry_flags(use_space_group_symmetry=False, use_space_group_ltr=-1,
                                            use_seminvariants=True, use_normalizer_k2l=True,
                                            use_normalizer_l2n=True)
        ss = sgtbx.search_symmetry(flags=flags, space_group_type=self.group.type(),
                                   seminvariant=sgtbx.structure_seminvariants(self.group.group()))
        ops = [(np.array(o.r().as_double()).reshape(3, 3), np.array(o.t().as_double()), str(o))
               for o in ss.subgroup().all_ops()]
        ops.sort(key=lambda o: o[2] != "x,y,z")
        return ops, [np.array(v, dtype=float) for v in ss.continuous_shifts()]


def judge(pub, names, elements, dist, limit):
    """The figures of one placing of the atoms: (found, false, wrong, report lines)."""
    lines = []
    required = [j for j in range(len(pub.sites)) if not pub.hydrogen[j] and pub.occ[j] >= REQUIRED_OCCUPANCY - 1e-6]
    found = 0
    for j in required:
        near = dist[:, j].min() if len(names) else 9.99
        if near <= limit:
            found += 1
        else:
            lines.append("MISSED %s %.3f %.3f" % (pub.labels[j], pub.occ[j], near))
    false = wrong = 0
    heavy = ~pub.hydrogen
    for i, name in enumerate(names):
        row = dist[i]
        on_heavy = np.where(heavy & (row <= limit))[0]
        on_h = np.where(pub.hydrogen & (row <= limit))[0]
        if len(on_heavy):
            j = on_heavy[np.argmin(row[on_heavy])]
        elif len(on_h):
            j = on_h[np.argmin(row[on_h])]
        else:
            false += 1
            j = int(np.argmin(row))
            lines.append("FALSE %s %.3f %s" % (name, row[j], pub.labels[j]))
            continue
        if not same_element(elements[i], pub.sites[j], pub.contents):
            wrong += 1
            lines.append("WRONG %s %s %s %s %.3f" % (name, elements[i], pub.labels[j], pub.elements[j], row[j]))
    return found, false, wrong, lines


def plant(folder, atom_file, kind):
    pub = Published(folder)
    lines = open(atom_file).read().splitlines()
    rows = [k for k, l in enumerate(lines) if l.startswith("ATOM ")]
    names = [lines[k].split()[1] for k in rows]
    xyz = np.array([[float(t) for t in lines[k].split()[2:5]] for k in rows])
    what = kind
    if kind == "origin":
        ops, continuous = pub.changes_of_origin()
        rot, tra, what = ops[-1]
        xyz = xyz @ rot.T + tra
        for axis in continuous:
            xyz += 0.3137 * axis
            what += " and 0.3137 along the polar axis"
    elif kind == "element":
        z = [gemmi.Element(element_of(n)).atomic_number for n in names]
        i = int(np.argmax(z))
        new = gemmi.Element(z[i] + 2).name.upper()
        what = "%s becomes %s" % (names[i], new + names[i][len(element_of(names[i])):])
        names[i] = new + names[i][len(element_of(names[i])):]
    elif kind == "moved":
        # the first atom of a required site with no other non-H site within 1 A (so no other atom
        # stands in for it), moved along the first Cartesian axis that takes it farther than
        # the limit from every site
        dist = pub.distances(xyz)
        what = None
        for i in range(len(names)):
            j = int(np.argmin(dist[i]))
            others = np.delete(dist[i], j)[np.delete(~pub.hydrogen, j)]
            if pub.occ[j] < REQUIRED_OCCUPANCY or pub.hydrogen[j] or others.min() <= 1.0:
                continue
            for step in np.vstack([np.eye(3), -np.eye(3)]) * 0.6:
                p = xyz[i] + np.linalg.solve(pub.orth, step)
                if pub.distances(p[None, :]).min() > 0.5:
                    xyz[i] = p
                    what = "%s moved 0.6 A along %s" % (names[i], ",".join("%g" % v for v in step))
                    break
            if what:
                break
        if not what:
            raise SystemExit("no site to move")
    else:
        raise SystemExit("unknown change " + kind)
    for k, name, p in zip(rows, names, xyz):
        rest = lines[k].split()[5:]
        lines[k] = "ATOM %-6s %10.6f %10.6f %10.6f %s" % (name, p[0], p[1], p[2], " ".join(rest))
    open(atom_file, "w").write("\n".join(lines) + "\n")
    print("PLANTED %s" % what)


def main():
    if sys.argv[1] == "plant":
        plant(sys.argv[2], sys.argv[3], sys.argv[4])
        return
    folder, atom_file = sys.argv[1], sys.argv[2]
    limit = float(sys.argv[3]) if len(sys.argv) > 3 else 0.5
    pub = Published(folder)
    atoms = [a for a in last_atom_set(atom_file) if not a[0].upper().startswith("Q")]
    names = [a[0] for a in atoms]
    elements = [element_of(n) for n in names]
    xyz = np.array([a[1] for a in atoms], dtype=float).reshape(-1, 3)
    z_of = [gemmi.Element(e).atomic_number for e in elements]
    ops, continuous = pub.changes_of_origin()
    best = None
    for rot, tra, label in ops:
        moved = xyz @ rot.T + tra
        shifts = [np.zeros(3)]
        for axis in continuous:
            # along a polar axis: the shifts that lay one of the heaviest atoms on a site of its element
            heaviest = sorted(range(len(names)), key=lambda i: -z_of[i])[:2]
            for i in heaviest:
                same = [j for j in range(len(pub.sites)) if pub.elements[j] == elements[i]] or \
                       [j for j in range(len(pub.sites)) if not pub.hydrogen[j]]
                for j in same:
                    for img in pub.images[j]:
                        t = float(np.dot(img - moved[i], axis))
                        shifts.append(axis * (t - np.floor(t)))
        seen = set()
        for s in shifts:
            key = tuple(np.round(s, 4))
            if key in seen:
                continue
            seen.add(key)
            dist = pub.distances(moved + s) if len(names) else np.zeros((0, len(pub.sites)))
            found, false, wrong, lines = judge(pub, names, elements, dist, limit)
            score = (found, -false, -wrong)
            if best is None or score > best[0]:
                text = label if not s.any() else "%s shifted %s" % (label, ",".join("%.4f" % v for v in s))
                best = (score, text, found, false, wrong, lines)
    _, text, found, false, wrong, lines = best
    required = int(((~pub.hydrogen) & (pub.occ >= REQUIRED_OCCUPANCY - 1e-6)).sum())
    print("ORIGIN %s" % text.replace(" ", "_"))
    for line in lines:
        print(line)
    print("SITES %d %d" % (required, found))
    print("ATOMS %d %d %d" % (len(names), false, wrong))


if __name__ == "__main__":
    main()
