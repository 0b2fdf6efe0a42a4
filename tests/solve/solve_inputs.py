#!/usr/bin/python3
"""The SHELX instruction file a user starts a structure from, made from the crystal input crysin
that tests/calculation/structure_model_files.py writes for a shared structure (in the current
folder): TITL, CELL with the wavelength, ZERR with Z, LATT, SYMM, SFAC, UNIT (the formula times Z),
HKLF 4 and END, and no atoms. crysin is removed, so that the crystal data come from the new file.

Usage: solve_inputs.py CODE        writes <code>.ins

Prints "INS <space group> <types>".
"""
import os
import sys

import gemmi

WAVELENGTHS = {"MO": 0.71073, "CU": 1.54178, "AG": 0.56087}
LATTICES = "PIRFABC"  # SHELX's LATT number is the place in this list, negative without a centre


def read_crysin():
    values = {}
    for line in open("crysin"):
        words = line.split()
        if words:
            values[words[0]] = line[10:].strip() if words[0] == "SPGR" else words[1:]
    return values


def main():
    code = sys.argv[1]
    c = read_crysin()
    group = gemmi.SpaceGroup(c["SPGR"])
    ops = group.operations()
    z = int(c["Z"][0])
    types = c["FORMUL"][0::2]
    counts = [float(n) * z for n in c["FORMUL"][1::2]]
    latt = LATTICES.index(group.centring_type()) + 1
    centric = ops.is_centrosymmetric()
    with open(code.lower() + ".ins", "w") as f:
        f.write("TITL %s\n" % code)
        f.write("CELL %.5f %s\n" % (WAVELENGTHS[c["WAVE"][0]], " ".join(c["CELL"])))
        f.write("ZERR %d %s\n" % (z, " ".join(c["CELLSD"])))
        f.write("LATT %d\n" % (latt if centric else -latt))
        for op in ops.sym_ops[1:]:
            if centric and op.det_rot() < 0:
                continue  # the centre of a positive LATT gives these
            f.write("SYMM %s\n" % op.triplet().upper())
        f.write("SFAC %s\n" % " ".join(types))
        f.write("UNIT %s\n" % " ".join("%g" % n for n in counts))
        f.write("HKLF 4\nEND\n")
    os.remove("crysin")
    print("INS %s %s" % (group.hm, " ".join(types)))


if __name__ == "__main__":
    main()
