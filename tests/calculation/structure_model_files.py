#!/usr/bin/python3
"""Working files of a real structure for a structure-factor run, from its published model.

Usage: structure_model_files.py <structure folder> <output folder> <compound code>

Reads the model (the CIF with atom sites) and the measured reflections (a .hkl beside it, or the
reflections embedded in the CIF) with gemmi, and writes into the output folder:
  crysin       cell, space group, formula of the published cell contents, Z, wavelength
  <code>.hkl   the reflections as they stand (SHELX HKLF 4)
  atoms        the non-H sites: name, x, y, z, occupancy, isotropic B(eq) = 8 pi^2 U(eq)
Prints "SITES <n>" and "WAVE <element>".
"""
import glob
import math
import os
import re
import sys

import gemmi

ANODES = [("MO", 0.71073), ("CU", 1.54178), ("AG", 0.56087)]


def model_cif(folder):
    for path in sorted(glob.glob(os.path.join(folder, "*.cif"))):
        block = gemmi.cif.read(path).sole_block()
        if block.find_value("_atom_site_fract_x") is not None or block.find_loop("_atom_site_fract_x"):
            return path, block
    raise SystemExit("no CIF with atom sites in " + folder)


def hkl_text(folder, block):
    files = sorted(glob.glob(os.path.join(folder, "*.hkl")))
    if files:
        return open(files[0]).read()
    text = block.find_value("_shelx_hkl_file")
    if text is None:
        raise SystemExit("no reflections in " + folder)
    return gemmi.cif.as_string(text)


def space_group(st):
    """The space group of the model; a Hermann-Mauguin symbol with screw axes written as 2(1)
    (as older CIFs give it) is read as 21."""
    sg = st.find_spacegroup()
    if sg is None:
        sg = gemmi.find_spacegroup_by_name(re.sub(r"\((\d)\)", r"\1", st.spacegroup_hm))
    if sg is None:
        raise SystemExit("no space group in the model CIF")
    return sg


def formula(block, z):
    text = gemmi.cif.as_string(block.find_value("_chemical_formula_sum"))
    counts = []
    for sym, n in re.findall(r"([A-Z][a-z]?)\s*([0-9.]*)", text):
        counts.append((sym.upper(), float(n) if n else 1.0))
    return counts


def main():
    folder, out, code = sys.argv[1], sys.argv[2], sys.argv[3]
    path, block = model_cif(folder)
    st = gemmi.read_small_structure(path)
    z = float(gemmi.cif.as_string(block.find_value("_cell_formula_units_Z")))
    wave = float(gemmi.cif.as_string(block.find_value("_diffrn_radiation_wavelength")).split("(")[0])
    anode = min(ANODES, key=lambda a: abs(a[1] - wave))[0]
    cell = st.cell
    hm = space_group(st).hm
    with open(os.path.join(out, "crysin"), "w") as f:
        f.write("CRYSIN    %s\n" % code)
        f.write("CELL      %10.5f%10.5f%10.5f%10.5f%10.5f%10.5f\n" % (cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma))
        f.write("CELLSD       0.00100   0.00100   0.00100   0.00000   0.00000   0.00000\n")
        f.write("SPGR      %s\n" % hm.upper())
        items = "".join("%-2s%7.2f " % (s, n) for s, n in formula(block, z))
        f.write("FORMUL    %s\n" % items.rstrip())
        f.write("Z         %9d\n" % int(round(z)))
        f.write("WAVE      %s\n" % anode)
        f.write("HKLF       4\n")
        f.write("END\n")
    with open(os.path.join(out, code.lower() + ".hkl"), "w") as f:
        f.write(hkl_text(folder, block))
    n = 0
    with open(os.path.join(out, "atoms"), "w") as f:
        f.write("ATOMS %s published model, non-H atoms, B(eq)\n" % code)
        for site in st.sites:
            if site.element.name in ("H", "D"):
                continue
            # the CIF's U(iso) column holds U(eq) for an anisotropic site
            b = 8.0 * math.pi * math.pi * site.u_iso
            name = re.sub(r"[^A-Za-z0-9]", "", site.label)[:6]
            f.write("ATOM %-6s %9.5f %9.5f %9.5f %7.4f %7.3f\n" % (name, site.fract.x, site.fract.y, site.fract.z, site.occ or 1.0, b))
            n += 1
        f.write("END\n")
    print("SITES %d" % n)
    print("WAVE %s" % anode)


if __name__ == "__main__":
    main()
