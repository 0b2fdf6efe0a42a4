#!/usr/bin/python3
"""The Fourier coefficients of a run synthesised by cctbx, and the peaks of that map beside the
published atoms.

Usage: fourier_crosscheck.py <structure folder> <binfft> <npeaks>

Prints "PEAK i x y z height distance" for the highest npeaks maxima of the map (distance: to the
nearest published non-H atom over the symmetry images, Angstrom), then "NEAR <peaks within 0.3 A>
<npeaks> <non-H sites>".
"""
import math
import os
import sys

import gemmi
import numpy as np
from cctbx import crystal, miller, maptbx
from cctbx.array_family import flex

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import patterson_crosscheck as pc  # noqa: E402
import structure_model_files as smf  # noqa: E402


def main():
    folder, binfft, npeaks = sys.argv[1], sys.argv[2], int(sys.argv[3])
    path, block = smf.model_cif(folder)
    cs = pc.reference_symmetry(folder, block)
    st = gemmi.read_small_structure(path)
    sites = [(s.fract.x, s.fract.y, s.fract.z) for s in st.sites if s.element.name not in ("H", "D")]
    items = pc.read_binfft(binfft)
    idx = flex.miller_index([(int(round(h)), int(round(k)), int(round(l))) for h, k, l, _, _ in items])
    coef = flex.complex_double([a * complex(math.cos(math.radians(p)), math.sin(math.radians(p)))
                                for _, _, _, a, p in items])
    arr = miller.array(miller.set(cs, idx, anomalous_flag=False), coef)
    fmap = arr.fft_map(resolution_factor=1.0 / 4, symmetry_flags=maptbx.use_space_group_symmetry)
    m = fmap.real_map_unpadded().as_numpy_array()
    uc = cs.unit_cell()
    ops = cs.space_group().all_ops()
    images = [op * s for s in sites for op in ops]
    near = 0
    for i, (frac, h) in enumerate(pc.local_maxima(m, npeaks), 1):
        best = 99.0
        for x in images:
            d = [a - b for a, b in zip(frac, x)]
            best = min(best, uc.length(tuple(v - round(v) for v in d)))
        near += best <= 0.3
        print("PEAK %d %.4f %.4f %.4f %.3f %.3f" % (i, frac[0], frac[1], frac[2], h, best))
    print("NEAR %d %d %d" % (near, npeaks, len(sites)))


if __name__ == "__main__":
    main()
