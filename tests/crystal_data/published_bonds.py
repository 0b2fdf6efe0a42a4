#!/usr/bin/python3
"""The covalent bonds of a published model, for the check of the bond-length table.

Usage: published_bonds.py <structure folder>

Reads the model (the CIF with atom sites) with gemmi and prints one line per bond between two
non-H sites of full occupancy, each pair and length once: "BOND <Z1> <Z2> <distance> <label1> <label2>". A bond
is a pair closer than the sum of the two elements' covalent radii in gemmi's table (Cordero et al.,
2008, not the table under test) plus 0.35 A, and further apart than 0.5 A. Sites of partial
occupancy (disorder components) are left out: their distances to each other are no bonds.
"""
import os
import sys

import gemmi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "calculation"))
import structure_model_files as models  # noqa: E402


def main():
    path, st = models.model_structure(sys.argv[1])
    ops = list(models.space_group(path, st).operations())
    sites = [s for s in st.sites if s.element.atomic_number > 1 and s.occ > 0.999]
    for i, a in enumerate(sites):
        for b in sites[i:]:
            limit = a.element.covalent_r + b.element.covalent_r + 0.35
            found = set()
            for op in ops:
                y = op.apply_to_xyz([b.fract.x, b.fract.y, b.fract.z])
                delta = [v - w for v, w in zip(y, [a.fract.x, a.fract.y, a.fract.z])]
                delta = [v - round(v) for v in delta]
                d = st.cell.orthogonalize(gemmi.Fractional(*delta)).length()
                if 0.5 < d <= limit:
                    found.add(round(d, 3))
            for d in sorted(found):
                print("BOND", a.element.atomic_number, b.element.atomic_number, "%.4f" % d, a.label, b.label)
    print("SITES", len(sites))


if __name__ == "__main__":
    main()
