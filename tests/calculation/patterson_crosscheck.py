#!/usr/bin/python3
"""The sharpened Patterson coefficients of a run beside cctbx's Patterson map of the same data.

Usage: patterson_crosscheck.py <structure folder> <binfft> <npeaks>

Reads the coefficient file (records of 60 little-endian float32 framed by 4-byte lengths, items
h, k, l, amplitude, phase, the end at a value <= -66900000), synthesises the map with cctbx's FFT
in the Patterson group of the structure, and computes cctbx's own sharpened Patterson map of the
structure's measured data on the same grid. Prints
  GRID nx ny nz
  ORIGIN <our highest point is the origin 0/1> <cctbx's highest point is the origin 0/1>
  PEAK i x y z height_rel nearest_cctbx_A
  MATCH <our top npeaks non-origin peaks with a cctbx peak within 0.5 A> <npeaks>
"""
import math
import os
import struct
import sys

import gemmi
import numpy as np
from cctbx import crystal, miller, maptbx
from cctbx.array_family import flex

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import structure_model_files as smf  # noqa: E402


def read_binfft(path):
    data = open(path, "rb").read()
    items, pos = [], 0
    while pos < len(data):
        (n,) = struct.unpack_from("<i", data, pos)
        vals = struct.unpack_from("<%df" % (n // 4), data, pos + 4)
        pos += 8 + n
        for i in range(0, len(vals) - 4, 5):
            if vals[i] <= -66900000.0:
                return items
            items.append(vals[i:i + 5])
    return items


def local_maxima(m, count):
    nb = np.ones(m.shape, dtype=bool)
    for dx in (-1, 0, 1):
        for dy in (-1, 0, 1):
            for dz in (-1, 0, 1):
                if dx or dy or dz:
                    nb &= m >= np.roll(np.roll(np.roll(m, dx, 0), dy, 1), dz, 2)
    idx = np.argwhere(nb)
    heights = m[nb]
    order = np.argsort(-heights)
    n = np.array(m.shape, dtype=float)
    return [(idx[i] / n, heights[i]) for i in order[:count]]


def main():
    folder, binfft, npeaks = sys.argv[1], sys.argv[2], int(sys.argv[3])
    _, block = smf.model_cif(folder)
    cs = reference_symmetry(folder, block)
    psym = cs.patterson_symmetry()
    items = read_binfft(binfft)
    idx = flex.miller_index([(int(round(h)), int(round(k)), int(round(l))) for h, k, l, _, _ in items])
    coef = flex.complex_double([a * complex(math.cos(math.radians(p)), math.sin(math.radians(p)))
                                for _, _, _, a, p in items])
    ours = miller.array(miller.set(psym, idx, anomalous_flag=False), coef)
    gridding = ours.crystal_gridding(resolution_factor=1.0 / 3, symmetry_flags=maptbx.use_space_group_symmetry)
    ours_map = ours.fft_map(crystal_gridding=gridding, symmetry_flags=maptbx.use_space_group_symmetry)
    m1 = ours_map.real_map_unpadded().as_numpy_array()

    fobs = observed_amplitudes(folder, block, cs)
    ref = fobs.patterson_map(resolution_factor=1.0 / 3, d_min=ours.d_min(), sharpening=True, origin_peak_removal=False,
                             symmetry_flags=maptbx.use_space_group_symmetry)
    m2 = ref.real_map_unpadded().as_numpy_array()
    print("GRID %d %d %d" % m1.shape)
    print("ORIGIN %d %d" % (int(np.unravel_index(np.argmax(m1), m1.shape) == (0, 0, 0)),
                           int(np.unravel_index(np.argmax(m2), m2.shape) == (0, 0, 0))))
    uc = cs.unit_cell()
    ops = psym.space_group().all_ops()
    ref_peaks = [p for p, _ in local_maxima(m2, 5 * npeaks)]
    top = local_maxima(m1, 20 * npeaks)
    origin_height = m1.max()
    found, shown = 0, 0
    for frac, h in top:
        if uc.length(tuple(x - round(x) for x in frac)) < 1.0:
            continue
        best = 99.0
        for op in ops:
            x = op * tuple(frac)
            for r in ref_peaks:
                d = [a - b for a, b in zip(x, r)]
                best = min(best, uc.length(tuple(v - round(v) for v in d)))
        shown += 1
        found += best <= 0.5
        print("PEAK %d %.4f %.4f %.4f %.3f %.3f" % (shown, frac[0], frac[1], frac[2], h / origin_height, best))
        if shown == npeaks:
            break
    print("MATCH %d %d" % (found, shown))


def reference_symmetry(folder, block):
    path, _ = smf.model_cif(folder)
    st = gemmi.read_small_structure(path)
    c = st.cell
    sg = smf.space_group(path, st)
    return crystal.symmetry(unit_cell=(c.a, c.b, c.c, c.alpha, c.beta, c.gamma),
                            space_group_symbol="Hall: " + sg.hall)


def observed_amplitudes(folder, block, cs):
    text = smf.hkl_text(folder, block)
    idx, f2, sig = flex.miller_index(), flex.double(), flex.double()
    for line in text.splitlines():
        if len(line) < 28:
            continue
        try:
            h, k, l = int(line[0:4]), int(line[4:8]), int(line[8:12])
            i, s = float(line[12:20]), float(line[20:28])
        except ValueError:
            continue
        if h == 0 and k == 0 and l == 0:
            break
        idx.append((h, k, l))
        f2.append(i)
        sig.append(s)
    i_obs = miller.array(miller.set(cs, idx, anomalous_flag=False), f2, sig).set_observation_type_xray_intensity()
    i_obs = i_obs.merge_equivalents().array().remove_systematic_absences()
    return i_obs.f_sq_as_f()


if __name__ == "__main__":
    main()
