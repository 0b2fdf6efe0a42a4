#!/usr/bin/python3
"""Time cctbx for the map and peak search that the Fourier program's benchmark measures.

Usage: cctbx_fft_map_timing.py <structure folder> <binfft> <nx> <ny> <nz> <npeaks>

Reads the coefficient file (items h, k, l, F, phi), synthesises the map with cctbx's fft_map on
the grid nx x ny x nz (in the structure's space group when cctbx accepts that grid, else in P1)
and searches its peaks with cctbx's peak search, keeping the npeaks highest. A peer of
bench_compare.hpp (see peer_loop.py): each repetition makes the map and its peaks and gives
"<group used> <peaks found>".
"""
import math
import os
import sys

from cctbx import maptbx, miller
from cctbx.array_family import flex

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fourier"))
import vozo_crosscheck as vc  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from peer_loop import serve  # noqa: E402


def main():
    folder, binfft = sys.argv[1], sys.argv[2]
    n_real = tuple(int(v) for v in sys.argv[3:6])
    npeaks = int(sys.argv[6])
    cs = vc.symmetry(folder)
    items = vc.pc.read_binfft(binfft)
    idx = flex.miller_index([(int(round(h)), int(round(k)), int(round(l))) for h, k, l, _, _ in items])
    coef = flex.complex_double([a * complex(math.cos(math.radians(p)), math.sin(math.radians(p)))
                                for _, _, _, a, p in items])
    arr = miller.array(miller.set(cs, idx, anomalous_flag=False), coef)
    try:
        gridding = maptbx.crystal_gridding(unit_cell=arr.unit_cell(), space_group_info=arr.space_group_info(),
                                           pre_determined_n_real=n_real,
                                           symmetry_flags=maptbx.use_space_group_symmetry)
        arr.fft_map(crystal_gridding=gridding)
        group = str(arr.space_group_info()).replace(" ", "")
    except Exception:  # the grid does not suit the group's symmetry
        arr = arr.expand_to_p1()
        gridding = maptbx.crystal_gridding(unit_cell=arr.unit_cell(), space_group_info=arr.space_group_info(),
                                           pre_determined_n_real=n_real,
                                           symmetry_flags=maptbx.use_space_group_symmetry)
        group = "P1"
    params = maptbx.peak_search_parameters(peak_search_level=3, max_peaks=npeaks, interpolate=True)

    def work():
        fmap = arr.fft_map(crystal_gridding=gridding)
        fmap.apply_sigma_scaling()
        peaks = fmap.peak_search(parameters=params)
        return "%s %d" % (group, len(peaks.sites()))

    serve("cctbx fft_map and peak_search in " + group, work)


if __name__ == "__main__":
    main()
