#!/usr/bin/python3
"""Time cctbx on the pairing work of the Fourier-map interpretation's benchmark.

Usage: cctbx_pairing_timing.py <pairs file> [repeats]

The file holds "CELL a b c al be ga", "HALL symbol", then "ATOM x y z" and "PEAK x y z" lines. For
every atom cctbx finds the peaks within 0.48 A over all symmetry images and lattice translations
(crystal.neighbors_fast_pair_generator over the atoms and peaks together, pairs between an atom
and a peak kept). Prints the best time of the repeats: "CCTBX <atoms> <peaks> <pairs> <seconds>".
"""
import sys
import time

from cctbx import crystal
from cctbx.array_family import flex


def main():
    path = sys.argv[1]
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    cell, hall, atoms, peaks = None, None, [], []
    for line in open(path):
        f = line.split()
        if not f:
            continue
        if f[0] == "CELL":
            cell = tuple(float(v) for v in f[1:7])
        elif f[0] == "HALL":
            hall = " ".join(f[1:])
        elif f[0] == "ATOM":
            atoms.append(tuple(float(v) for v in f[1:4]))
        elif f[0] == "PEAK":
            peaks.append(tuple(float(v) for v in f[1:4]))
    cs = crystal.symmetry(unit_cell=cell, space_group_symbol="Hall: " + hall)
    sites = flex.vec3_double(atoms + peaks)
    n_atoms = len(atoms)
    best, pairs = 1e9, 0
    for _ in range(repeats):
        t0 = time.perf_counter()
        asu = cs.special_position_settings(min_distance_sym_equiv=0.0).asu_mappings(buffer_thickness=0.48)
        asu.process_sites_frac(original_sites=sites, min_distance_sym_equiv=0.0)
        gen = crystal.neighbors_fast_pair_generator(asu_mappings=asu, distance_cutoff=0.48)
        found = 0
        for pair in gen:
            if (pair.i_seq < n_atoms) != (pair.j_seq < n_atoms):
                found += 1
        best = min(best, time.perf_counter() - t0)
        pairs = found
    print("CCTBX %d %d %d %.6f" % (n_atoms, len(peaks), pairs, best))


if __name__ == "__main__":
    main()
