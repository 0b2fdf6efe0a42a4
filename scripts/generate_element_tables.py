#!/usr/bin/python3
"""Generate the constant element tables of the crystal-data program.

Run once with the system interpreter (the Debian packages install into it):

    /usr/bin/python3 scripts/generate_element_tables.py [output.cpp]

It writes src/crystal_data/element_data.cpp (or the file named) from published data that Debian
installs on this machine, and typed published tables where no package carries them:

  symbols      the chemical symbols of Z = 1..100 in atomic-number order, then D and T.
  AWGT         standard atomic weights as tabulated in cctbx (cctbx.eltbx.tiny_pse: IUPAC
               weights of the late 1980s to three decimals; for the elements without stable
               isotopes the mass number of a long-lived isotope, Pu 244, Am 243, Fm 257);
               D 2.0141 and T 3.016.
  ARAD         element radii of the ICSD radius table in cctbx (cctbx.eltbx.icsd_radii, the
               neutral-atom entries: metallic radii for the metals).
  COVR         covalent radii of the Sargent-Welch periodic chart (typed below); 1.50 for the
               elements the chart gives none.
  ATOR         atomic radii of the same chart (typed below); 2.00 for the elements from Fr on,
               for which the chart gives none.
  SCFCO/SCFC1  the four-Gaussian fit of the neutral-atom form factor, International Tables for
               Crystallography Vol. C (1992), as installed with gemmi (python3-gemmi, the IT92
               table of gemmi-dev); Z = 99 and 100 have none and hold zeros.
  DLFPO/DFPPO  f' and f'' from the Sasaki (1989) tables in cctbx (cctbx.eltbx.sasaki) at the
               mean K-alpha wavelength of each radiation; for the elements Sasaki does not
               cover (Z = 84..91 and 93..98) from xraylib (Fi, Fii); Z = 1, 2, 99 and 100 hold
               zeros.
  ABSCO        total mass attenuation coefficient mu/rho in cm^2/g from xraylib (CS_Total) at
               the mean K-alpha energy of each radiation; the elements without a value of their
               own (84, 85, 87, 88, 89, 91, 93, 95..100) hold the placeholder 2000.0, which the
               look-up never returns.

A few values are fixed by the program's own reference rows (REFERENCE below); they hold where
a source differs. Every source value is compared with them first, and the script stops with a
non-zero exit, writing nothing, when a difference exceeds the tolerance stated for its column
(such a difference means a wrong source or a wrong look-up, not a revision of published data).
Each difference that stays within the tolerance is printed.
"""

import math
import os
import sys

# ---------------------------------------------------------------------------------------------
# Radiations: symbols and mean K-alpha wavelengths (Angstrom), in the order of the radiation
# table of the program (1 Ag, 2 Mo, 3 Cu, 4 Fe, 5 Cr).
RADIATIONS = [("AG", 0.560871), ("MO", 0.71073), ("CU", 1.541838), ("FE", 1.937355),
              ("CR", 2.291002)]
HC_KEV_ANGSTROM = 12.398419843320026  # h*c, CODATA 2018

SYMBOLS = [
    "H", "He", "Li", "Be", "B", "C", "N", "O", "F", "Ne",
    "Na", "Mg", "Al", "Si", "P", "S", "Cl", "Ar", "K", "Ca",
    "Sc", "Ti", "V", "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn",
    "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y", "Zr",
    "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn",
    "Sb", "Te", "I", "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd",
    "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb",
    "Lu", "Hf", "Ta", "W", "Re", "Os", "Ir", "Pt", "Au", "Hg",
    "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac", "Th",
    "Pa", "U", "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm",
]
assert len(SYMBOLS) == 100

# Covalent radii (Angstrom) of the Sargent-Welch periodic chart, Z = 1..100; 1.50 where the
# chart gives none.
COVALENT_RADII = [
    0.32, 0.93, 1.23, 0.90, 0.82, 0.77, 0.75, 0.73, 0.72, 0.71,
    1.54, 1.36, 1.18, 1.11, 1.06, 1.02, 0.99, 0.98, 2.03, 1.74,
    1.44, 1.32, 1.22, 1.18, 1.17, 1.17, 1.16, 1.15, 1.17, 1.25,
    1.26, 1.22, 1.20, 1.16, 1.14, 1.12, 2.16, 1.91, 1.62, 1.45,
    1.34, 1.30, 1.27, 1.25, 1.25, 1.28, 1.34, 1.48, 1.44, 1.41,
    1.40, 1.36, 1.33, 1.31, 2.35, 1.98, 1.69, 1.65, 1.65, 1.64,
    1.63, 1.62, 1.85, 1.61, 1.59, 1.59, 1.58, 1.57, 1.56, 1.74,
    1.56, 1.44, 1.34, 1.30, 1.28, 1.26, 1.27, 1.30, 1.34, 1.49,
    1.48, 1.47, 1.46, 1.46, 1.45, 1.50, 1.50, 1.50, 1.50, 1.65,
    1.50, 1.42, 1.50, 1.50, 1.50, 1.50, 1.50, 1.50, 1.50, 1.50,
]
assert len(COVALENT_RADII) == 100

# Atomic radii (Angstrom) of the same chart, Z = 1..86; the heavier elements carry 2.00.
ATOMIC_RADII = [
    0.79, 0.49, 2.05, 1.40, 1.17, 0.91, 0.75, 0.65, 0.57, 0.51,
    2.23, 1.72, 1.82, 1.46, 1.23, 1.09, 0.97, 0.88, 2.77, 2.23,
    2.09, 2.00, 1.92, 1.85, 1.79, 1.72, 1.67, 1.62, 1.57, 1.53,
    1.81, 1.52, 1.33, 1.22, 1.12, 1.03, 2.98, 2.45, 2.27, 2.16,
    2.08, 2.01, 1.95, 1.89, 1.83, 1.79, 1.75, 1.71, 2.00, 1.72,
    1.53, 1.42, 1.32, 1.24, 3.34, 2.78, 2.74, 2.70, 2.67, 2.64,
    2.62, 2.59, 2.56, 2.54, 2.51, 2.49, 2.47, 2.45, 2.42, 2.40,
    2.25, 2.16, 2.09, 2.02, 1.97, 1.92, 1.87, 1.83, 1.79, 1.76,
    2.08, 1.81, 1.63, 1.53, 1.43, 1.34,
]
ATOMIC_RADIUS_FILL = 2.00
ATOMIC_RADII += [ATOMIC_RADIUS_FILL] * (100 - len(ATOMIC_RADII))
assert len(ATOMIC_RADII) == 100

HYDROGEN_ISOTOPES = [("D", 2.0141), ("T", 3.016)]

# Elements above Bi that have a mass absorption coefficient of their own; the others borrow.
ABSORPTION_OWN_ABOVE_BI = (86, 90, 92, 94)
ABSORPTION_PLACEHOLDER = 2000.0

# The program's own reference values. Keys: (quantity, symbol); per-radiation quantities are
# lists in radiation order.
REFERENCE = {
    ("AWGT", "H"): 1.0079, ("ARAD", "H"): 0.78, ("COVR", "H"): 0.32, ("ATOR", "H"): 0.79,
    ("AWGT", "C"): 12.011, ("ARAD", "C"): 0.916, ("COVR", "C"): 0.77, ("ATOR", "C"): 0.91,
    ("AWGT", "O"): 15.9994, ("ARAD", "O"): 0.89, ("COVR", "O"): 0.73, ("ATOR", "O"): 0.65,
    ("AWGT", "Fe"): 55.847, ("ARAD", "Fe"): 1.274, ("COVR", "Fe"): 1.17, ("ATOR", "Fe"): 1.72,
    ("AWGT", "Cu"): 63.546, ("ARAD", "Cu"): 1.278, ("COVR", "Cu"): 1.17, ("ATOR", "Cu"): 1.57,
    ("AWGT", "U"): 238.029, ("ARAD", "U"): 1.56, ("COVR", "U"): 1.42, ("ATOR", "U"): 2.00,
    ("SCF", "C"): [2.3100, 20.8439, 1.0200, 10.2075, 1.5886, 0.5687, 0.8650, 51.6512, 0.2156],
    ("SCF", "Fe"): [11.7695, 4.7611, 7.3573, 0.3072, 3.5222, 15.3535, 2.3045, 76.8805, 1.0369],
    ("MU", "C"): [0.354, 0.535, 4.219, 8.547, 14.46],
    ("MU", "Fe"): [19.31, 37.74, 304.4, 70.4, 113.1],
    ("FP", "Fe"): [0.244, 0.301, -1.179, -2.095, -1.339],
    ("FPP", "Fe"): [0.545, 0.845, 3.204, 0.566, 0.764],
    ("FP", "Cu"): [0.265, 0.263, -2.019, -1.129, -0.795],
    ("FPP", "Cu"): [0.826, 1.266, 0.589, 0.888, 1.196],
}

# How far a source may stand from a reference value before the script refuses it:
# (kind, limit), kind "abs" in the column's unit or "rel" as a fraction.
TOLERANCE = {
    "AWGT": ("rel", 0.0005),  # the cctbx weights carry three decimals
    "ARAD": ("abs", 0.25),    # the ICSD radius of a non-metal is a bonded radius
    "COVR": ("abs", 0.0005),  # typed from the chart the reference values come from
    "ATOR": ("abs", 0.0005),  # idem
    "SCF": ("abs", 0.00005),  # the same published fit, to its last figure
    "FP": ("abs", 0.015),     # Sasaki and the older tables agree to about 0.01 electron
    "FPP": ("abs", 0.015),
    "MU": ("rel", 0.10),      # total attenuation of xraylib against the older tables
}

SUM_TOLERANCE = 0.06  # a1 + a2 + a3 + a4 + c against Z


class SourceMissing(Exception):
    pass


def fail(message):
    sys.stderr.write("generate_element_tables: " + message + "\n")
    sys.exit(1)


def load_sources():
    try:
        import gemmi  # noqa: F401
        import xraylib  # noqa: F401
        from cctbx.eltbx import icsd_radii, sasaki, tiny_pse  # noqa: F401
    except ImportError as exc:
        fail("a data source is not installed (%s); run scripts/install_deps.sh and call "
             "/usr/bin/python3" % exc)


def atomic_weights():
    from cctbx.eltbx import tiny_pse
    weights = []
    for z in range(1, 101):
        entry = tiny_pse.table(z)
        if entry.symbol() != SYMBOLS[z - 1]:
            fail("tiny_pse gives symbol %s for Z %d" % (entry.symbol(), z))
        # stored there as single-precision numbers of three decimals
        weights.append(round(entry.weight(), 3))
    return weights


def element_radii():
    from cctbx.eltbx import icsd_radii
    return [round(icsd_radii.table(s, True).radius(), 3) for s in SYMBOLS]


def scattering_coefficients():
    import gemmi
    rows = []
    for z in range(1, 101):
        if z > 98:
            rows.append([0.0] * 9)
            continue
        el = gemmi.Element(z)
        if el.name != SYMBOLS[z - 1]:
            fail("gemmi gives symbol %s for Z %d" % (el.name, z))
        coef = el.it92
        if coef is None:
            fail("gemmi has no IT92 coefficients for Z %d" % z)
        a, b = list(coef.a), list(coef.b)
        rows.append([a[0], b[0], a[1], b[1], a[2], b[2], a[3], b[3], coef.c])
    return rows


def dispersion():
    """f' and f'' per element and radiation, with the source used for each element."""
    import xraylib
    from cctbx.eltbx import sasaki
    fp, fpp, source = [], [], []
    for z in range(1, 101):
        sym = SYMBOLS[z - 1]
        if z <= 2 or z >= 99:
            fp.append([0.0] * 5)
            fpp.append([0.0] * 5)
            source.append("none")
            continue
        try:
            table = sasaki.table(sym, True)
        except Exception:  # no table for this element
            table = None
        if table is not None:
            if table.atomic_number() != z:
                fail("Sasaki table of %s has Z %d" % (sym, table.atomic_number()))
            values = [table.at_angstrom(lam) for _, lam in RADIATIONS]
            fp.append([round(v.fp(), 3) for v in values])
            fpp.append([round(v.fdp(), 3) for v in values])
            source.append("sasaki")
        else:
            energies = [HC_KEV_ANGSTROM / lam for _, lam in RADIATIONS]
            fp.append([round(xraylib.Fi(z, e), 3) for e in energies])
            # xraylib gives the imaginary part with the opposite sign
            fpp.append([round(-xraylib.Fii(z, e), 3) for e in energies])
            source.append("xraylib")
    return fp, fpp, source


def significant(value, digits=4):
    if value == 0.0:
        return 0.0
    return round(value, digits - 1 - int(math.floor(math.log10(abs(value)))))


def absorption():
    import xraylib
    rows = []
    for z in range(1, 101):
        if z > 83 and z not in ABSORPTION_OWN_ABOVE_BI:
            rows.append([ABSORPTION_PLACEHOLDER] * 5)
            continue
        rows.append([significant(xraylib.CS_Total(z, HC_KEV_ANGSTROM / lam))
                     for _, lam in RADIATIONS])
    return rows


def differs(kind_limit, source, reference):
    kind, limit = kind_limit
    if kind == "rel":
        return abs(source - reference) > limit * abs(reference)
    return abs(source - reference) > limit


def apply_reference(tables):
    """Check every source value against the reference values, then let the references hold."""
    z_of = {s: i + 1 for i, s in enumerate(SYMBOLS)}
    notes, refused = [], []
    for (quantity, sym), ref in REFERENCE.items():
        z = z_of[sym]
        if isinstance(ref, list):
            current = tables[quantity][z - 1]
            labels = ([n for n in ("a1", "b1", "a2", "b2", "a3", "b3", "a4", "b4", "c")]
                      if quantity == "SCF" else [r for r, _ in RADIATIONS])
            for i, r in enumerate(ref):
                src = current[i]
                if src != r:
                    line = "%-4s %-2s %-3s source %10.4f  kept %10.4f  (%+.4f)" % (
                        quantity, sym, labels[i], src, r, src - r)
                    (refused if differs(TOLERANCE[quantity], src, r) else notes).append(line)
                current[i] = r
        else:
            src = tables[quantity][z - 1]
            if src != ref:
                line = "%-4s %-2s     source %10.4f  kept %10.4f  (%+.4f)" % (
                    quantity, sym, src, ref, src - ref)
                (refused if differs(TOLERANCE[quantity], src, ref) else notes).append(line)
            tables[quantity][z - 1] = ref
    return notes, refused


def check_tables(tables):
    problems = []
    for z in range(1, 99):
        row = tables["SCF"][z - 1]
        total = row[0] + row[2] + row[4] + row[6] + row[8]
        if abs(total - z) > SUM_TOLERANCE:
            problems.append("Z %d: a1+a2+a3+a4+c = %.4f" % (z, total))
    for z in (99, 100):
        if any(v != 0.0 for v in tables["SCF"][z - 1]):
            problems.append("Z %d: coefficients not zero" % z)
    for z in (1, 2, 99, 100):
        if any(v != 0.0 for v in tables["FP"][z - 1] + tables["FPP"][z - 1]):
            problems.append("Z %d: dispersion not zero" % z)
    for z in range(1, 101):
        placeholder = z > 83 and z not in ABSORPTION_OWN_ABOVE_BI
        for v in tables["MU"][z - 1]:
            if placeholder != (v == ABSORPTION_PLACEHOLDER) or not v > 0.0:
                problems.append("Z %d: absorption coefficient %r" % (z, v))
        for q in ("AWGT", "ARAD", "COVR", "ATOR"):
            if not tables[q][z - 1] > 0.0:
                problems.append("Z %d: %s %r" % (z, q, tables[q][z - 1]))
    # the reference rows must now be in the tables exactly
    z_of = {s: i + 1 for i, s in enumerate(SYMBOLS)}
    for (quantity, sym), ref in REFERENCE.items():
        if tables[quantity][z_of[sym] - 1] != ref:
            problems.append("reference %s %s not in the table" % (quantity, sym))
    return problems


def c_float(v):
    v = float(v) + 0.0  # no negative zero in the tables
    text = repr(v)
    if "e" in text or "E" in text:
        text = "%.7g" % v
    if "." not in text and "e" not in text:
        text += ".0"
    return text + "f"


def c_vector(values, names, per_line=5):
    width = max(len(c_float(v)) for v in values)
    out = []
    for start in range(0, len(values), per_line):
        chunk = values[start:start + per_line]
        cells = ", ".join(c_float(v).rjust(width) for v in chunk)
        label = " ".join(names[start:start + per_line])
        out.append("    %s,  // %d-%d %s" % (cells, start + 1, start + len(chunk), label))
    return "\n".join(out)


def c_columns(rows, column_names, names):
    """A table T(Z, c) in storage order: column c holds Z = 1..100, one column after the other."""
    out = []
    for c, title in enumerate(column_names):
        out.append("    // %s" % title)
        out.append(c_vector([row[c] for row in rows], names, per_line=10))
    return "\n".join(out)


def c_table(cname, extents, what, body):
    return "// %s\nconstexpr FArray<float, %s> %s = {\n%s\n};\n" % (what, extents, cname, body)


def render(tables, dispersion_source):
    names = SYMBOLS + [s for s, _ in HYDROGEN_ISOTOPES]
    upper = ['"%-2s"' % s.upper() for s in names]
    sym_lines = []
    for start in range(0, len(upper), 10):
        sym_lines.append("    " + ", ".join(upper[start:start + 10]) + ",")
    xraylib_fp = [SYMBOLS[z - 1] for z in range(1, 101) if dispersion_source[z - 1] == "xraylib"]

    def with_isotopes(q):
        h = tables[q][0]
        extra = [w for _, w in HYDROGEN_ISOTOPES] if q == "AWGT" else [h, h]
        return tables[q] + extra

    text = []
    text.append("""// GENERATED by scripts/generate_element_tables.py from published data; do not edit by hand.
// Regenerate with:  /usr/bin/python3 scripts/generate_element_tables.py
//
// Element data of the crystal-data program, 1-based: element Z = 1..100 (H to Fm) at index Z,
// then D (101) and T (102) in the 102-entry tables; radiation J = 1..5 (Ag, Mo, Cu, Fe, Cr
// K-alpha, at the mean K-alpha wavelengths 0.560871, 0.71073, 1.541838, 1.937355, 2.291002 A)
// at second index J. The two-index tables are listed in storage order, one column after the
// other.
//
// Sources:
//   AWGT   standard atomic weights as tabulated in cctbx (eltbx.tiny_pse; IUPAC weights of the
//          late 1980s, three decimals; mass number of a long-lived isotope for the elements
//          without stable isotopes); D 2.0141, T 3.016.
//   ARAD   element radii of the ICSD radius table in cctbx (eltbx.icsd_radii, neutral atoms).
//   COVR   covalent radii of the Sargent-Welch periodic chart; 1.50 where it gives none.
//   ATOR   atomic radii of the Sargent-Welch periodic chart; 2.00 from Fr on.
//   SCFCO, SCFC1  four-Gaussian form-factor fit of International Tables for Crystallography
//          Vol. C (1992), as installed with gemmi; Z 99 and 100 hold zeros.
//   DLFPO, DFPPO  f' and f'' from the Sasaki (1989) tables in cctbx; for the elements
//          those tables lack (%s)
//          from xraylib (Fi, Fii); Z 1, 2, 99 and 100 hold zeros.
//   ABSCO  total mass attenuation coefficient mu/rho (cm^2/g) from xraylib (CS_Total), four
//          figures; 2000.0 marks an element without a value of its own.
// The program's reference values (H, C, O, Fe, Cu and U weights and radii, the C and Fe
// coefficients and absorption, the Fe and Cu dispersion terms) hold where a source differs.
#include "crystal_data/element_tables.hpp"

namespace tormex::element_data {
""" % " ".join(xraylib_fp))
    text.append("constexpr FArray<FStr<2>, 102> ASYM = {\n" + "\n".join(sym_lines) + "\n};\n")
    for q, cname, what in (("AWGT", "AWGT", "atomic weight (g/mol)"),
                           ("ARAD", "ARAD", "element radius (A)"),
                           ("COVR", "COVR", "covalent radius (A)"),
                           ("ATOR", "ATOR", "atomic radius (A)")):
        text.append(c_table(cname, "102", what, c_vector(with_isotopes(q), names)))
    scf = tables["SCF"]
    radiations = ["Ag", "Mo", "Cu", "Fe", "Cr"]
    text.append(c_table("SCFCO", "100, 5", "SCFCO(Z, i): a1, b1, a2, b2, a3",
                        c_columns([r[:5] for r in scf], ["a1", "b1", "a2", "b2", "a3"], SYMBOLS)))
    text.append(c_table("SCFC1", "100, 4", "SCFC1(Z, i): b3, a4, b4, c",
                        c_columns([r[5:] for r in scf], ["b3", "a4", "b4", "c"], SYMBOLS)))
    text.append(c_table("DLFPO", "100, 5", "DLFPO(Z, J): f' (electrons) for radiation J",
                        c_columns(tables["FP"], radiations, SYMBOLS)))
    text.append(c_table("DFPPO", "100, 5", "DFPPO(Z, J): f'' (electrons) for radiation J",
                        c_columns(tables["FPP"], radiations, SYMBOLS)))
    text.append(c_table("ABSCO", "100, 5", "ABSCO(Z, J): mu/rho (cm^2/g) for radiation J",
                        c_columns(tables["MU"], radiations, SYMBOLS)))
    text.append("}  // namespace tormex::element_data\n")
    return "\n".join(text)


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    out = argv[1] if len(argv) > 1 else os.path.join(here, "..", "src", "crystal_data",
                                                   "element_data.cpp")
    load_sources()
    fp, fpp, dispersion_source = dispersion()
    tables = {
        "AWGT": atomic_weights(),
        "ARAD": element_radii(),
        "COVR": list(COVALENT_RADII),
        "ATOR": list(ATOMIC_RADII),
        "SCF": scattering_coefficients(),
        "FP": fp,
        "FPP": fpp,
        "MU": absorption(),
    }
    notes, refused = apply_reference(tables)
    for line in notes:
        print("reference value kept: " + line)
    if refused:
        fail("sources beyond tolerance of the reference values:\n  " + "\n  ".join(refused))
    problems = check_tables(tables)
    if problems:
        fail("table checks failed:\n  " + "\n  ".join(problems))
    with open(out, "w") as f:
        f.write(render(tables, dispersion_source))
    print("wrote %s" % os.path.normpath(out))


if __name__ == "__main__":
    main(sys.argv)
