#!/usr/bin/python3
"""An independent score of search-model orientations: cctbx's sharpened Patterson map of the same
reflections, read at the rotated intramolecular vectors, and the same minimum functions.

Usage: rotation_reference.py <structure folder> <reflection file> <orientations file>

<structure folder>   a shared structure (its CIF gives the cell and the space group)
<reflection file>    the reflections the job read, in the calculated-file layout: a header, then
                     h (I4) k (I3) l (I3), 2 blanks, F (F9.3), sigma (F7.3); "E" ends the data
<orientations file>  what the test hands over, one item per line:
                       CART2F r11 r12 r13 r21 ... r33   the run's Cartesian-to-fractional matrix
                       M m1 [m2 [m3]]                   the M values of the minimum functions
                       VEC x y z w                      a model vector (Angstrom) and its weight
                       ROT id r11 r12 ... r33           an orientation (row by row)
                       OURS label id p1 ... pn          a state of the run's store (label) and its
                                                        Patterson values at the vectors of
                                                        orientation id, in VEC order

The map is cctbx's Patterson of the merged amplitudes, E-sharpened (quasi-normalised) with the
origin peak removed, on a grid of a quarter of the resolution, interpolated trilinearly (numpy)
at F R v for every vector v, F being cctbx's own fractionalisation matrix. The run's store holds
its map on another scale and with an offset: for each label a least-squares line fitted over all
its vector pairs puts the reference values on that store's scale before the minimum functions of
the label's orientations are formed (they pick the vectors by value over weight, which an offset
changes). Each function is 1800 times the sum of
the values over the sum of the weights of the M vectors with the lowest value per weight (the
earlier vector first among equal ratios), cut toward zero.

Prints
  GRID nx ny nz
  CART2F <largest difference between the run's matrix and cctbx's>
  FIT label a b r n          reference-to-store line, the correlation of the n vector values
  SCORE label id s1 [s2 [s3]]
"""
import math
import os
import sys

import gemmi
import numpy as np
from cctbx import crystal, maptbx, miller
from cctbx.array_family import flex


def model_files():
    """The tests' reader of the shared structures (its folder is not on the module path)."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "calculation"))
    import structure_model_files
    return structure_model_files


def symmetry(folder):
    smf = model_files()
    path, _ = smf.model_cif(folder)
    st = gemmi.read_small_structure(path)
    c = st.cell
    sg = smf.space_group(path, st)
    return crystal.symmetry(unit_cell=(c.a, c.b, c.c, c.alpha, c.beta, c.gamma), space_group_symbol="Hall: " + sg.hall)


def amplitudes(path, cs):
    idx, f, s = flex.miller_index(), flex.double(), flex.double()
    lines = open(path).read().splitlines()
    for line in lines[1:]:
        if line.strip() == "E":
            break
        idx.append((int(line[0:4]), int(line[4:7]), int(line[7:10])))
        f.append(float(line[12:21]))
        s.append(float(line[21:28]))
    fobs = miller.array(miller.set(cs, idx, anomalous_flag=False), f, s).set_observation_type_xray_amplitude()
    return fobs.merge_equivalents().array()


def read_orientations(path):
    out = {"VEC": [], "ROT": {}, "OURS": {}, "M": [], "CART2F": None}
    labels = []
    for line in open(path):
        v = line.split()
        if not v:
            continue
        if v[0] == "CART2F":
            out["CART2F"] = np.array([float(x) for x in v[1:10]]).reshape(3, 3)
        elif v[0] == "M":
            out["M"] = [int(x) for x in v[1:]]
        elif v[0] == "VEC":
            out["VEC"].append([float(x) for x in v[1:5]])
        elif v[0] == "ROT":
            out["ROT"][int(v[1])] = np.array([float(x) for x in v[2:11]]).reshape(3, 3)
        elif v[0] == "OURS":
            if v[1] not in out["OURS"]:
                out["OURS"][v[1]] = {}
                labels.append(v[1])
            out["OURS"][v[1]][int(v[2])] = np.array([float(x) for x in v[3:]])
    out["LABELS"] = labels
    return out


def trilinear(m, frac):
    """The periodic map m[i, j, k] (grid point (i/n1, j/n2, k/n3)) at the fractional points frac
    (n x 3)."""
    n = np.array(m.shape)
    g = frac * n
    i0 = np.floor(g).astype(np.int64)
    f = g - i0
    out = np.zeros(len(frac))
    for dx in (0, 1):
        wx = f[:, 0] if dx else 1.0 - f[:, 0]
        for dy in (0, 1):
            wy = f[:, 1] if dy else 1.0 - f[:, 1]
            for dz in (0, 1):
                wz = f[:, 2] if dz else 1.0 - f[:, 2]
                i = (i0[:, 0] + dx) % n[0]
                j = (i0[:, 1] + dy) % n[1]
                k = (i0[:, 2] + dz) % n[2]
                out += wx * wy * wz * m[i, j, k]
    return out


def minimum_functions(values, weights, ms):
    order = np.argsort(values / weights, kind="stable")
    sp = np.cumsum(values[order])
    sw = np.cumsum(weights[order])
    return [int(math.trunc(1800.0 * sp[m - 1] / sw[m - 1])) for m in ms]


def main():
    folder, reflections, orientations = sys.argv[1], sys.argv[2], sys.argv[3]
    cs = symmetry(folder)
    fobs = amplitudes(reflections, cs)
    pmap = fobs.patterson_map(resolution_factor=0.25, sharpening=True, origin_peak_removal=True,
                              symmetry_flags=maptbx.use_space_group_symmetry)
    m = pmap.real_map_unpadded().as_numpy_array()
    print("GRID %d %d %d" % m.shape)

    job = read_orientations(orientations)
    frac_matrix = np.array(cs.unit_cell().fractionalization_matrix()).reshape(3, 3)
    print("CART2F %.3e" % np.abs(frac_matrix - job["CART2F"]).max())

    vec = np.array(job["VEC"])
    cart, weights = vec[:, 0:3], vec[:, 3]
    reference = {}
    for i, rot in job["ROT"].items():
        frac = (frac_matrix @ rot @ cart.T).T
        reference[i] = trilinear(m, frac - np.floor(frac))
    for label in job["LABELS"]:
        ours = job["OURS"][label]
        ids = sorted(ours)
        a, b = np.polyfit(np.concatenate([reference[i] for i in ids]), np.concatenate([ours[i] for i in ids]), 1)
        r = np.corrcoef(np.concatenate([reference[i] for i in ids]), np.concatenate([ours[i] for i in ids]))[0, 1]
        print("FIT %s %.6g %.6g %.4f %d" % (label, a, b, r, sum(len(ours[i]) for i in ids)))
        for i in ids:
            scores = minimum_functions(a * reference[i] + b, weights, job["M"])
            print("SCORE %s %d %s" % (label, i, " ".join(str(s) for s in scores)))


if __name__ == "__main__":
    main()
