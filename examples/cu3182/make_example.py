#!/usr/bin/python3
"""Makes the example compound CU3182: its crystal input and a reflection file.

The structure is a published one, transcribed here as data (cell, space group, atom sites with
their isotropic or equivalent displacement parameters):

    Mei, H., Budow-Busse, S., Kondhare, D., Eickmeier, H., Reuter, H. & Seela, F. (2022).
    The 2'-deoxyribofuranoside of 3-phenyltetrahydropyrimido[4,5-c]pyridazin-7-one: a bicyclic
    nucleoside with sugar residues in N and S conformations, and its molecular recognition.
    Acta Cryst. C78(7), doi:10.1107/S2053229622005964 (co-editor code CU3182; its CIF is
    distributed with cctbx as iotbx/regression/data/cu3182sup1.cif).
    C17H18N4O4 . H2O, P 21 21 21, Z = 8 (two nucleosides and two water molecules in the
    asymmetric unit), Mo K-alpha, 100 K.

From these sites the script calculates the intensities of every reflection of one hemisphere
out to the resolution of the published data set (cctbx, International Tables form factors) and
adds noise of the kind a diffractometer gives: counting noise, a small proportional error, a
background floor and a few per cent of absorption-like scale variation. The reflection file is
written in the SHELX HKLF 4 form (h, k, l, I, sigma(I) in 3I4,2F8.2), named for the compound code.
Beside them it writes a partial model, `atoms`: the 13 non-H atoms of the phenyl ring and the
bicyclic base of the first nucleoside, from which the example's Fourier recycling starts.

Run it with the system's Python, which has cctbx:  /usr/bin/python3 make_example.py
The random numbers are seeded, so the files come out the same every time.
"""

import math
import os
import random

from cctbx import crystal, miller, xray

CODE = "CU3182"
CELL = (7.2057, 11.0792, 41.2346, 90.0, 90.0, 90.0)
CELL_SD = (0.0003, 0.0004, 0.0016, 0.0, 0.0, 0.0)
SPACE_GROUP = "P 21 21 21"
FORMULA = (("C", 17), ("H", 20), ("N", 4), ("O", 5))  # per formula unit, water included
Z = 8
WAVELENGTH = 0.71073
D_MIN = 0.76  # theta max 28 degrees with Mo K-alpha

# label, element, x, y, z, U (isotropic, or the equivalent of the anisotropic one), in A^2
SITES = (
    ("C11C", "C", 0.1273, 0.1164, 0.86156, 0.0122),
    ("C12C", "C", 0.1019, 0.0262, 0.88477, 0.0168),
    ("H12C", "H", 0.1304, 0.0424, 0.9068, 0.020),
    ("C13C", "C", 0.0357, -0.0868, 0.87604, 0.0226),
    ("H13C", "H", 0.0180, -0.1469, 0.8922, 0.027),
    ("C14C", "C", -0.0046, -0.1126, 0.84406, 0.0210),
    ("H14C", "H", -0.0495, -0.1901, 0.8381, 0.025),
    ("C15C", "C", 0.0209, -0.0242, 0.82060, 0.0167),
    ("H15C", "H", -0.0057, -0.0416, 0.7985, 0.020),
    ("C16C", "C", 0.0849, 0.0891, 0.82921, 0.0147),
    ("H16C", "H", 0.1004, 0.1491, 0.8130, 0.018),
    ("N11", "N", 0.3292, 0.41735, 0.85314, 0.0112),
    ("N12", "N", 0.2625, 0.30591, 0.84694, 0.0119),
    ("C13", "C", 0.1985, 0.2372, 0.87082, 0.0111),
    ("C14", "C", 0.2023, 0.2773, 0.90351, 0.0110),
    ("H14", "H", 0.1567, 0.2274, 0.9205, 0.013),
    ("C14A", "C", 0.2721, 0.3878, 0.90999, 0.0104),
    ("C15", "C", 0.2906, 0.4370, 0.94371, 0.0120),
    ("H15E", "H", 0.1740, 0.4215, 0.9557, 0.014),
    ("H15D", "H", 0.3919, 0.3937, 0.9550, 0.014),
    ("N16", "N", 0.3298, 0.56673, 0.94420, 0.0117),
    ("C17", "C", 0.4030, 0.6273, 0.91836, 0.0110),
    ("O17", "O", 0.4677, 0.73036, 0.92069, 0.0149),
    ("N18", "N", 0.3986, 0.5716, 0.88878, 0.0125),
    ("H18N", "H", 0.4416, 0.6117, 0.8720, 0.019),
    ("C18A", "C", 0.3315, 0.4570, 0.88350, 0.0097),
    ("C11'", "C", 0.3522, 0.6207, 0.97618, 0.0124),
    ("H11'", "H", 0.3774, 0.7089, 0.9736, 0.015),
    ("C12'", "C", 0.1876, 0.6044, 0.99892, 0.0126),
    ("H12A", "H", 0.1022, 0.6743, 0.9977, 0.015),
    ("H12B", "H", 0.1179, 0.5298, 0.9937, 0.015),
    ("C13'", "C", 0.2784, 0.5957, 1.03218, 0.0124),
    ("H13'", "H", 0.2013, 0.5469, 1.0475, 0.015),
    ("O13'", "O", 0.3197, 0.71160, 1.04531, 0.0203),
    ("H13O", "H", 0.2239, 0.7405, 1.0539, 0.030),
    ("C14'", "C", 0.4620, 0.5328, 1.02456, 0.0124),
    ("H14'", "H", 0.5604, 0.5632, 1.0396, 0.015),
    ("O14'", "O", 0.5082, 0.56537, 0.99174, 0.0144),
    ("C15'", "C", 0.4451, 0.3977, 1.02795, 0.0146),
    ("H15A", "H", 0.4125, 0.3778, 1.0506, 0.018),
    ("H15B", "H", 0.3434, 0.3686, 1.0138, 0.018),
    ("O15'", "O", 0.6133, 0.33672, 1.01940, 0.0187),
    ("H15O", "H", 0.5917, 0.2868, 1.0045, 0.028),
    ("O100", "O", 0.4971, 0.17289, 0.97409, 0.0181),
    ("H101", "H", 0.3678, 0.1520, 0.9737, 0.027),
    ("H100", "H", 0.5383, 0.1635, 0.9521, 0.027),
    ("C21C", "C", 0.7560, 0.3512, 0.89090, 0.0114),
    ("C22C", "C", 0.8280, 0.4273, 0.86712, 0.0142),
    ("H22C", "H", 0.8285, 0.4018, 0.8451, 0.017),
    ("C23C", "C", 0.8992, 0.5400, 0.87517, 0.0159),
    ("H23C", "H", 0.9485, 0.5908, 0.8587, 0.019),
    ("C24C", "C", 0.8984, 0.5781, 0.90713, 0.0162),
    ("H24C", "H", 0.9470, 0.6551, 0.9127, 0.019),
    ("C25C", "C", 0.8264, 0.5037, 0.93095, 0.0150),
    ("H25C", "H", 0.8245, 0.5302, 0.9529, 0.018),
    ("C26C", "C", 0.7569, 0.3909, 0.92312, 0.0133),
    ("H26C", "H", 0.7097, 0.3401, 0.9397, 0.016),
    ("N21", "N", 0.5765, 0.0444, 0.90156, 0.0140),
    ("N22", "N", 0.6355, 0.1576, 0.90698, 0.0137),
    ("C23", "C", 0.6818, 0.2301, 0.88234, 0.0108),
    ("C24", "C", 0.6575, 0.1919, 0.85004, 0.0119),
    ("H24", "H", 0.6846, 0.2449, 0.8326, 0.014),
    ("C24A", "C", 0.5947, 0.0782, 0.84413, 0.0110),
    ("C25", "C", 0.5540, 0.0311, 0.81091, 0.0123),
    ("H25D", "H", 0.4524, 0.0791, 0.8012, 0.015),
    ("H25E", "H", 0.6654, 0.0415, 0.7971, 0.015),
    ("N26", "N", 0.5008, -0.09635, 0.81099, 0.0121),
    ("C27", "C", 0.4895, -0.1679, 0.83793, 0.0126),
    ("O27", "O", 0.4581, -0.27703, 0.83627, 0.0177),
    ("N28", "N", 0.5126, -0.1135, 0.86718, 0.0149),
    ("H28N", "H", 0.4941, -0.1572, 0.8847, 0.022),
    ("C28A", "C", 0.5630, 0.0056, 0.87133, 0.0116),
    ("C21'", "C", 0.4844, -0.1552, 0.77978, 0.0139),
    ("H21'", "H", 0.4342, -0.2385, 0.7830, 0.017),
    ("C22'", "C", 0.3656, -0.0891, 0.75456, 0.0146),
    ("H22A", "H", 0.2774, -0.1454, 0.7441, 0.017),
    ("H22B", "H", 0.2945, -0.0228, 0.7648, 0.017),
    ("C23'", "C", 0.5029, -0.0395, 0.72989, 0.0118),
    ("H23'", "H", 0.5416, 0.0441, 0.7360, 0.014),
    ("O23'", "O", 0.4186, -0.03919, 0.69867, 0.0156),
    ("H23O", "H", 0.5010, -0.0327, 0.6844, 0.023),
    ("O24'", "O", 0.6678, -0.16308, 0.76598, 0.0159),
    ("C24'", "C", 0.6665, -0.1255, 0.73252, 0.0140),
    ("H24'", "H", 0.6434, -0.1973, 0.7184, 0.017),
    ("C25'", "C", 0.8534, -0.0731, 0.72456, 0.0197),
    ("H25A", "H", 0.9512, -0.1338, 0.7289, 0.024),
    ("H25B", "H", 0.8583, -0.0516, 0.7013, 0.024),
    ("O25'", "O", 0.8859, 0.0315, 0.74372, 0.0268),
    ("H25O", "H", 0.9598, 0.0776, 0.7340, 0.040),
    ("O200", "O", 0.1440, 0.14220, 0.70583, 0.0198),
    ("H201", "H", 0.2028, 0.2117, 0.7152, 0.030),
    ("H200", "H", 0.2437, 0.0873, 0.7012, 0.030),
)


def structure():
    symmetry = crystal.symmetry(unit_cell=CELL, space_group_symbol=SPACE_GROUP)
    scatterers = [
        xray.scatterer(label=label, site=(x, y, z), u=u, scattering_type=element)
        for label, element, x, y, z, u in SITES
    ]
    s = xray.structure(crystal_symmetry=symmetry, scatterers=xray.flex.xray_scatterer(scatterers))
    s.scattering_type_registry(table="it1992")
    return s


def noisy_intensities(s, rng):
    # every reflection of the hemisphere l >= 0, equivalents included, as a data collection
    # with some redundancy measures them
    unique = miller.build_set(crystal_symmetry=s, anomalous_flag=False, d_min=D_MIN)
    full = unique.expand_to_p1().customized_copy(crystal_symmetry=s)
    f_calc = full.structure_factors_from_scatterers(xray_structure=s, algorithm="direct").f_calc()
    intensities = f_calc.intensities().data()
    # the median near 200 counts; the strongest stay well inside the F8.2 field
    scale = 200.0 / max(1.0, sorted(intensities)[len(intensities) // 2])
    records = []
    for (h, k, l), i_calc in zip(full.indices(), intensities):
        if l < 0:
            continue
        i = i_calc * scale * rng.gauss(1.0, 0.03)  # absorption and scaling errors
        sigma = math.sqrt(max(i, 0.0) + 25.0 + (0.02 * i) ** 2)  # counts, background, proportional
        records.append((h, k, l, i + rng.gauss(0.0, sigma), sigma))
    records.sort()
    return records


def write_reflections(records):
    with open(CODE.lower() + ".hkl", "w") as f:
        for h, k, l, i, sigma in records:
            f.write("%4d%4d%4d%8.2f%8.2f\n" % (h, k, l, i, sigma))
        f.write("%4d%4d%4d%8.2f%8.2f\n" % (0, 0, 0, 0.0, 0.0))


def write_crystal_input():
    def reals(values):
        return "".join("%10.5f" % v for v in values)

    formula = "".join("%-2s%9.2f " % (element, count) for element, count in FORMULA)
    lines = [
        "CRYSIN    " + CODE,
        "TITLE     C17H18N4O4.H2O (Acta Cryst. C78, 2022), calculated data",
        "CELL      " + reals(CELL),
        "CELLSD    " + reals(CELL_SD),
        "SPGR      " + SPACE_GROUP,
        "FORMUL    " + formula.rstrip(),
        "Z         %10d" % Z,
        "WAVE      MO",
        "HKLF       4",
        "END",
    ]
    with open("crysin", "w") as f:
        f.write("\n".join(lines) + "\n")


def write_partial_model():
    # the phenyl ring and the bicyclic base of the first nucleoside at their published positions:
    # 13 of the 52 non-H atoms, the start of the example's Fourier recycling
    part = [site for site in SITES if site[1] != "H"][:13]
    with open("atoms", "w") as f:
        f.write("ATOMS %s partial model: the phenyl ring and the bicyclic base of the first nucleoside\n" % CODE)
        for label, element, x, y, z, u in part:
            f.write("ATOM %-6s %9.5f %9.5f %9.5f %8.4f %8.4f\n" % (label, x, y, z, 1.0, 8.0 * math.pi ** 2 * u))
        f.write("END\n")


def main():
    os.chdir(os.path.dirname(os.path.abspath(__file__)))
    rng = random.Random(3182)
    s = structure()
    records = noisy_intensities(s, rng)
    write_reflections(records)
    write_crystal_input()
    write_partial_model()
    print("%s: %d reflections to d = %.2f A" % (CODE, len(records), D_MIN))


if __name__ == "__main__":
    main()
