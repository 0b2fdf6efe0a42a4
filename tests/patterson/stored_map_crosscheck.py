#!/usr/bin/python3
"""The stored Patterson map of a run beside cctbx's Patterson map of the same measured data.

Usage: stored_map_crosscheck.py <structure folder> <samples> <lis2>

<samples> holds what the run stored at some grid points of its stored box:
  GRID nx ny nz              the grid of the map file
  SCALE scal offset          the stored value v stands for scal * f + offset = v / 99
  P ix iy iz v               box indices (negative on an axis stored on both sides) and v
<lis2> is the run's auxiliary listing, whose line " SCALE, BOV, BP, BR, KEYWIL =" gives the
overall temperature factor that the sharpening of the Patterson coefficients used.

cctbx merges the measured intensities of the structure (the functions of the calculation tests)
and synthesises, on the same grid, two Patterson maps of them from the terms the grid holds (every
index below half the grid's points on its axis: a map file on a grid too coarse for the data's
resolution has no others): one with the coefficients sharpened
as the run's listing says, I (0.2 + s)^2 exp(BOV s^2) with s = sin(theta)/lambda, and cctbx's own
sharpened map (quasi-normalised amplitudes). Each sample is taken back to the map value f, and
its grid point, modulo the grid, is read in both maps. Samples at the ends of the stored range
(0 or 30254, clipped) are left out, and so are samples within ORIGIN_ZONE Angstrom of a lattice
point: the run's coefficients have the origin peak taken off (the expected intensity of each
reflection subtracted), cctbx's have not, and the origin peak of a centred lattice stands at every
centring vector. Prints
  TERMS <terms of the merged data in P1> <terms beyond the grid>
  COMPARE <samples used> <samples clipped> <samples at a lattice point> <correlation, run's
          sharpening> <correlation, cctbx's>
"""
import math
import os
import sys

import numpy as np
from cctbx import maptbx, miller
from cctbx.array_family import flex

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "calculation"))
import patterson_crosscheck as pc  # noqa: E402
import structure_model_files as smf  # noqa: E402

CLIP = 30254
ORIGIN_ZONE = 2.0


def read_samples(path):
    grid, scale, points = None, None, []
    for line in open(path):
        f = line.split()
        if not f:
            continue
        if f[0] == "GRID":
            grid = tuple(int(v) for v in f[1:4])
        elif f[0] == "SCALE":
            scale = (float(f[1]), float(f[2]))
        elif f[0] == "P":
            points.append((int(f[1]), int(f[2]), int(f[3]), int(f[4])))
    if grid is None or scale is None or not points:
        raise SystemExit("no grid, scale or samples in " + path)
    return grid, scale, points


def overall_b(lis2):
    for line in open(lis2, errors="replace"):
        if "SCALE, BOV, BP, BR, KEYWIL =" in line:
            return float(line.split("=")[1].split()[1])
    raise SystemExit("no line ' SCALE, BOV, BP, BR, KEYWIL =' in " + lis2)


def held_terms(f, grid):
    """The amplitudes in P1 whose indices the grid holds, and the number left out."""
    p1 = f.expand_to_p1()
    held = flex.bool([all(2 * abs(h[i]) < grid[i] for i in range(3)) for h in p1.indices()])
    return p1.select(held), held.count(False)


def synthesis(amplitudes, weight, grid):
    """The Patterson map of sum weight F^2 on the grid."""
    coef = flex.pow2(amplitudes.data()) * weight
    coef = miller.array(amplitudes, data=coef * flex.complex_double(coef.size(), 1))
    gridding = maptbx.crystal_gridding(unit_cell=amplitudes.unit_cell(),
                                       space_group_info=amplitudes.space_group_info(), pre_determined_n_real=grid)
    return miller.fft_map(gridding, coef).real_map_unpadded().as_numpy_array()


def run_sharpened_map(f_patt, bov, grid):
    f, _ = held_terms(f_patt, grid)
    s2 = f.sin_theta_over_lambda_sq().data()
    return synthesis(f, flex.double([(0.2 + math.sqrt(v)) ** 2 * math.exp(bov * v) for v in s2]), grid)


def cctbx_sharpened_map(f_patt, grid):
    f_patt.setup_binner(auto_binning=True)
    f, _ = held_terms(f_patt.quasi_normalize_structure_factors(), grid)
    return synthesis(f, flex.double(f.size(), 1.0), grid)


def main():
    folder, samples, lis2 = sys.argv[1], sys.argv[2], sys.argv[3]
    grid, (scal, offset), points = read_samples(samples)
    _, block = smf.model_cif(folder)
    cs = pc.reference_symmetry(folder, block)
    fobs = pc.observed_amplitudes(folder, block, cs)
    f_patt = fobs.patterson_symmetry()
    print("TERMS %d %d" % (f_patt.expand_to_p1().size(), held_terms(f_patt, grid)[1]))
    run_map = run_sharpened_map(f_patt, overall_b(lis2), grid)
    own_map = cctbx_sharpened_map(f_patt, grid)
    if run_map.shape != grid:
        raise SystemExit("cctbx's map is on %s, not on %s" % (run_map.shape, grid))
    uc = cs.unit_cell()
    lattice = [tuple(float(x) for x in t.as_double()) for t in cs.space_group().ltr()]
    ours, on_run, on_own, clipped, near_origin = [], [], [], 0, 0
    for ix, iy, iz, v in points:
        if v <= 0 or v >= CLIP:
            clipped += 1
            continue
        at = (ix % grid[0], iy % grid[1], iz % grid[2])
        frac = tuple(float(at[i]) / grid[i] for i in range(3))
        if min(pc.distance(uc, frac, t) for t in lattice) < ORIGIN_ZONE:
            near_origin += 1
            continue
        ours.append((v / 99.0 - offset) / scal)
        on_run.append(run_map[at])
        on_own.append(own_map[at])
    ours = np.array(ours)
    print("COMPARE %d %d %d %.6f %.6f" % (len(ours), clipped, near_origin, np.corrcoef(ours, on_run)[0, 1],
                                          np.corrcoef(ours, on_own)[0, 1]))


if __name__ == "__main__":
    main()
