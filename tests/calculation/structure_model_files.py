#!/usr/bin/python3
"""Working files of a real structure for a structure-factor run, from its published model.

Usage: structure_model_files.py <structure folder> <output folder> <compound code>

Reads the model (the CIF with atom sites) and the measured reflections (a .hkl beside it, or the
reflections embedded in the CIF) with gemmi, and writes into the output folder:
  crysin       cell, space group, formula of the published cell contents, Z, wavelength
  <code>.hkl   the reflections as they stand (SHELX HKLF 4)
  atoms        the non-H sites: name, x, y, z, occupancy, isotropic B(eq) = 8 pi^2 U(eq)
An atom list keeps the occupancy of the site and takes an atom whose symmetry image lies within
0.04 Angstrom of it as sitting on that symmetry element, dividing its occupancy by the number of
such images. The CIF puts only atoms exactly on a symmetry element there; a disordered atom that
merely lies closer than 0.04 Angstrom to one carries its occupancy per image. Its occupancy is
written multiplied by the number of its images within 0.04 Angstrom over those exactly on it (within
0.002 Angstrom), so that the atoms in the cell stay those of the published model; an atom exactly
on a symmetry element is put at the mean of those images, where the CIF's rounded figures only
approach it.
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


def model_structure(folder):
    """The CIF with the published atom sites and gemmi's reading of it."""
    path, _ = model_cif(folder)
    return path, gemmi.read_small_structure(path)


def run_scattering_factors(path):
    """The scattering factors a run used, one line per atom type: element, a1 b1 a2 b2 a3 b3 a4 b4
    c f' f''. Gives {element: (a, b, c, f', f'')}."""
    out = {}
    for line in open(path):
        v = line.split()
        if len(v) < 12:
            continue
        n = [float(x) for x in v[1:12]]
        out[v[0].upper()] = (n[0:8:2], n[1:8:2], n[8], n[9], n[10])
    return out


def hkl_text(folder, block):
    files = sorted(glob.glob(os.path.join(folder, "*.hkl")))
    if files:
        return open(files[0]).read()
    text = block.find_value("_shelx_hkl_file")
    if text is None:
        raise SystemExit("no reflections in " + folder)
    # The text field keeps the line break after its opening ";": a blank first record would read
    # as 0 0 0, the end of a SHELX reflection file, and leave the file without reflections.
    return re.sub(r"\A(?:[ \t]*\r?\n)+", "", gemmi.cif.as_string(text))


def space_group(path, st):
    """The space group of the CIF: its name, else its operators (an older name such as "P2(1)/c"
    is not read by gemmi)."""
    sg = st.find_spacegroup()
    if sg is None:
        block = gemmi.cif.read(path).sole_block()
        for tag in ("_space_group_symop_operation_xyz", "_symmetry_equiv_pos_as_xyz"):
            ops = [gemmi.cif.as_string(o) for o in block.find_values(tag)]
            if ops:
                sg = gemmi.find_spacegroup_by_ops(gemmi.GroupOps([gemmi.Op(o) for o in ops]))
                break
    if sg is None:
        raise SystemExit("no space group in " + path)
    return sg


def images_within(st, ops, site, dmax):
    """The symmetry images of the site (identity included) within dmax Angstrom of it, modulo
    lattice translations, as their offsets from the site."""
    x = [site.fract.x, site.fract.y, site.fract.z]
    near = []
    for op in ops:
        y = op.apply_to_xyz(x)
        d = [a - b for a, b in zip(y, x)]
        d = [v - math.floor(v + 0.5) for v in d]
        if st.cell.orthogonalize(gemmi.Fractional(*d)).length() <= dmax:
            near.append(d)
    return near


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
    hm = space_group(path, st).hm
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
    ops = list(space_group(path, st).operations())
    n = 0
    with open(os.path.join(out, "atoms"), "w") as f:
        f.write("ATOMS %s published model, non-H atoms, B(eq)\n" % code)
        for site in st.sites:
            if site.element.name in ("H", "D"):
                continue
            # the CIF's U(iso) column holds U(eq) for an anisotropic site
            b = 8.0 * math.pi * math.pi * site.u_iso
            name = re.sub(r"[^A-Za-z0-9]", "", site.label)[:6]
            on = images_within(st, ops, site, 0.002)
            occ = (site.occ or 1.0) * len(images_within(st, ops, site, 0.04)) / len(on)
            # an atom on a symmetry element is put exactly there (the CIF rounds 1/3 to 0.3333)
            x = [site.fract.x + sum(d[0] for d in on) / len(on), site.fract.y + sum(d[1] for d in on) / len(on),
                 site.fract.z + sum(d[2] for d in on) / len(on)]
            f.write("ATOM %-6s %10.6f %10.6f %10.6f %8.5f %8.4f\n" % (name, x[0], x[1], x[2], occ, b))
            n += 1
        f.write("END\n")
    print("SITES %d" % n)
    print("WAVE %s" % anode)


if __name__ == "__main__":
    main()
