#!/usr/bin/python3
"""References of the Fourier program's tests on the published models of the shared structures.

Usage:
  vozo_crosscheck.py binfft <structure folder> <binfft> <d_min>
      writes the coefficient file of the published model's structure factors (cctbx, unique
      reflections to d_min, amplitude and phase in degrees) in the layout of the calculation chain:
      records of 60 little-endian float32 framed by 4-byte lengths, items h, k, l, F, phi, the end
      at -67000000. Prints "HKLMAX h k l" and "ITEMS n".
  vozo_crosscheck.py map <structure folder> <binfft> <map dump>
      synthesises the map of that coefficient file with cctbx's fft_map on the grid of the dump
      (lines "MAP nx ny nz ihalf scalor", then "S sec line v1 .. vnx", the packed values) and
      compares the stored values with cctbx's map times the packing scale. Prints
      "COMPARE <points> <correlation> <largest |difference| in packed units> <cctbx/ours scale>".
  vozo_crosscheck.py peaks <structure folder> <lis2>
      reads the grid and the peak list of the first map of the auxiliary listing ("Number of grid
      points", "Peak list of the map:") and, for every published non-H site, the distance to the
      nearest of the first 1.5 N peaks (N the number of non-H sites) over the symmetry images.
      Prints "GRID nx ny nz", "STEP <a/nx> <b/ny> <c/nz>" (Angstrom), "PEAKS <listed> <used>
      <sites>" and a line "SITE label occupancy distance" per site.
  vozo_crosscheck.py aniso <structure folder> <atoms>
      gives every atom of the atom file (written by structure_model_files.py, one ATOM record
      per published non-H site in the CIF's order) a BIJ record with the published anisotropic
      displacements (U(eq) as an isotropic tensor where the CIF has none) in the atom file's
      form, Bij = 8 pi^2 Uij of the CIF (B11 B22 B33 B23 B13 B12). Prints "ANISO n".
"""
import math
import os
import struct
import sys

import gemmi
import numpy as np
from cctbx import crystal, maptbx, xray
from cctbx.array_family import flex

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "calculation"))
import patterson_crosscheck as pc  # noqa: E402
import structure_model_files as smf  # noqa: E402


def symmetry(folder):
    # the space group as the model files take it: an older CIF name such as "P2(1)/c" is read
    # from its operators
    path, _ = smf.model_cif(folder)
    st = gemmi.read_small_structure(path)
    c = st.cell
    return crystal.symmetry(unit_cell=(c.a, c.b, c.c, c.alpha, c.beta, c.gamma),
                            space_group_symbol="Hall: " + smf.space_group(path, st).hall)


def published_sites(folder):
    path, _ = smf.model_cif(folder)
    st = gemmi.read_small_structure(path)
    return [s for s in st.sites if s.element.name not in ("H", "D")]


def model_structure_factors(folder, d_min):
    cs = symmetry(folder)
    scatterers = flex.xray_scatterer()
    for s in published_sites(folder):
        scatterers.append(xray.scatterer(label=s.label, site=(s.fract.x, s.fract.y, s.fract.z),
                                         u=s.u_iso if s.u_iso > 0 else 0.03, occupancy=s.occ or 1.0,
                                         scattering_type=s.element.name))
    xs = xray.structure(crystal_symmetry=cs, scatterers=scatterers)
    return xs.structure_factors(d_min=d_min, algorithm="direct").f_calc()


def write_binfft(folder, path, d_min):
    fc = model_structure_factors(folder, d_min)
    items = []
    for (h, k, l), f in zip(fc.indices(), fc.data()):
        amp = abs(f)
        if amp < 1e-3:
            continue
        items.append((h, k, l, amp, math.degrees(math.atan2(f.imag, f.real))))
    values = [v for it in items for v in it] + [-67000000.0]
    with open(path, "wb") as out:
        for i in range(0, len(values), 60):
            rec = values[i:i + 60]
            rec += [0.0] * (60 - len(rec))
            out.write(struct.pack("<i60fi", 240, *rec, 240))
    # the limits over every equivalent, as the grid of the map must hold them all
    full = fc.expand_to_p1().indices()
    mh = [max(abs(i[j]) for i in full) for j in range(3)]
    print("HKLMAX %d %d %d" % tuple(mh))
    print("ITEMS %d" % len(items))


def read_dump(path):
    head, rows = None, []
    for line in open(path):
        f = line.split()
        if f[0] == "MAP":
            head = (int(f[1]), int(f[2]), int(f[3]), int(f[4]), float(f[5]))
        elif f[0] == "S":
            rows.append((int(f[1]), int(f[2]), [int(v) for v in f[3:]]))
    return head, rows


def compare_map(folder, binfft, dump):
    cs = symmetry(folder)
    (nx, ny, nz, ihalf, scalor), rows = read_dump(dump)
    arr = pc.coefficient_array(cs, pc.read_binfft(binfft))
    # in P1, so that any grid the program chose is accepted
    p1 = arr.expand_to_p1()
    gridding = maptbx.crystal_gridding(unit_cell=p1.unit_cell(), space_group_info=p1.space_group_info(),
                                       pre_determined_n_real=(nx, ny, nz))
    ref = p1.fft_map(crystal_gridding=gridding).real_map_unpadded().as_numpy_array()
    ours, theirs = [], []
    for sec, line, vals in rows:
        for x, v in enumerate(vals):
            ours.append(v / scalor)
            theirs.append(ref[x, sec, line - 1])
    ours, theirs = np.array(ours), np.array(theirs)
    scale = float(np.dot(ours, theirs) / np.dot(ours, ours))
    cc = float(np.corrcoef(ours, theirs)[0, 1])
    worst = float(np.max(np.abs(ours * scale - theirs)) * scalor / scale)
    print("COMPARE %d %.6f %.3f %.5f" % (len(ours), cc, worst, scale))


def peak_table(folder, lis2):
    cs = symmetry(folder)
    uc = cs.unit_cell()
    ops = cs.space_group().all_ops()
    grid, peaks = pc.first_peak_list(lis2)
    sites = published_sites(folder)
    used = [p[:3] for p in peaks[:int(1.5 * len(sites))]]
    print("GRID %d %d %d" % grid)
    print("STEP %.4f %.4f %.4f" % pc.steps(uc, grid))
    print("PEAKS %d %d %d" % (len(peaks), len(used), len(sites)))
    for s in sites:
        print("SITE %s %.2f %.4f" % (s.label, s.occ, pc.nearest(uc, ops, (s.fract.x, s.fract.y, s.fract.z), used)))


def anisotropic_atoms(folder, atoms):
    path, _ = smf.model_cif(folder)
    st = gemmi.read_small_structure(path)
    rc = st.cell.reciprocal()
    cos_star = (math.cos(math.radians(rc.alpha)), math.cos(math.radians(rc.beta)),
                math.cos(math.radians(rc.gamma)))
    sites = published_sites(folder)
    out, n = [], 0
    for line in open(atoms):
        out.append(line)
        if not line.startswith("ATOM "):
            continue
        s = sites[n]
        n += 1
        if s.aniso.nonzero():
            u = (s.aniso.u11, s.aniso.u22, s.aniso.u33, s.aniso.u23, s.aniso.u13, s.aniso.u12)
        else:
            ui = s.u_iso if s.u_iso > 0 else 0.03
            u = (ui, ui, ui, ui * cos_star[0], ui * cos_star[1], ui * cos_star[2])
        b = tuple(8.0 * math.pi * math.pi * v for v in u)
        out.append("BIJ  " + " ".join("%11.7f" % v for v in b) + "\n")
    if n != len(sites):
        raise SystemExit("atom file has %d atoms, the CIF %d non-H sites" % (n, len(sites)))
    open(atoms, "w").write("".join(out))
    print("ANISO %d" % n)


def main():
    mode = sys.argv[1]
    if mode == "binfft":
        write_binfft(sys.argv[2], sys.argv[3], float(sys.argv[4]))
    elif mode == "map":
        compare_map(sys.argv[2], sys.argv[3], sys.argv[4])
    elif mode == "peaks":
        peak_table(sys.argv[2], sys.argv[3])
    elif mode == "aniso":
        anisotropic_atoms(sys.argv[2], sys.argv[3])
    else:
        raise SystemExit("unknown mode " + mode)


if __name__ == "__main__":
    main()
