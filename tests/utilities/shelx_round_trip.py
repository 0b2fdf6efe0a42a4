#!/usr/bin/python3
"""Reference for the SHELX round trip of a real structure.

Usage:
  shelx_round_trip.py prepare <res file> <output folder> <compound code>
      writes crysin (cell, space group, formula from SFAC/UNIT, Z, wavelength) and <code>.ins
      (the file as it stands); prints "ATOMS <n>".
  shelx_round_trip.py compare <original res> <written res>
      reads both with cctbx's SHELX reader and the written cell and symmetry with gemmi; prints
      one line per check: "<name> <worst difference> <count>".
"""
import io
import re
import sys
from fractions import Fraction

import gemmi
import iotbx.shelx
from cctbx import adptbx

ANODES = [("MO", 0.71073), ("CU", 1.54178), ("AG", 0.56087)]


def records(path):
    out = []
    for line in open(path):
        if line[:1] not in (" ", "\t") and line.strip():
            out.append(line.split())
    return out


def read_cctbx(path):
    """cctbx's SHELX reader; residue records (which only name groups of atoms) are left out,
    since this reader cannot build them."""
    lines, seen, n = [], set(), 0
    for line in open(path):
        if line[:4].upper() == "RESI":
            continue
        if line[:3].upper() == "END" and not line[3:].strip():
            lines.append(line)
            break
        t = line.split()
        # Atom labels repeated in several residues are made unique, alike in both files.
        if len(t) > 4 and line[:1] not in " \t" and t[0].upper()[:4] not in INSTRUCTIONS and re.fullmatch(r"\d+", t[1]):
            n += 1
            if t[0].upper() in seen:
                line = "Z%d" % n + line[len(t[0]):]
            seen.add(t[0].upper())
        lines.append(line)
    return iotbx.shelx._cctbx_xray_structure_from(file=io.StringIO("".join(lines)))


INSTRUCTIONS = set("""TITL CELL ZERR LATT SYMM SFAC UNIT FVAR HKLF END AFIX PART SADI SAME RIGU DFIX
DANG DELU SIMU ISOR FLAT EADP EXYZ HTAB EQIV CONF BOND FMAP PLAN LIST ACTA WGHT L.S. TEMP SIZE
OMIT MOLE SHEL DEFS FREE REM""".split())


def triplet(words):
    text = "".join(words).lower()
    return re.sub(r"(\d*\.\d+)", lambda m: str(Fraction(m.group(1)).limit_denominator(12)), text)


def gemmi_space_group(recs):
    latt = int(next(r for r in recs if r[0].upper() == "LATT")[1])
    ops = gemmi.GroupOps([gemmi.Op("x,y,z")] +
                         [gemmi.Op(triplet(r[1:])) for r in recs if r[0].upper() == "SYMM"])
    ops.cen_ops = [gemmi.Op(t).tran for t in {1: ["x,y,z"], 2: ["x,y,z", "x+1/2,y+1/2,z+1/2"],
                   3: ["x,y,z", "x+2/3,y+1/3,z+1/3", "x+1/3,y+2/3,z+2/3"],
                   4: ["x,y,z", "x,y+1/2,z+1/2", "x+1/2,y,z+1/2", "x+1/2,y+1/2,z"],
                   5: ["x,y,z", "x,y+1/2,z+1/2"], 6: ["x,y,z", "x+1/2,y,z+1/2"],
                   7: ["x,y,z", "x+1/2,y+1/2,z"]}[abs(latt)]]
    if latt > 0:
        ops.add_inversion()
    return gemmi.find_spacegroup_by_ops(ops)


def prepare(res, folder, code):
    xs = read_cctbx(res)
    recs = records(res)
    cell = next(r for r in recs if r[0].upper() == "CELL")
    sfac = next(r for r in recs if r[0].upper() == "SFAC")[1:]
    unit = [float(v) for v in next(r for r in recs if r[0].upper() == "UNIT")[1:]]
    zerr = next((r for r in recs if r[0].upper() == "ZERR"), None)
    wave = float(cell[1])
    anode = min(ANODES, key=lambda a: abs(a[1] - wave))[0]
    z = int(round(float(zerr[1]))) if zerr else 1
    sg = gemmi_space_group(recs)
    with open(folder + "/crysin", "w") as f:
        f.write("CRYSIN    %s\n" % code)
        f.write("CELL      " + "".join("%10.5f" % float(v) for v in cell[2:8]) + "\n")
        sd = [float(v) for v in zerr[2:8]] if zerr else [0.0] * 6
        f.write("CELLSD    " + "".join("%10.5f" % v for v in sd) + "\n")
        f.write("SPGR      %s\n" % re.sub(r" 1(?= |$)", "", sg.hm).upper())
        f.write("FORMUL    " + " ".join("%-2s%8.2f" % (s.upper(), n / z) for s, n in zip(sfac, unit)) + "\n")
        f.write("Z         %9d\n" % z)
        f.write("WAVE      %s\n" % anode)
        f.write("HKLF       4\n")
        f.write("END\n")
    with open(folder + "/" + code.lower() + ".ins", "w") as f:
        f.write(open(res).read())
    print("ATOMS %d" % len(xs.scatterers()))


def u_cif(sc, uc):
    if sc.flags.use_u_aniso():
        return adptbx.u_star_as_u_cif(uc, sc.u_star)
    return None


def compare(orig, written):
    a = read_cctbx(orig)
    b = read_cctbx(written)
    uc_a, uc_b = a.unit_cell(), b.unit_cell()
    print("cell %.6f 6" % max(abs(x - y) for x, y in zip(uc_a.parameters(), uc_b.parameters())))
    ga = gemmi_space_group(records(orig))
    # The written file as gemmi reads its records: the cell, and LATT and SYMM into a space group.
    recs = records(written)
    cell = next(r for r in recs if r[0] == "CELL")
    gcell = gemmi.UnitCell(*[float(v) for v in cell[2:8]])
    gb = gemmi_space_group(recs)
    print("spacegroup %d %s" % (0 if gb is not None and ga is not None and gb.hm == ga.hm else 1, gb.hm.replace(" ", "") if gb else "none"))
    print("gemmi_cell %.6f 6" % max(abs(x - y) for x, y in zip(uc_a.parameters(), gcell.parameters)))
    sa, sb = a.scatterers(), b.scatterers()
    print("atoms %d %d" % (abs(len(sa) - len(sb)), len(sb)))
    names = sum(1 for p, q in zip(sa, sb) if p.label.upper()[:4] != q.label.upper())
    print("names %d %d" % (names, len(sb)))
    dxyz = max(max(abs(((x - y) + 0.5) % 1.0 - 0.5) for x, y in zip(p.site, q.site)) for p, q in zip(sa, sb))
    print("xyz %.7f %d" % (dxyz, len(sb)))
    # the occupancy cctbx makes of each file's site occupation factor and the site's symmetry
    docc = max(abs(p.occupancy - q.occupancy) for p, q in zip(sa, sb))
    print("occupancy %.7f %d" % (docc, len(sb)))
    duiso, duij, n_iso, n_aniso = 0.0, 0.0, 0, 0
    for p, q in zip(sa, sb):
        up, uq = u_cif(p, uc_a), u_cif(q, uc_b)
        if up is not None and uq is not None:
            duij = max(duij, max(abs(x - y) for x, y in zip(up, uq)))
            n_aniso += 1
        elif up is None and uq is None:
            duiso = max(duiso, abs(p.u_iso - q.u_iso))
            n_iso += 1
        else:
            duij = 1.0
    print("uiso %.7f %d" % (duiso, n_iso))
    print("uij %.7f %d" % (duij, n_aniso))


if __name__ == "__main__":
    if sys.argv[1] == "prepare":
        prepare(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        compare(sys.argv[2], sys.argv[3])
