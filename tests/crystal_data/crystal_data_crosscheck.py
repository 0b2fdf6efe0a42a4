#!/usr/bin/python3
"""Independent crystal data of a structure, from its SHELX result file or its CIF, for the
cross-check of the crystal-data program.

    crystal_data_crosscheck.py answers KIND FILE
        The console answers a user would give the program for this structure, one per line:
        "SPGR <symbol>", "FORMULA <symbol count ...>" (per formula unit), "Z <z>",
        "RADIATION <symbol>", and "NOTE <text>" lines telling which items the program's reader
        cannot take from the file, and why.

    crystal_data_crosscheck.py check KIND FILE OURS
        Compares the values the program loaded (the file OURS, written by the test) with values
        computed here from FILE by gemmi (cell, volume, symmetry operators, centring, scattering
        factors, weights) and xraylib (mass attenuation). Prints one line per quantity and exits
        with status 1 when any differs beyond its tolerance.

KIND is "res" (SHELX instruction or result file) or "cif".
"""

import re
import sys
from fractions import Fraction

import gemmi
import xraylib

# Mean K-alpha wavelengths of the five radiations the program knows.
RADIATIONS = [("AG", 0.560871), ("MO", 0.71073), ("CU", 1.541838), ("FE", 1.937355), ("CR", 2.291002)]
HC_KEV_ANGSTROM = 12.398419843320026
DALTON_PER_A3_IN_G_PER_CM3 = 1.66053906660

# SHELX LATT numbers: centring vectors of the lattice.
LATTICE_VECTORS = {
    1: [(0, 0, 0)],
    2: [(0, 0, 0), (Fraction(1, 2),) * 3],
    3: [(0, 0, 0), (Fraction(2, 3), Fraction(1, 3), Fraction(1, 3)), (Fraction(1, 3), Fraction(2, 3), Fraction(2, 3))],
    4: [(0, 0, 0), (0, Fraction(1, 2), Fraction(1, 2)), (Fraction(1, 2), 0, Fraction(1, 2)), (Fraction(1, 2), Fraction(1, 2), 0)],
    5: [(0, 0, 0), (0, Fraction(1, 2), Fraction(1, 2))],
    6: [(0, 0, 0), (Fraction(1, 2), 0, Fraction(1, 2))],
    7: [(0, 0, 0), (Fraction(1, 2), Fraction(1, 2), 0)],
}


class Source:
    """What a structure's file says: cell, wavelength, Z, cell contents and symmetry."""

    def __init__(self):
        self.cell = None
        self.wavelength = None
        self.z = None
        self.formula = []      # (symbol, atoms per formula unit)
        self.ops = []          # gemmi.Op of the whole group, centring included
        self.hm = None
        self.notes = []


def op_from_shelx(text):
    """A SHELX SYMM text such as "-X, 0.5+Y, 0.5-Z" as a gemmi operator."""
    text = text.replace(" ", "")

    def fraction(m):
        return str(Fraction(m.group(0)).limit_denominator(12))

    return gemmi.Op(re.sub(r"\d*\.\d+|\d+\.\d*", fraction, text).lower())


def combine(op, c):
    """op followed by the centring translation c."""
    r = gemmi.Op(op.triplet())
    r.tran = [(op.tran[i] + int(Fraction(c[i]) * gemmi.Op.DEN)) % gemmi.Op.DEN for i in range(3)]
    return r


def inverted(op):
    """The operator followed by the inversion through the origin."""
    r = gemmi.Op(op.triplet())
    r.rot = [[-x for x in row] for row in op.rot]
    r.tran = [(-t) % gemmi.Op.DEN for t in op.tran]
    return r


def expand(sym_ops, vectors, centric):
    """The whole group: every operator (and its inverse when centric) with every centring."""
    return [combine(v, c) for op in sym_ops for v in ([op, inverted(op)] if centric else [op]) for c in vectors]


def group_symbol(ops):
    """gemmi's Hermann-Mauguin symbol of the group that a whole list of operators forms."""
    identity = [[gemmi.Op.DEN, 0, 0], [0, gemmi.Op.DEN, 0], [0, 0, gemmi.Op.DEN]]
    cen = [list(op.tran) for op in ops if op.rot == identity]
    sym = {}
    for op in ops:
        sym.setdefault(str(op.rot), op)
    group = gemmi.GroupOps(list(sym.values()))
    group.cen_ops = cen
    sg = gemmi.find_spacegroup_by_ops(group)
    return sg.hm if sg else None


def read_res(path):
    s = Source()
    sym = [gemmi.Op("x,y,z")]
    latt = 1
    symbols = []
    counts = []
    for raw in open(path, encoding="latin-1"):
        items = raw.split()
        if not items:
            continue
        key = items[0].upper()
        if key == "CELL":
            s.wavelength = float(items[1])
            s.cell = [float(x) for x in items[2:8]]
        elif key == "ZERR":
            s.z = float(items[1])
        elif key == "LATT":
            latt = int(items[1])
        elif key == "SYMM":
            sym.append(op_from_shelx(raw.strip()[4:]))
        elif key == "SFAC":
            symbols += [w for w in items[1:] if not re.match(r"^[-+.\d]", w)]
        elif key == "UNIT":
            counts = [float(x) for x in items[1:]]
    s.formula = [(sym_, n / s.z) for sym_, n in zip(symbols, counts)]
    s.ops = expand(sym, LATTICE_VECTORS[abs(latt)], latt > 0)
    s.hm = group_symbol(s.ops)
    s.notes.append("the space group never comes from a SHELX file: it is given at the console")
    return s


def cif_text_lines(path):
    return open(path, encoding="latin-1").read().splitlines()


def read_cif(path):
    s = Source()
    block = gemmi.cif.read(path).sole_block()
    names = ["_cell_length_a", "_cell_length_b", "_cell_length_c",
             "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"]
    s.cell = [gemmi.cif.as_number(block.find_value(n)) for n in names]
    s.z = gemmi.cif.as_number(block.find_value("_cell_formula_units_Z"))
    s.wavelength = gemmi.cif.as_number(block.find_value("_diffrn_radiation_wavelength"))
    formula = gemmi.cif.as_string(block.find_value("_chemical_formula_sum"))
    for word in formula.split():
        m = re.match(r"^([A-Z][a-z]?)([\d.]*)$", word)
        s.formula.append((m.group(1), float(m.group(2)) if m.group(2) else 1.0))
    xyz = list(block.find_values("_space_group_symop_operation_xyz")) or \
        list(block.find_values("_symmetry_equiv_pos_as_xyz"))
    s.ops = [gemmi.Op(gemmi.cif.as_string(t).replace(" ", "")).wrap() for t in xyz]
    s.hm = group_symbol(s.ops)

    # What the program's reader cannot take: it reads a data name only at the start of a line,
    # with its value on the same line, and the symbol only from the old tag, in single quotes.
    lines = cif_text_lines(path)

    def line_of(name):
        for line in lines:
            if line.startswith(name):
                return line
        return None

    line = line_of("_chemical_formula_sum")
    if line is not None and not line[len("_chemical_formula_sum"):].strip():
        s.notes.append("_chemical_formula_sum has its value on the next line; the reader takes values "
                       "on the data name's line only: the formula and Z are given at the console")
    line = line_of("_symmetry_space_group_name_H-M")
    if line is None:
        s.notes.append("no _symmetry_space_group_name_H-M (only %s): the space group is given at the console"
                       % ("_space_group_name_H-M_alt" if line_of("_space_group_name_H-M_alt") else "symmetry operators"))
    elif "'" not in line[30:]:
        s.notes.append("_symmetry_space_group_name_H-M is not in single quotes (%s); the reader takes only a "
                       "quoted symbol: the space group is given at the console" % line[30:].strip())
    elif ":" in line[30:]:
        s.notes.append("_symmetry_space_group_name_H-M carries a setting suffix (%s), which the symbol check "
                       "refuses: the space group is given at the console" % line[30:].strip())
    return s


def read_source(kind, path):
    return read_res(path) if kind == "res" else read_cif(path)


def console_symbol(hm):
    """gemmi's Hermann-Mauguin symbol in the program's syntax: without a setting suffix."""
    return hm.split(":")[0].strip()


def radiation_of(wavelength):
    best, best_d = RADIATIONS[0], 99.9
    for r in RADIATIONS:
        d = abs(wavelength - r[1])
        if d < best_d:
            best, best_d = r, d
    return best


def answers(kind, path):
    s = read_source(kind, path)
    print("SPGR", console_symbol(s.hm))
    print("FORMULA", " ".join("%s %s" % (sym.upper(), ("%.4f" % n).rstrip("0").rstrip(".")) for sym, n in s.formula))
    print("Z", int(round(s.z)))
    print("RADIATION", radiation_of(s.wavelength)[0])
    for n in s.notes:
        print("NOTE", n)


def op_key(op):
    """An operator as a hashable key: rotation and translation in 24ths, modulo 1."""
    r = tuple(op.rot[i][j] // gemmi.Op.DEN for i in range(3) for j in range(3))
    t = tuple(op.tran[i] % gemmi.Op.DEN for i in range(3))
    return r + t


def read_ours(path):
    ours = {"OP": [], "CEN": [], "TYPE": []}
    for line in open(path):
        items = line.split()
        if not items:
            continue
        key, values = items[0], items[1:]
        if key in ("OP", "CEN", "TYPE"):
            ours[key].append(values)
        else:
            ours[key] = values
    return ours


def our_operators(ours):
    """The program's whole group: stored operators, their inverses when centrosymmetric, with
    every centring vector."""
    keys = set()
    centric = int(ours["ICENT"][0]) == 2
    vectors = [[Fraction(float(x)).limit_denominator(24) for x in v] for v in ours["CEN"]]
    for v in ours["OP"]:
        rot = [int(x) for x in v[:9]]
        tran = [Fraction(float(x)).limit_denominator(24) for x in v[9:12]]
        for sign in ([1, -1] if centric else [1]):
            for c in vectors:
                r = tuple(sign * x for x in rot)
                t = tuple(int((sign * tran[i] + c[i]) * 24) % 24 for i in range(3))
                keys.add(r + t)
    return keys, {tuple(int(x * 24) % 24 for x in c) for c in vectors}


def check(kind, path, ours_path):
    s = read_source(kind, path)
    ours = read_ours(ours_path)
    failures = []

    def compare(name, got, want, rel=None, absolute=None):
        if rel is not None:
            ok = abs(got - want) <= rel * abs(want)
        else:
            ok = abs(got - want) <= absolute
        print("%-8s ours %12.5f  independent %12.5f  %s" % (name, got, want, "ok" if ok else "DIFFERS"))
        if not ok:
            failures.append(name)

    cell = [float(x) for x in ours["CELL"]]
    for i, label in enumerate(["a", "b", "c", "alpha", "beta", "gamma"]):
        compare(label, cell[i], s.cell[i], rel=2e-4)
    unit_cell = gemmi.UnitCell(*s.cell)
    volume = unit_cell.volume
    compare("volume", float(ours["VOLUM"][0]), volume, rel=2e-4)

    want_ops = {op_key(op) for op in s.ops}
    got_ops, got_cen = our_operators(ours)
    want_cen = {t[9:] for t in want_ops if t[:9] == (1, 0, 0, 0, 1, 0, 0, 0, 1)}
    ok = got_ops == want_ops
    print("symmetry ours %d operators, independent %d (%s)  %s"
          % (len(got_ops), len(want_ops), s.hm, "ok" if ok else "DIFFERS"))
    if not ok:
        failures.append("symmetry")
    ok = got_cen == want_cen
    print("centring ours %d vectors, independent %d  %s" % (len(got_cen), len(want_cen), "ok" if ok else "DIFFERS"))
    if not ok:
        failures.append("centring")
    # Centrosymmetric with the inversion centre at the origin.
    centric = (-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0) in want_ops
    want_icent = 2 if centric else 1
    got_icent = int(ours["ICENT"][0])
    print("ICENT    ours %d  independent %d  %s" % (got_icent, want_icent, "ok" if got_icent == want_icent else "DIFFERS"))
    if got_icent != want_icent:
        failures.append("ICENT")

    z = float(ours["ZET"][0])
    compare("Z", z, s.z, absolute=1e-6)

    symbol, mean = radiation_of(s.wavelength)
    got_wave = float(ours["WAVE"][0])
    # the file's own wavelength where it differs from the radiation's mean at five decimals
    given = s.wavelength if "%.5f" % s.wavelength != "%.5f" % mean else mean
    compare("lambda", got_wave, given, absolute=1e-5)
    if ours["RADIATION"][0] != symbol:
        print("radiation ours %s independent %s  DIFFERS" % (ours["RADIATION"][0], symbol))
        failures.append("radiation")

    # Cell contents from the file: atoms per cell of each element.
    energy = HC_KEV_ANGSTROM / mean
    f000 = mass = attenuation = 0.0
    for sym, per_unit in s.formula:
        n = per_unit * s.z
        el = gemmi.Element(sym)
        f000 += n * (sum(el.it92.a) + el.it92.c)
        mass += n * el.weight
        attenuation += n * el.weight * xraylib.CS_Total(el.atomic_number, energy)
    density = DALTON_PER_A3_IN_G_PER_CM3 * mass / volume
    mu = DALTON_PER_A3_IN_G_PER_CM3 * attenuation / volume
    compare("F000", float(ours["F000"][0]), f000, rel=1e-3)
    # The file holds the density with three decimals.
    compare("density", float(ours["DCALC"][0]), density, absolute=0.0006 + 1e-3 * density)
    # The program's mass absorption table follows older tables for some elements (carbon's
    # value for Mo is 7 % below xraylib's), hence the wide tolerance.
    compare("mu", float(ours["MU"][0]), mu, rel=0.10)

    if failures:
        print("FAILED:", " ".join(failures))
        return 1
    return 0


def main(argv):
    if len(argv) == 4 and argv[1] == "answers":
        answers(argv[2], argv[3])
        return 0
    if len(argv) == 5 and argv[1] == "check":
        return check(argv[2], argv[3], argv[4])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
