#!/usr/bin/python3
"""The published sites of a shared structure, read with gemmi from the CIF that holds its model.

Usage: heavy_sites.py <structure folder>

Prints one line per non-H site of the asymmetric unit, in the CIF's order:
  SITE <label> <element, upper case> <x> <y> <z>
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "calculation"))
import structure_model_files as smf  # noqa: E402


def main():
    _, st = smf.model_structure(sys.argv[1])
    for site in st.sites:
        if site.element.name in ("H", "D"):
            continue
        f = site.fract
        print("SITE %s %s %.6f %.6f %.6f" % (site.label, site.element.name.upper(), f.x, f.y, f.z))


if __name__ == "__main__":
    main()
