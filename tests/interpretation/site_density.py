#!/usr/bin/python3
"""The density of the published model at the atoms of an atom file: whether a peak the recycling
kept is there in the measured data.

Usage: site_density.py <structure folder> <atom file> [<atom name> ...]

Reads the measured reflections (merged, Friedel pairs too, absences removed) and the published
model of the folder, H atoms and anisotropic displacements included, and computes with cctbx the
structure factors of the model, one least-squares scale k (sum Fo k|Fc| against sum (k|Fc|)^2), and
two maps on a grid of about a quarter of d_min: the difference map (Fo - k|Fc|) exp(i phi_c) and
the observed map Fo exp(i phi_c), each in units of its root mean square. For each atom of the last
set of the atom file (every atom, or those named), prints
  SITE <name> <element> <x> <y> <z> <site multiplicity> <difference map at the atom, rms>
       <largest difference map value within 0.5 A, rms> <observed map at the atom, rms>
       <nearest published site> <its distance, A>
The site multiplicity is the number of images of the position in the cell over the number of
operations of the group: 1 for a general position, smaller on a symmetry element (an image within
0.1 A counts as the same point). Map values are interpolated between grid points.
Before the lines: "SCALE <k>", "R1 <sum |Fo - k|Fc|| / sum Fo>", "REFLECTIONS <n>", "RMS <of the
difference map> <of the observed map>" (electrons per cubic Angstrom on the scale of Fc) and
"LARGEST <highest> <lowest value of the difference map, rms>".
"""
import math
import os
import sys

import gemmi
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "calculation"))
import patterson_crosscheck as pc  # noqa: E402
import structure_model_files as smf  # noqa: E402


def published_structure(folder, cs):
    """The published model; an atom the CIF puts on a symmetry element (site symmetry order above 1)
    goes onto it, any other keeps its place and all its images, however near an element it lies
    (the refinement kept a disordered atom 0.02 A off a twofold axis as a general one)."""
    from cctbx import adptbx, xray
    path, block = smf.model_cif(folder)
    st = gemmi.read_small_structure(path)
    table = block.find("_atom_site_", ["label", "?site_symmetry_order"])
    order = {}
    for row in table:
        order[row.str(0)] = int(row.str(1)) if row.has(1) and row.str(1) not in ("?", ".") else 1
    on_element = cs.special_position_settings(min_distance_sym_equiv=0.5)
    general = cs.special_position_settings(min_distance_sym_equiv=0.001)
    xs = xray.structure(crystal_symmetry=cs)
    for s in st.sites:
        element = "H" if s.element.name == "D" else s.element.name
        x = (s.fract.x, s.fract.y, s.fract.z)
        occ = s.occ if s.occ else 1.0
        a = s.aniso
        if a.nonzero():
            u_star = adptbx.u_cif_as_u_star(cs.unit_cell(), (a.u11, a.u22, a.u33, a.u12, a.u13, a.u23))
            sc = xray.scatterer(label=s.label, site=x, u=u_star, occupancy=occ, scattering_type=element)
        else:
            sc = xray.scatterer(label=s.label, site=x, u=max(s.u_iso, 0.001), occupancy=occ, scattering_type=element)
        settings = on_element if order.get(s.label, 1) > 1 else general
        xs.add_scatterer(sc, site_symmetry_ops=settings.site_symmetry(x))
    return st, xs


def last_set(path):
    """The atoms of the last set of an atom file: (name, element, fractions)."""
    sets, current = [], []
    for line in open(path):
        w = line.split()
        if not w:
            continue
        if w[0] in ("END", "FINISH"):
            if current:
                sets.append(current)
            current = []
        elif w[0] == "ATOM" and len(w) >= 5:
            name = w[1]
            element = name[:2] if len(name) > 1 and name[1].isalpha() else name[:1]
            current.append((name, element.capitalize(), tuple(float(v) for v in w[2:5])))
    if current:
        sets.append(current)
    return sets[-1] if sets else []


def main():
    from cctbx import miller
    from cctbx.array_family import flex
    folder, atom_file = sys.argv[1], sys.argv[2]
    wanted = {n.upper() for n in sys.argv[3:]}
    path, block = smf.model_cif(folder)
    cs = pc.reference_symmetry(folder, block)
    f_obs = pc.observed_amplitudes(folder, block, cs)
    st, xs = published_structure(folder, cs)
    f_calc = f_obs.structure_factors_from_scatterers(xs, algorithm="direct").f_calc()
    fo = f_obs.data()
    fc = flex.abs(f_calc.data())
    k = flex.sum(fo * fc) / flex.sum(fc * fc)
    print("SCALE %.5f" % k)
    print("R1 %.4f" % (flex.sum(flex.abs(fo - k * fc)) / flex.sum(fo)))
    print("REFLECTIONS %d" % fo.size())
    unit_phase = flex.polar(flex.double(fc.size(), 1.0), f_calc.phases().data())
    step = f_obs.d_min() / 4.0

    def density(amplitudes):
        # on the scale of Fc, in electrons per cubic Angstrom
        coeff = miller.array(f_obs, unit_phase * flex.complex_double(amplitudes / k, 0.0 * amplitudes))
        fft = coeff.fft_map(d_min=f_obs.d_min(), resolution_factor=0.25, symmetry_flags=None)
        fft.apply_volume_scaling()
        real = fft.real_map_unpadded()
        rms = math.sqrt(flex.mean(real * real) - flex.mean(real) ** 2)
        return real, rms

    diff, diff_rms = density(fo - k * fc)
    obs, obs_rms = density(fo)
    print("RMS %.4f %.4f" % (diff_rms, obs_rms))
    print("LARGEST %.2f %.2f" % (flex.max(diff) / diff_rms, flex.min(diff) / diff_rms))
    uc = cs.unit_cell()
    group = cs.space_group()
    ops = list(group.all_ops())
    sites = [(s.label, np.array([s.fract.x, s.fract.y, s.fract.z])) for s in st.sites]

    def value(m, x):
        from cctbx import maptbx
        return maptbx.eight_point_interpolation(m, x)

    def nearest_site(x):
        best = (None, 1e9)
        for label, y in sites:
            for op in ops:
                z = np.array(op * tuple(y))
                d = x - z
                d -= np.round(d)
                dist = uc.length(tuple(d))
                if dist < best[1]:
                    best = (label, dist)
        return best

    for name, element, x in last_set(atom_file):
        if wanted and name.upper() not in wanted:
            continue
        x = np.array(x)
        images = []
        for op in ops:
            z = np.array(op * tuple(x)) % 1.0
            if not any(uc.length(tuple((z - w + 0.5) % 1.0 - 0.5)) < 0.1 for w in images):
                images.append(z)
        multiplicity = len(images) / len(ops)
        # the largest difference value within 0.5 A: the points of a small cube about the atom
        top = -1e9
        n = int(math.ceil(0.5 / step))
        for i in range(-n, n + 1):
            for j in range(-n, n + 1):
                for l in range(-n, n + 1):
                    d = np.array([i, j, l]) * step
                    cart = uc.orthogonalize(tuple(x))
                    p = uc.fractionalize(tuple(np.array(cart) + d))
                    if np.linalg.norm(d) <= 0.5:
                        top = max(top, value(diff, p))
        label, dist = nearest_site(x)
        print("SITE %s %s %.4f %.4f %.4f %.4f %.2f %.2f %.2f %s %.2f" % (
            name, element, x[0], x[1], x[2], multiplicity, value(diff, tuple(x)) / diff_rms, top / diff_rms,
            value(obs, tuple(x)) / obs_rms, label, dist))


if __name__ == "__main__":
    main()
