#!/usr/bin/python3
"""R1 of a written SHELX result file against its reflections, as cctbx reads the file.

Usage: shelx_result_r1.py <res file> <hkl file (HKLF 4)>

The atoms, their site occupation factors and the symmetry come from cctbx's SHELX reader, which
turns a site occupation factor into an atom's occupancy by the symmetry of its site (10.5 on an
inversion centre is one whole atom); f' and f'' from the Sasaki tables at the file's wavelength.
The reflections are merged in the file's group (Friedel pairs together), systematic absences left
out; Fo = sqrt(max(Fo^2, 0)); one linear scale k; R1 = sum|Fo - k|Fc|| / sum Fo, with k the file's
own overall scale (its first FVAR value) and with k fitted by least squares.

Prints one line per atom on a special position, "SPECIAL <name> <site symmetry> <elements>"
(elements: inversion, twofold, threefold, fourbar or other, comma separated), then
"R1 <R1 at the file's scale> <R1 at the fitted scale> <reflections>".
"""
import io
import re
import sys

from cctbx import xray
from cctbx.array_family import flex
from cctbx.eltbx import sasaki
from iotbx.reflection_file_reader import any_reflection_file

# The instructions of the result file that carry a number second.
INSTRUCTIONS = {"TITL", "CELL", "ZERR", "LATT", "SYMM", "SFAC", "UNIT", "L.S.", "FMAP", "PLAN", "WPDB", "FVAR", "HKLF"}
KINDS = {-1: "inversion", 2: "twofold", 3: "threefold", -4: "fourbar"}


def site_elements(site_symmetry):
    """The kinds of symmetry element through a site, from the rotation parts of its operators."""
    kinds = set()
    for op in site_symmetry.matrices():
        t = op.r().info().type()
        # -3 and -6 are named by their powers (-1 and 3; 3 and a mirror), listed beside them
        if t not in (1, -3, -6):
            kinds.add(KINDS.get(t, "other"))
    return sorted(kinds)


def unique_labels(path):
    """The file's text with every atom renamed "Z<n>" (n its place in the file), since cctbx's
    reader refuses a repeated name (the components of a disordered site keep the site's name) and
    a name takes four characters at most; and the atoms' names as the file gives them, a repeated
    one followed by "'"."""
    lines, names = [], []
    for line in open(path):
        t = line.split()
        if len(t) > 4 and line[:1] not in " \t" and re.fullmatch(r"\d+", t[1]) and t[0].upper() not in INSTRUCTIONS:
            name = t[0].upper()
            names.append(name + "'" * sum(1 for n in names if n.rstrip("'") == name))
            line = "Z%d%s" % (len(names), line[len(t[0]):])
        lines.append(line)
    return "".join(lines), names


def main():
    res, hkl = sys.argv[1], sys.argv[2]
    text, names = unique_labels(res)
    xs = xray.structure.from_shelx(file=io.StringIO(text), set_grad_flags=False)
    assert len(names) == xs.scatterers().size(), "atom records not read as atoms"
    wavelength = float(next(line.split()[1] for line in open(res) if line[:4].upper() == "CELL"))
    for sc in xs.scatterers():
        f = sasaki.table(sc.scattering_type.upper() if len(sc.scattering_type) == 1
                         else sc.scattering_type[0] + sc.scattering_type[1:].lower()).at_angstrom(wavelength)
        sc.fp, sc.fdp = f.fp(), f.fdp()
    table = xs.site_symmetry_table()
    for i, sc in enumerate(xs.scatterers()):
        ss = table.get(i)
        if not ss.is_point_group_1():
            group = xs.special_position_settings().site_symmetry(sc.site).point_group_type()
            print("SPECIAL %s %s %s" % (names[i], group, ",".join(site_elements(ss))))
    arrays = any_reflection_file(hkl + "=hklf4").as_miller_arrays(crystal_symmetry=xs.crystal_symmetry())
    fo2 = arrays[0].as_non_anomalous_array().merge_equivalents().array()
    fo2 = fo2.remove_systematic_absences()
    fo = fo2.customized_copy(data=flex.sqrt(fo2.data().set_selected(fo2.data() < 0, 0.0)))
    fc = fo.structure_factors_from_scatterers(xs, algorithm="direct").f_calc().amplitudes().data()
    o = fo.data()
    # SHELX's overall scale (the first FVAR value) multiplies Fc
    osf = float(next(line.split()[1] for line in open(res) if line[:4].upper() == "FVAR"))
    k = flex.sum(o * fc) / flex.sum(fc * fc)
    r1 = [flex.sum(flex.abs(o - scale * fc)) / flex.sum(o) for scale in (osf, k)]
    print("R1 %.6f %.6f %d" % (r1[0], r1[1], fo.size()))


if __name__ == "__main__":
    main()
