#!/usr/bin/python3
"""The peer of the translation-pass benchmark: cctbx's fast translation function on the same data.

Usage: translation_function_peer.py <structure folder> <reflections> <fragment> <nx> <ny> <nz> <tx> <ty> <tz>

<reflections>: "h k l F" per line, the observed amplitudes as the translation search holds them;
<fragment>: "label element x y z" per line, the search fragment in its true orientation about the
origin (fractional); nx ny nz: the gridding of the shift; tx ty tz: the true shift.

Set up once: the space group and cell of the published model, the observed amplitudes (mapped to
the asymmetric unit), their expansion to P1, the fragment as a P1 structure of zero displacement
and its scattering factors, the grid tags of the search map. Each repetition (peer_loop.py): the
fragment's structure factors in P1 for the expanded indices (direct summation), the target map of
translation_search.fast_nv1995 on the gridding, and its 50 highest peaks (maptbx.peak_list);
gives the highest peak and the rank of the true shift among the peaks (a peak is the true shift
when twice its shift lies within two grid steps of twice the true one on every axis: the permitted
origin shifts of the groups measured here are halves of the edges), and the milliseconds of its
three steps.
"""
import os
import sys
import time

from cctbx import crystal, maptbx, miller, sgtbx, translation_search, uctbx, xray
from cctbx.array_family import flex

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "calculation"))
import structure_model_files as smf  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from peer_loop import serve  # noqa: E402

PEAKS = 50


def circle(d):
    return d - round(d)


def main():
    folder, reflections, fragment = sys.argv[1:4]
    gridding = tuple(int(v) for v in sys.argv[4:7])
    truth = [float(v) for v in sys.argv[7:10]]
    path, st = smf.model_structure(folder)
    sg = smf.space_group(path, st)
    cell = st.cell
    symmetry = crystal.symmetry(unit_cell=uctbx.unit_cell((cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma)),
                                space_group_info=sgtbx.space_group_info("Hall: " + sg.hall))
    indices, amplitudes = flex.miller_index(), flex.double()
    for line in open(reflections):
        w = line.split()
        indices.append(tuple(int(v) for v in w[:3]))
        amplitudes.append(float(w[3]))
    f_obs = miller.array(miller.set(symmetry, indices, anomalous_flag=False), amplitudes).map_to_asu()
    p1_set = miller.set.expand_to_p1(f_obs)
    p1 = crystal.symmetry(unit_cell=symmetry.unit_cell(), space_group_symbol="P 1")
    model = xray.structure(crystal_symmetry=p1)
    for line in open(fragment):
        label, element, x, y, z = line.split()
        model.add_scatterer(xray.scatterer(label=label, site=(float(x), float(y), float(z)), u=0.0,
                                           scattering_type=element))
    model.scattering_type_registry(table="it1992")
    flags = translation_search.symmetry_flags(is_isotropic_search_model=False, have_f_part=False)
    tags = maptbx.grid_tags(gridding)
    tags.build(f_obs.space_group_info().type(), flags)
    space_group = f_obs.space_group()
    twice_truth = [2.0 * t for t in truth]

    def work():
        t0 = time.perf_counter()
        f_p1 = p1_set.structure_factors_from_scatterers(xray_structure=model, algorithm="direct").f_calc()
        t1 = time.perf_counter()
        nv = translation_search.fast_nv1995(
            gridding=gridding, space_group=space_group, anomalous_flag=False,
            miller_indices_f_obs=f_obs.indices(), f_obs=f_obs.data(), f_part=flex.complex_double(),
            miller_indices_p1_f_calc=f_p1.indices(), p1_f_calc=f_p1.data())
        target = nv.target_map()
        t2 = time.perf_counter()
        peaks = maptbx.peak_list(data=target, tags=tags.tag_array(), peak_search_level=1, max_peaks=PEAKS,
                                 interpolate=True)
        t3 = time.perf_counter()
        sites = list(peaks.sites())
        rank = 0
        for n, s in enumerate(sites, start=1):
            if all(abs(circle(2.0 * s[i] - twice_truth[i])) <= 2.0 / gridding[i] for i in range(3)):
                rank = n
                break
        top = sites[0] if sites else (0.0, 0.0, 0.0)
        return "peaks %d top %.4f %.4f %.4f true-shift-rank %d; ms: P1 factors %.2f, map %.2f, peaks %.2f" % (
            len(sites), top[0], top[1], top[2], rank, 1e3 * (t1 - t0), 1e3 * (t2 - t1), 1e3 * (t3 - t2))

    serve("cctbx fast_nv1995: %d reflections, %d P1 terms, %d atoms, gridding %d x %d x %d"
          % ((f_obs.size(), p1_set.size(), model.scatterers().size()) + gridding), work)


if __name__ == "__main__":
    main()
