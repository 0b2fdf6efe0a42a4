#!/usr/bin/python3
"""The sharpened Patterson coefficients of a run beside cctbx's Patterson map of the same data,
and the peaks the run listed beside cctbx's peaks of the map of those coefficients.

Usage: patterson_crosscheck.py <structure folder> <binfft> <npeaks> <lis2>

Reads the coefficient file (records of 60 little-endian float32 framed by 4-byte lengths, items
h, k, l, amplitude, phase, the end at a value <= -66900000), synthesises the map with cctbx's FFT
in the Patterson group of the structure, and computes cctbx's own sharpened Patterson map of the
structure's measured data on the same grid. Prints
  GRID nx ny nz
  STEP <a/nx> <b/ny> <c/nz>                    (Angstrom)
  ORIGIN <our highest point is the origin 0/1> <cctbx's highest point is the origin 0/1>
  PEAK i x y z height_rel nearest_cctbx_A      (our top npeaks non-origin grid maxima, each
                                                against the grid maxima of cctbx's map)
Then the first map of the run's auxiliary listing <lis2> (its grid and peak list, the run that
wrote <binfft>): cctbx's peak search, interpolated between grid points, on cctbx's map of the
same coefficients on that grid, beside the run's top npeaks non-origin peaks:
  JOBGRID nx ny nz
  JOBSTEP <a/nx> <b/ny> <c/nz>
  LISTED i x y z height nearest_cctbx_A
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


def coefficient_array(symmetry, items):
    idx = flex.miller_index([(int(round(h)), int(round(k)), int(round(l))) for h, k, l, _, _ in items])
    coef = flex.complex_double([a * complex(math.cos(math.radians(p)), math.sin(math.radians(p)))
                                for _, _, _, a, p in items])
    return miller.array(miller.set(symmetry, idx, anomalous_flag=False), coef)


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


def interpolated_peaks(fmap, count):
    """The highest `count` peaks of an fft_map made with the space-group symmetry, by cctbx's
    peak search with interpolation between grid points (fractional site, height)."""
    params = maptbx.peak_search_parameters(peak_search_level=1, interpolate=True, min_distance_sym_equiv=0.5,
                                           max_clusters=count)
    found = fmap.peak_search(parameters=params).all(max_clusters=count)
    return list(zip(found.sites(), found.heights()))


def distance(uc, a, b):
    """The distance in Angstrom between fractional points a and b, nearest lattice translation."""
    return uc.length(tuple(x - y - round(x - y) for x, y in zip(a, b)))


def nearest(uc, ops, site, references):
    return min(distance(uc, op * tuple(site), r) for op in ops for r in references)


def steps(uc, grid):
    return tuple(uc.parameters()[i] / grid[i] for i in range(3))


def first_peak_list(lis2):
    """The grid and the peaks (fractional x, y, z, height) of the first map of an auxiliary
    listing."""
    grid, peaks, reading = None, [], False
    for line in open(lis2, errors="replace"):
        if not reading and not peaks and "Number of grid points" in line:
            # " Number of grid points    Nx:  45   Ny:  90   Nz:  90", the last one before the
            # first peak list (a reset of the limits repeats it)
            f = line.split()
            grid = (int(f[5]), int(f[7]), int(f[9]))
        if "Peak list of the map:" in line:
            if peaks:
                break  # the first map's list: the later ones are of the recycled models
            reading = True
            continue
        if reading:
            f = line.split()
            if len(f) == 5 and f[0].isdigit():
                peaks.append(tuple(float(v) for v in f[1:5]))
            elif f and f[0] == "X":
                continue
            elif peaks:
                reading = False
    if grid is None or not peaks:
        raise SystemExit("no grid or no peak list in " + lis2)
    return grid, peaks


def main():
    folder, binfft, npeaks, lis2 = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    _, block = smf.model_cif(folder)
    cs = reference_symmetry(folder, block)
    psym = cs.patterson_symmetry()
    ours = coefficient_array(psym, read_binfft(binfft))
    gridding = ours.crystal_gridding(resolution_factor=1.0 / 3, symmetry_flags=maptbx.use_space_group_symmetry)
    ours_map = ours.fft_map(crystal_gridding=gridding, symmetry_flags=maptbx.use_space_group_symmetry)
    m1 = ours_map.real_map_unpadded().as_numpy_array()

    fobs = observed_amplitudes(folder, block, cs)
    ref = fobs.patterson_map(resolution_factor=1.0 / 3, d_min=ours.d_min(), sharpening=True, origin_peak_removal=False,
                             symmetry_flags=maptbx.use_space_group_symmetry)
    m2 = ref.real_map_unpadded().as_numpy_array()
    if m1.shape != m2.shape:
        raise SystemExit("the two maps are on different grids: %s and %s" % (m1.shape, m2.shape))
    uc = cs.unit_cell()
    print("GRID %d %d %d" % m1.shape)
    print("STEP %.4f %.4f %.4f" % steps(uc, m1.shape))
    print("ORIGIN %d %d" % (int(np.unravel_index(np.argmax(m1), m1.shape) == (0, 0, 0)),
                           int(np.unravel_index(np.argmax(m2), m2.shape) == (0, 0, 0))))
    ops = psym.space_group().all_ops()
    ref_peaks = [p for p, _ in local_maxima(m2, 5 * npeaks)]
    origin_height = m1.max()
    shown = 0
    for frac, h in local_maxima(m1, 20 * npeaks):
        if distance(uc, frac, (0, 0, 0)) < 1.0:
            continue
        shown += 1
        print("PEAK %d %.4f %.4f %.4f %.3f %.4f" % (shown, frac[0], frac[1], frac[2], h / origin_height,
                                                   nearest(uc, ops, frac, ref_peaks)))
        if shown == npeaks:
            break

    grid, listed = first_peak_list(lis2)
    job_gridding = maptbx.crystal_gridding(unit_cell=psym.unit_cell(), space_group_info=psym.space_group_info(),
                                           pre_determined_n_real=grid,
                                           symmetry_flags=maptbx.use_space_group_symmetry)
    job_map = ours.fft_map(crystal_gridding=job_gridding, symmetry_flags=maptbx.use_space_group_symmetry)
    cctbx_peaks = [p for p, _ in interpolated_peaks(job_map, 20 * npeaks)]
    print("JOBGRID %d %d %d" % grid)
    print("JOBSTEP %.4f %.4f %.4f" % steps(uc, grid))
    shown = 0
    for x, y, z, h in listed:
        if distance(uc, (x, y, z), (0, 0, 0)) < 1.0:
            continue
        shown += 1
        print("LISTED %d %.5f %.5f %.5f %.3f %.4f" % (shown, x, y, z, h, nearest(uc, ops, (x, y, z), cctbx_peaks)))
        if shown == npeaks:
            break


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
