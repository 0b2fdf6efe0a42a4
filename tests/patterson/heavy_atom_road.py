#!/usr/bin/python3
"""The heavy-atom road beside the published model, and cctbx's charge flipping on the same data.

Usage: heavy_atom_road.py match <structure folder> <atom file> <elements, comma separated>
       heavy_atom_road.py atlit <structure folder> <code> <elements, comma separated>
       heavy_atom_road.py flip <structure folder> <reflection file> <elements, comma separated>

match: every atom set of the atom file, in the file's order, against the published sites of the
given elements (a site the model gives twice, as the alternatives of a disordered group sharing it,
counts once).
The set is taken in every permitted change of origin (the cosets of the space group in its
Euclidean normaliser: origin shifts, and the enantiomorph where the group has no centre) and, along
a polar axis, at every shift that lays one of its two heaviest atoms (by the element of its name)
on an image of a published site of that element, as the recycling comparison takes the shift. For
the best placing of each set prints
  MATCH <set> <largest distance of a site to its nearest atom, A> <sites> <sites within the limit>
        <atoms of the set on no site> <change of origin>

atlit: prints the published sites of the given elements, as "match" takes them, as a reference
set of the program (header "ATLIT <code>", one ATOM record per site with occupancy 1, END).

flip: reads the reflections (SHELX HKLF 4) with the symmetry of the published model, merges
them, and solves the structure by charge flipping (smtbx.ab_initio.charge_flipping: the
weak-reflection-improved flipping on quasi-normalised amplitudes, a fixed random seed). The
solution's map, symmetrised and origin-fixed by the solver, is searched for peaks; the highest as
many peaks as the model has non-H sites (and a fifth more) are matched as in "match" against the
published sites of the given elements (along a polar axis the shifts lay one of the two highest
peaks on a site), and the same peaks against all published non-H sites. Prints
  FLIP <seconds> <phase transition 0/1> <solutions> <heavy-site distance, A>
       <heavy sites within 0.5 A> <heavy sites> <non-H sites found> <non-H sites>
where the seconds run from reading the file to the solver's end (peak search and matching
excluded).
"""
import os
import re
import sys
import time

import gemmi
import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "interpretation"))
from recycling_compare import REQUIRED_OCCUPANCY, Published, element_of  # noqa: E402
from structure_model_files import model_cif  # noqa: E402

LIMIT = 0.5


def atom_sets(path):
    """The atom names and positions of every atom set of an atom file."""
    sets = []
    for line in open(path):
        if line.startswith("ATOMS"):
            sets.append(([], []))
        elif line.startswith("ATOM ") and sets:
            sets[-1][0].append(line.split()[1])
            sets[-1][1].append([float(t) for t in line.split()[2:5]])
    if not sets or not all(s[1] for s in sets):
        raise SystemExit("no atom set, or an empty one, in " + path)
    return [(names, np.array(s, dtype=float).reshape(-1, 3)) for names, s in sets]


def heaviest_anchors(pub, names, sites):
    """The atoms that fix a shift along a polar axis, each with the sites it may be laid on: the
    two heaviest atoms of the set (by the element of their names), each on the published sites of
    its element, or on the sites of the comparison where the model has none of that element."""
    elements = [element_of(n) for n in names]
    z = [gemmi.Element(e).atomic_number if gemmi.Element(e).atomic_number > 0 else 0 for e in elements]
    heaviest = sorted(range(len(names)), key=lambda i: -z[i])[:2]
    anchors = []
    for i in heaviest:
        same = [j for j in range(len(pub.sites)) if pub.elements[j] == elements[i]] or list(sites)
        anchors.append((i, same))
    return anchors


def heavy_sites(pub, elements):
    """Indices of the published sites of the elements, a site given twice taken once."""
    chosen = []
    for j, s in enumerate(pub.sites):
        if pub.elements[j] not in elements:
            continue
        x = np.array([s.fract.x, s.fract.y, s.fract.z])
        if any(pub.elements[k] == pub.elements[j] and
               np.abs(x - np.array([pub.sites[k].fract.x, pub.sites[k].fract.y, pub.sites[k].fract.z])).max() < 1e-4
               for k in chosen):
            continue
        chosen.append(j)
    return chosen


def best_placing(pub, xyz, sites, changes, anchors):
    """(largest site distance, sites within the limit, atoms on no site, change of origin, the atoms
    so placed) of the best placing of the atoms xyz against the published sites; along a polar
    axis, the shifts that lay an anchor atom on an image of one of its sites ((atom, sites) pairs)."""
    ops, continuous = changes
    best = None
    for rot, tra, label in ops:
        moved = xyz @ rot.T + tra
        shifts = [np.zeros(3)]
        for axis in continuous:
            for i, anchor_sites in anchors:
                for j in anchor_sites:
                    for img in pub.images[j]:
                        t = float(np.dot(img - moved[i], axis))
                        shifts.append(axis * (t - np.floor(t)))
        for s in shifts:
            dist = pub.distances(moved + s)[:, sites]
            nearest = dist.min(axis=0)
            worst = float(nearest.max())
            within = int((nearest <= LIMIT).sum())
            extra = int((dist.min(axis=1) > LIMIT).sum())
            key = (-within, worst, extra)
            if best is None or key < best[0]:
                text = label if not s.any() else "%s+%s" % (label, ",".join("%.4f" % v for v in s))
                best = (key, worst, within, extra, text, moved + s)
    return best[1:]


def match(folder, atom_file, elements):
    pub = Published(folder)
    sites = heavy_sites(pub, elements)
    if not sites:
        raise SystemExit("no published site of " + ",".join(elements))
    changes = pub.changes_of_origin()
    for n, (names, xyz) in enumerate(atom_sets(atom_file), 1):
        worst, within, extra, text, _ = best_placing(pub, xyz, sites, changes, heaviest_anchors(pub, names, sites))
        print("MATCH %d %.3f %d %d %d %s" % (n, worst, len(sites), within, extra, text.replace(" ", "_")))


def quasi_normalisations(f_obs):
    """The solver's local normalisation of the amplitudes, with wider resolution bins where its
    interpolation between bins of 200 reflections leaves a shell without a positive mean (i-43d's
    P1 data, whose outer shells hold few strong terms)."""
    for per_bin in (200, 500, 1000, 2000):
        f_obs.setup_binner_counting_sorted(reflections_per_bin=per_bin)
        try:
            return f_obs.amplitude_quasi_normalisations()
        except AssertionError:
            continue
    raise SystemExit("no quasi-normalisation of the amplitudes")


def atlit(folder, code, elements):
    pub = Published(folder)
    print("ATLIT %s published sites of %s" % (code, ",".join(elements)))
    for j in heavy_sites(pub, elements):
        s = pub.sites[j]
        name = re.sub(r"[^A-Za-z0-9]", "", s.label)[:6].upper()
        print("ATOM %-6s %10.6f %10.6f %10.6f %8.5f" % (name, s.fract.x, s.fract.y, s.fract.z, 1.0))
    print("END")


def flip(folder, hkl, elements):
    from cctbx import crystal, maptbx, miller
    from cctbx.array_family import flex
    from iotbx import reflection_file_reader
    from smtbx.ab_initio import charge_flipping

    pub = Published(folder)
    sites = heavy_sites(pub, elements)
    cell = gemmi.read_small_structure(model_cif(folder)[0]).cell
    symmetry = crystal.symmetry(unit_cell=(cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma),
                                space_group_info=pub.group)
    flex.set_random_seed(1)
    start = time.time()
    arrays = reflection_file_reader.any_reflection_file(hkl + "=hklf4").as_miller_arrays(crystal_symmetry=symmetry)
    intensities = arrays[0].merge_equivalents().array()
    f_obs = intensities.f_sq_as_f()
    f_obs = f_obs.select(f_obs.data() > 0)
    flipping = charge_flipping.weak_reflection_improved_iterator(delta=None)
    solving = charge_flipping.solving_iterator(
        flipping, f_obs, normalisations_for=quasi_normalisations)
    charge_flipping.loop(solving, verbose=False, out=open(os.devnull, "w"))
    seconds = time.time() - start
    transition = 1 if solving.had_phase_transition and not solving.max_attempts_exceeded else 0
    solutions = len(solving.f_calc_solutions)
    if not solutions:
        print("FLIP %.2f %d 0 9.999 0 %d 0 0" % (seconds, transition, len(sites)))
        return
    f_calc = solving.f_calc_solutions[0][0]
    required = [j for j in range(len(pub.sites)) if not pub.hydrogen[j] and pub.occ[j] >= REQUIRED_OCCUPANCY - 1e-6]
    fft_map = f_calc.fft_map(symmetry_flags=maptbx.use_space_group_symmetry)
    wanted = int(1.2 * len(required)) + 1
    peaks = fft_map.peak_search(maptbx.peak_search_parameters(interpolate=True, min_distance_sym_equiv=1.0,
                                                              max_clusters=wanted), verify_symmetry=False)
    xyz = np.array(list(peaks.all().sites()), dtype=float).reshape(-1, 3)[:wanted]
    anchors = [(i, sites) for i in range(min(2, len(xyz)))]
    worst, within, _, _, moved = best_placing(pub, xyz, sites, pub.changes_of_origin(), anchors)
    # the non-H sites found by the same peaks, in the change of origin best for the heavy sites
    found = int((pub.distances(moved)[:, required].min(axis=0) <= LIMIT).sum())
    print("FLIP %.2f %d %d %.3f %d %d %d %d" % (seconds, transition, solutions, worst, within, len(sites), found,
                                                len(required)))


def main():
    mode = sys.argv[1]
    elements = [e.strip().upper() for e in sys.argv[4].split(",") if e.strip()]
    if mode == "match":
        match(sys.argv[2], sys.argv[3], elements)
    elif mode == "atlit":
        atlit(sys.argv[2], sys.argv[3], elements)
    elif mode == "flip":
        flip(sys.argv[2], sys.argv[3], elements)
    else:
        raise SystemExit("unknown mode " + mode)


if __name__ == "__main__":
    main()
