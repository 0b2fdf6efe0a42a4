#!/usr/bin/python3
"""cctbx reference for the translation function of a known fragment in a published structure.

Usage: translation_function_crosscheck.py <structure folder> <output folder> <fragment labels> <d_min>

The data are calculated, not measured: |F| of the published model (every site with its occupancy,
hydrogen atoms included, all atoms at rest: U = 0, so that the normalisation by the sum of f^2 is
exact) for the unique reflections to d_min, systematic absences left out. The search model is the
fragment (the comma-separated site labels), in its true orientation, moved so that its centroid
(unweighted mean of its fractional coordinates) is at the origin; its structure factors in P1 are
taken for the P1 expansion of those reflections. cctbx's fast translation function of Navaza and
Vernoslova (translation_search.fast_nv1995) is computed from the same amplitudes and P1 model
structure factors, and its highest peaks are searched with maptbx.peak_list.

Writes into the output folder:
  observed.txt  "h k l F sigma sf2 sf2p" per unique reflection: sf2 and sf2p are the sums of f^2
                over the cell's atoms and over the fragment's copies in the cell, at the
                reflection's sin(theta)/lambda (the normalisation of the observed amplitude and of
                the fragment's)
  p1model.txt   "h k l |F| phase(degrees)" of the search model in P1
Prints:
  CELL a b c alpha beta gamma / SPGR symbol / FORMUL element count ... / Z z
  PSQ p         the fragment's share of the scattering at sin(theta)/lambda 0.0025, all its copies
  ATOMS n m     atoms of the fragment, of the asymmetric unit
  TRUE x y z    the true shift: the fragment's centroid
  GRID nx ny nz the gridding of cctbx's map
  PEAK x y z h  cctbx's highest peaks, highest first
"""
import math
import os
import sys

from cctbx import crystal, miller, maptbx, sgtbx, translation_search, uctbx, xray
from cctbx.array_family import flex

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "calculation"))
import structure_model_files as smf  # noqa: E402


def main():
    folder, out, labels, d_min = sys.argv[1], sys.argv[2], sys.argv[3].split(","), float(sys.argv[4])
    path, block = smf.model_cif(folder)
    import gemmi  # the model's reading is the one of the working files

    st = gemmi.read_small_structure(path)
    sg = smf.space_group(path, st)
    cell = st.cell
    symmetry = crystal.symmetry(
        unit_cell=uctbx.unit_cell((cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma)),
        space_group_info=sgtbx.space_group_info("Hall: " + sg.hall))
    order = symmetry.space_group().order_z()

    structure = xray.structure(crystal_symmetry=symmetry)
    fragment = []
    for site in st.sites:
        element = site.element.name
        occ = site.occ or 1.0
        x = (site.fract.x, site.fract.y, site.fract.z)
        structure.add_scatterer(xray.scatterer(label=site.label, site=x, u=0.0, occupancy=occ,
                                               scattering_type=element))
        if site.label in labels:
            fragment.append((site.label, x, occ, element))
    if len(fragment) != len(labels):
        raise SystemExit("fragment labels not all in the model: %s" % ",".join(labels))
    centroid = [sum(f[1][i] for f in fragment) / len(fragment) for i in range(3)]

    p1 = crystal.symmetry(unit_cell=symmetry.unit_cell(), space_group_symbol="P 1")
    model = xray.structure(crystal_symmetry=p1)
    for label, x, occ, element in fragment:
        model.add_scatterer(xray.scatterer(label=label, site=tuple(x[i] - centroid[i] for i in range(3)), u=0.0,
                                           occupancy=occ, scattering_type=element))
    registry = structure.scattering_type_registry(table="it1992")
    model.scattering_type_registry(table="it1992")

    obs_set = miller.build_set(crystal_symmetry=symmetry, anomalous_flag=False, d_min=d_min) \
        .remove_systematic_absences()
    f_obs = abs(obs_set.structure_factors_from_scatterers(xray_structure=structure, algorithm="direct").f_calc())
    p1_set = miller.set.expand_to_p1(f_obs)
    f_p1 = p1_set.structure_factors_from_scatterers(xray_structure=model, algorithm="direct").f_calc()

    def f2_sum(atoms, stol):
        return sum(occ * registry.gaussian_not_optional(scattering_type=element).at_stol(stol) ** 2
                   for occ, element in atoms)

    cell_atoms = [(sc.occupancy, sc.scattering_type) for sc in structure.scatterers()]
    fragment_atoms = [(occ, element) for _, _, occ, element in fragment]
    stols = f_obs.sin_theta_over_lambda_sq().data()
    with open(os.path.join(out, "observed.txt"), "w") as f:
        for hkl, amp, s2 in zip(f_obs.indices(), f_obs.data(), stols):
            s = math.sqrt(s2)
            f.write("%d %d %d %.6g %.6g %.6g %.6g\n" % (hkl + (amp, 0.01 * amp + 0.01, order * f2_sum(cell_atoms, s),
                                                              order * f2_sum(fragment_atoms, s))))
    with open(os.path.join(out, "p1model.txt"), "w") as f:
        for hkl, fc in zip(f_p1.indices(), f_p1.data()):
            f.write("%d %d %d %.7g %.7g\n" % (hkl + (abs(fc), math.degrees(math.atan2(fc.imag, fc.real)))))

    flags = translation_search.symmetry_flags(is_isotropic_search_model=False, have_f_part=False)
    gridding = f_obs.crystal_gridding(symmetry_flags=flags, resolution_factor=1.0 / 3.0, max_prime=5).n_real()
    nv = translation_search.fast_nv1995(
        gridding=gridding, space_group=f_obs.space_group(), anomalous_flag=False,
        miller_indices_f_obs=f_obs.indices(), f_obs=f_obs.data(), f_part=flex.complex_double(),
        miller_indices_p1_f_calc=f_p1.indices(), p1_f_calc=f_p1.data())
    tags = maptbx.grid_tags(gridding)
    tags.build(f_obs.space_group_info().type(), flags)
    peaks = maptbx.peak_list(data=nv.target_map(), tags=tags.tag_array(), peak_search_level=1, max_peaks=10,
                             interpolate=True)

    print("CELL %.5f %.5f %.5f %.5f %.5f %.5f" % (cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma))
    print("SPGR %s" % sg.hm.upper())
    z = float(gemmi.cif.as_string(block.find_value("_cell_formula_units_Z")))
    print("FORMUL %s" % " ".join("%s %.2f" % (s, n) for s, n in smf.formula(block, z)))
    print("Z %d" % int(round(z)))
    print("PSQ %.6f" % (f2_sum(fragment_atoms, 0.0025) / f2_sum(cell_atoms, 0.0025)))
    print("ATOMS %d %d" % (len(fragment), len(cell_atoms)))
    print("TRUE %.6f %.6f %.6f" % tuple(centroid))
    print("GRID %d %d %d" % tuple(gridding))
    for x, h in zip(peaks.sites(), peaks.heights()):
        print("PEAK %.6f %.6f %.6f %.6f" % (tuple(x) + (h,)))


if __name__ == "__main__":
    main()
