#!/usr/bin/python3
"""Placed fragments of a translation search beside the published model of a shared structure.

Usage:
  kimbra_real_data.py placements <structure folder> <atom file>
  kimbra_real_data.py shifts <structure folder> <atom file> <shift list>

An atom set is compared with the published non-H sites (the CIF with atom sites, read as the
recycling comparison reads it) after every operator of the space group combined with every
permitted change of origin (the cosets of the space group in its Euclidean normaliser: the origin
shifts and, in a group without a centre, the enantiomorph). For each such move every atom is paired
with the nearest published site of its element over lattice translations; the move with the
smallest root-mean-square distance counts, and its largest distance is given beside it. Any copy of
the fragment in the structure (its own site or another molecule's) is a right place.

placements prints, for every set of the atom file (the keep file of the translation search), its
header's numbers and the comparison:
  PLACEMENT <n> <OR> <TR> <R2> <FOM> <rms A> <largest A> <move>
shifts reads "<i> <x> <y> <z>" lines, moves the first set of the atom file by each shift and prints
  SHIFT <i> <rms A> <largest A> <move>
"""
import math
import os
import re
import sys

import gemmi  # noqa: F401 (the comparison's references, named here so that a missing one is reported)
import numpy as np
from cctbx import sgtbx  # noqa: F401


def published(folder):
    """The published model as the recycling comparison reads it."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "interpretation"))
    from recycling_compare import Published
    return Published(folder)


def element_of(name):
    e = name[:2] if len(name) > 1 and name[1].isalpha() else name[:1]
    return e.upper()


def atom_sets(path):
    """(header, names, fractional coordinates) for every set of an atom file."""
    sets = []
    for line in open(path):
        if line.startswith("ATOMS"):
            sets.append((line.rstrip("\n"), [], []))
        elif line.startswith("ATOM ") and sets:
            w = line.split()
            sets[-1][1].append(w[1])
            sets[-1][2].append([float(v) for v in w[2:5]])
    if not sets:
        raise SystemExit("no atom set in " + path)
    return [(h, names, np.array(x)) for h, names, x in sets]


class Structure:
    """The published non-H sites and the moves that may take a placement onto them."""

    def __init__(self, folder):
        pub = published(folder)
        heavy = ~pub.hydrogen
        self.orth = pub.orth
        self.sites = np.array([[s.fract.x, s.fract.y, s.fract.z] for s in pub.sites])[heavy]
        self.elements = [e for e, h in zip(pub.elements, heavy) if h]
        ops, continuous = pub.changes_of_origin()
        if continuous:
            raise SystemExit("a polar group: the free shift of a placement is not compared here")
        self.moves = [(O @ R, O @ t + o, label) for R, t in zip(pub.rot, pub.tra) for O, o, label in ops]

    def compare(self, x, elements):
        """(rms, largest, move) of the atoms x (fractional) at their best move."""
        best = None
        for R, t, label in self.moves:
            near = []
            for p, e in zip(x @ R.T + t, elements):
                d = p[None, :] - self.sites
                d -= np.round(d)
                dist = np.linalg.norm(d @ self.orth.T, axis=1)
                near.append(min([v for v, se in zip(dist, self.elements) if se == e] or [9.99]))
            near = np.array(near)
            rms = math.sqrt(float((near ** 2).mean()))
            if best is None or rms < best[0]:
                best = (rms, float(near.max()), label.replace(" ", "_"))
        return best


def placements(folder, atom_file):
    structure = Structure(folder)
    for n, (head, names, x) in enumerate(atom_sets(atom_file), start=1):
        nums = dict(re.findall(r"(OR|TR|R2|FOM)=\s*(-?[0-9.]+)", head))
        rms, largest, move = structure.compare(x, [element_of(a) for a in names])
        print("PLACEMENT %d %s %s %s %s %.3f %.3f %s" % (n, nums.get("OR", "0"), nums.get("TR", "0"),
                                                       nums.get("R2", "9"), nums.get("FOM", "0"), rms, largest, move))


def shifts(folder, atom_file, shift_list):
    structure = Structure(folder)
    _, names, x = atom_sets(atom_file)[0]
    elements = [element_of(a) for a in names]
    for line in open(shift_list):
        w = line.split()
        if len(w) < 4:
            continue
        rms, largest, move = structure.compare(x + np.array([float(v) for v in w[1:4]]), elements)
        print("SHIFT %s %.3f %.3f %s" % (w[0], rms, largest, move))


def main():
    commands = {"placements": (placements, 2), "shifts": (shifts, 3)}
    if len(sys.argv) < 2 or sys.argv[1] not in commands or len(sys.argv) != 2 + commands[sys.argv[1]][1]:
        raise SystemExit(__doc__)
    commands[sys.argv[1]][0](*sys.argv[2:])


if __name__ == "__main__":
    main()
