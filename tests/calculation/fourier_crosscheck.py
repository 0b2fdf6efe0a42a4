#!/usr/bin/python3
"""The Fourier coefficients of a run synthesised by cctbx, and the peaks of that map beside the
published atoms.

Usage: fourier_crosscheck.py <structure folder> <binfft> <npeaks>

Prints "GRID nx ny nz" and "STEP <a/nx> <b/ny> <c/nz>" (Angstrom) of cctbx's map, then
"PEAK i x y z height distance" for the highest npeaks peaks that cctbx's peak search finds,
interpolated between grid points (distance: to the nearest published non-H atom over the
symmetry images, Angstrom), then "SITES <non-H sites> <those of occupancy 0.5 or more>".
"""
import os
import sys

import gemmi
from cctbx import maptbx

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import patterson_crosscheck as pc  # noqa: E402
import structure_model_files as smf  # noqa: E402


def main():
    folder, binfft, npeaks = sys.argv[1], sys.argv[2], int(sys.argv[3])
    path, block = smf.model_cif(folder)
    cs = pc.reference_symmetry(folder, block)
    st = gemmi.read_small_structure(path)
    published = [s for s in st.sites if s.element.name not in ("H", "D")]
    sites = [(s.fract.x, s.fract.y, s.fract.z) for s in published]
    arr = pc.coefficient_array(cs, pc.read_binfft(binfft))
    fmap = arr.fft_map(resolution_factor=1.0 / 4, symmetry_flags=maptbx.use_space_group_symmetry)
    n = fmap.n_real()
    uc = cs.unit_cell()
    print("GRID %d %d %d" % n)
    print("STEP %.4f %.4f %.4f" % pc.steps(uc, n))
    ops = cs.space_group().all_ops()
    for i, (frac, h) in enumerate(pc.interpolated_peaks(fmap, npeaks), 1):
        print("PEAK %d %.4f %.4f %.4f %.3f %.4f" % (i, frac[0], frac[1], frac[2], h,
                                                   pc.nearest(uc, ops, frac, sites)))
    print("SITES %d %d" % (len(sites), sum(s.occ >= 0.5 for s in published)))


if __name__ == "__main__":
    main()
