#!/usr/bin/python3
"""cctbx reference for the structure-factor pass on a real structure.

Usage: cctbx_structure_factors.py <structure folder> <scattering factors> <pass dump> <operators> <atoms>

cctbx's direct summation gives F for the indices the pass stored, in the space group of the CIF's
own operator list (cctbx closes it to the full group). The model is the published one as the run
read it: the non-H sites of the CIF in the order of the atom file, with the atom file's coordinates
(an atom on a symmetry element is put exactly there) and isotropic B, and the CIF's occupancy (the
atom file's occupancy carries the images the run counts as one site, which the run divides out
again); cctbx finds the sites on symmetry elements itself. The scattering factors are the run's
(the four Gaussians, c, f' and f'' of each type, as it read them from its crystal data).

Inputs from the run: the scattering factors, one line per type; the dump, a first line
"SCALE s R r" and then "h k l Fo Fp phi" per stored reflection; the operators, a line
"GROUP nsymm nlatt icent", nsymm lines "OP" with the rotation by rows and the translation, and
nlatt lines "LATT" with a centring vector; the atom file.

Prints two lines:
"OPS <pass's group order> <cctbx's group order> <in both> <repeated in the pass's>": the pass's
operators, centring vectors and (icent 2) inversion closed to a list of rotation + translation
modulo the lattice, against the group of cctbx;
"CMP <n> <max |dF|> <bound at it> <max |dF|/bound> <h k l of that> <rms of dF/sigma> <n phases>
<max dphi/allowed> <max dphi deg> <R tormex> <R1 cctbx> <allowed dR>".

The bound of |dF| per reflection (bound_and_sigma) is worked out from what the pass does; see there.
"""
import math
import os
import sys

import gemmi
import numpy as np

from cctbx import adptbx, crystal, miller, sgtbx, uctbx, xray
from cctbx.array_family import flex
from cctbx.eltbx import xray_scattering

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import structure_model_files as smf  # noqa: E402

U = 2.0 ** -24       # unit roundoff of single precision
STEP = 1.0e-4        # the sine table's step, in turns
DS = 0.0025          # the form-factor grid's step in sin(theta)/lambda


def cif_group(path, st):
    """The group of the CIF's own operator list; gemmi's reading of its name where it has none."""
    block = gemmi.cif.read(path).sole_block()
    for tag in ("_space_group_symop_operation_xyz", "_symmetry_equiv_pos_as_xyz"):
        ops = [gemmi.cif.as_string(o) for o in block.find_values(tag)]
        if ops:
            group = sgtbx.space_group()
            for op in ops:
                group.expand_smx(sgtbx.rt_mx(op.replace(" ", "").lower()))
            return group
    return sgtbx.space_group("Hall: " + smf.space_group(path, st).hall)


def op_key(r, t):
    """An operator as rotation and translation modulo the lattice, in 24ths of the cell edges."""
    k = []
    for v in t:
        n = v * 24.0
        assert abs(n - round(n)) < 1e-3, "a translation that is no multiple of 1/24: %r" % (t,)
        k.append(int(round(n)) % 24)
    return tuple(int(round(x)) for x in r) + tuple(k)


def compare_operators(path, group):
    """The pass's group (operators x centring vectors x inversion) against cctbx's, as sets."""
    lines = [line.split() for line in open(path) if line.strip()]
    nsymm, nlatt, icent = (int(v) for v in lines[0][1:4])
    ops = [[float(v) for v in line[1:]] for line in lines if line[0] == "OP"]
    latt = [[float(v) for v in line[1:]] for line in lines if line[0] == "LATT"]
    assert len(ops) == nsymm and len(latt) == nlatt, "the operator file is not what its first line says"
    ours = []
    for v in ops:
        for c in latt:
            t = [v[9 + i] + c[i] for i in range(3)]
            ours.append(op_key(v[0:9], t))
            if icent == 2:
                ours.append(op_key([-x for x in v[0:9]], [-x for x in t]))
    theirs = set(op_key(op.r().as_double(), op.t().as_double()) for op in group.all_ops())
    return len(ours), len(theirs), len(set(ours) & theirs), len(ours) - len(set(ours)), ops


def form_factor(coeff, s2):
    a, b, c, fp, _ = coeff
    return sum(a[k] * np.exp(-b[k] * s2) for k in range(4)) + c + fp


def derivative_bounds(coeff, smax):
    """max |f'(s)| and max |f''(s)| of the Gaussian sum over 0 <= s <= smax (a fine sampling and
    1 % over it: the functions are smooth on a scale of 0.05 in s)."""
    a, b, _, _, _ = coeff
    s = np.linspace(0.0, smax, 20001)
    d1 = sum(a[k] * np.exp(-b[k] * s * s) * (-2.0 * b[k] * s) for k in range(4))
    d2 = sum(a[k] * np.exp(-b[k] * s * s) * (4.0 * b[k] * b[k] * s * s - 2.0 * b[k]) for k in range(4))
    return 1.01 * np.max(np.abs(d1)), 1.01 * np.max(np.abs(d2))


def whole(d):
    """A difference of fractional coordinates that is a lattice vector."""
    return np.max(np.abs(d - np.round(d))) < 1e-4


def bound_and_sigma(xs, coeff, hkl, sites, nat, f_exact):
    """For every reflection: a bound on |F(pass) - F(exact)| that follows from what the pass does,
    and the spread that the rounding of the phases alone gives.

    The pass sums, for every atom and every stored operator (R, t), w f exp(2 pi i phi) with
    phi = h.t + (hR).x in turns (the centring vectors and the inversion only give a factor or the
    cosine: every term of the cell has one of these phases, up to a whole number and its sign).
    The one coarse step is the phase: it takes sin and cos from a table of 10000 steps a turn, at
    the nearest step, so each term's phase is off by at most STEP/2 turns. Besides that, phi itself
    is formed in single precision from h.t and three products of magnitude up to
    M = sum|h_i| + sum |(hR)_i x_i| (|t_i| <= 1): x read as a float, h.t, the products, three sums,
    then 10000 phi + 0.5 and the shift of a negative phase, each rounding at most U M turns:
    11 U M in all. So term t is off by at most
        e_t = 2 pi (STEP/2 + 11 U M_t)                        in its phase (radians),
    and |exp(i a) - exp(i b)| <= |a - b|. Its other errors, relative to |w f|: the table's sine
    values (sin of a float angle up to 2.5 pi, 10 U), the weight occ exp(-B s^2) (B as a float,
    s^2 from the float metric, the exponential: (10 B s^2 + 4) U), and the single-precision sums
    over operators and atoms ((NSYMM + NAT + 4) U of the sum of the magnitudes). The form factor
    is interpolated linearly on a grid of DS in s: at most DS^2/8 max|f''| off, plus its float
    evaluation (20 U of sum|a| + |c| + |f'|) and the float position of s (10 U (s + DS) max|f'|).
    The triangle inequality over all terms of the cell gives
        |dF| <= sum_t q_t T_t [ |f + i f''| (e_t + (24 + 10 B s^2 + NSYMM + NAT) U) + df ]  + 4 U |F|
    (q the occupancy per image, T the temperature factor, the last term the square root and the
    lattice factor); at most 2 pi STEP/2 = 3.1e-4 of sum|w f| (a little under F(000) at low angle),
    more where M is large.
    The rounding to the table's step is spread evenly over +-STEP/2 (variance STEP^2/12; the float
    part, evenly over +-11 U M, adds (11 U M)^2/3), and independent from term to term but for
    images that coincide (an atom on a symmetry element; in a centrosymmetric group also an image
    and the inverse of another), whose phases round alike. To first order the pass's |F| then
    scatters about the exact one by
        sigma^2 = sum over groups of coinciding terms of (Re(sum_t g_t conj(u)))^2 (2 pi)^2 var_t,
    where u = F/|F| of the exact F and g_t the change of term t per radian of its phase: i c_t for
    c_t = n_ltr q T (f + i f'') exp(2 pi i phi), and -2 n_ltr q T (f + i f'') sin(2 pi phi) for the
    cosine term of a centrosymmetric group."""
    uc = xs.unit_cell()
    group = xs.space_group()
    h = np.array(list(hkl), dtype=float)
    s2 = np.array([uc.d_star_sq(tuple(int(v) for v in row)) / 4.0 for row in h])
    s = np.sqrt(s2)
    smax = float(np.max(s)) + DS
    sum_h = np.sum(np.abs(h), axis=1)
    images = group.n_ltr() * (2 if group.is_centric() else 1)  # terms of the cell per stored operator
    derivs = {el: derivative_bounds(c, smax) for el, c in coeff.items()}
    centric = group.is_centric()
    smx = [(np.array(op.r().as_double()).reshape(3, 3), np.array(op.t().as_double())) for op in group.smx()]
    bound = np.zeros(len(h))
    var = np.zeros(len(h))
    along = np.conj(f_exact) / np.maximum(np.abs(f_exact), 1e-30)  # conj(u)
    for sc, x in zip(xs.scatterers(), sites):
        cf = coeff[sc.scattering_type]
        b = adptbx.u_as_b(sc.u_iso)
        t = np.exp(-b * s2)
        q = sc.occupancy * sc.multiplicity() / group.order_z()  # occupancy per image of the cell
        fc = form_factor(cf, s2) + 1j * cf[4]
        m1, m2 = derivs[sc.scattering_type]
        df = DS * DS / 8.0 * m2 + 20.0 * U * (sum(abs(v) for v in cf[0]) + abs(cf[2]) + abs(cf[3])) + \
            10.0 * U * (s + DS) * m1
        other = (24.0 + 10.0 * b * s2 + group.n_smx() + nat) * U
        groups = []  # [image, sum of g, var] of the terms that coincide
        for r, tr in smx:
            m = sum_h + np.sum(np.abs(h @ r) * np.abs(np.array(x)), axis=1)
            e = 2.0 * math.pi * (STEP / 2.0 + 11.0 * U * m)
            bound += images * q * t * (np.abs(fc) * (e + other) + df)
            image = r @ np.array(x) + tr
            phi = 2.0 * math.pi * (h @ image)
            if centric:
                g = -2.0 * group.n_ltr() * q * t * fc * np.sin(phi)
            else:
                g = 1j * group.n_ltr() * q * t * fc * np.exp(1j * phi)
            v = (2.0 * math.pi) ** 2 * (STEP ** 2 / 12.0 + (11.0 * U * m) ** 2 / 3.0)
            for grp in groups:
                # an image on another rounds alike; on the inverse of another, with the opposite sign
                if whole(image - grp[0]):
                    grp[1] = grp[1] + g
                    break
                if centric and whole(image + grp[0]):
                    grp[1] = grp[1] - g
                    break
            else:
                groups.append([image, g, v])
        for _, g, v in groups:
            var += np.real(g * along) ** 2 * v
    return bound, np.sqrt(var)


def main():
    folder, crysda, dump, operators, atoms = sys.argv[1:6]
    path, st = smf.model_structure(folder)
    coeff = smf.run_scattering_factors(crysda)
    group = cif_group(path, st)
    sym = crystal.symmetry(unit_cell=uctbx.unit_cell(st.cell.parameters), space_group=group)
    n_ours, n_theirs, n_both, n_repeat, _ = compare_operators(operators, group)
    print("OPS %d %d %d %d" % (n_ours, n_theirs, n_both, n_repeat))

    rows = [line.split() for line in open(atoms) if line.startswith("ATOM ")]
    cif_sites = [site for site in st.sites if site.element.name.upper() not in ("H", "D")]
    assert len(rows) == len(cif_sites), "the atom file is not the model"
    scatterers = flex.xray_scatterer()
    sites = []
    for row, site in zip(rows, cif_sites):
        x = [float(v) for v in row[2:5]]
        sites.append(x)
        el = site.element.name.upper()
        sc = xray.scatterer(label=site.label, site=tuple(x), u=adptbx.b_as_u(float(row[6])),
                            occupancy=site.occ or 1.0, scattering_type=el)
        sc.fp, sc.fdp = coeff[el][3], coeff[el][4]
        scatterers.append(sc)
    # Only atoms on a symmetry element (the atom file puts them exactly there) count as sitting on
    # it; cctbx's default of 0.5 Angstrom would take a disordered atom near one onto it.
    xs = xray.structure(special_position_settings=sym.special_position_settings(min_distance_sym_equiv=0.002),
                        scatterers=scatterers)
    xs.scattering_type_registry(custom_dict={el: xray_scattering.gaussian(v[0], v[1], v[2]) for el, v in coeff.items()})

    lines = open(dump).read().split("\n")
    head = lines[0].split()
    scale, r_ours = float(head[1]), float(head[3])
    hkl, fo, fp, ph = flex.miller_index(), [], [], []
    for line in lines[1:]:
        v = line.split()
        if not v:
            continue
        hkl.append((int(v[0]), int(v[1]), int(v[2])))
        fo.append(float(v[3]))
        fp.append(float(v[4]))
        ph.append(float(v[5]))
    fc = miller.set(sym, hkl, anomalous_flag=False).structure_factors_from_scatterers(
        xs, algorithm="direct").f_calc().data()
    bound, sigma = bound_and_sigma(xs, coeff, hkl, sites, len(rows), np.array(fc))

    fo, fp, ph = np.array(fo), np.array(fp), np.array(ph)
    a = np.abs(np.array(fc))
    dev = np.abs(fp - a)
    ratio = dev / bound
    worst = int(np.argmax(ratio))
    biggest = int(np.argmax(dev))
    zrms = math.sqrt(float(np.mean((dev / sigma) ** 2)))
    # The phase: with |dF| <= bound < |F| the pass's phase is at most asin(bound/|F|) off, and
    # its float atan2 and conversion to degrees add under 1e-3 degree.
    phased = bound < 0.5 * a
    exact = np.degrees(np.angle(np.array(fc)))
    d = np.mod(ph - exact, 360.0)
    dphi = np.minimum(d, 360.0 - d)
    allowed = np.degrees(np.arcsin(np.minimum(bound / np.maximum(a, 1e-30), 1.0))) + 1e-3
    dphi_ratio = float(np.max(np.where(phased, dphi / allowed, 0.0)))
    max_dphi = float(np.max(np.where(phased, dphi, 0.0)))
    # R1 on the run's scale: each |F| moves it by at most its bound over sum(k Fo); the run's
    # float sums over n reflections add n U of R.
    r_cctbx = float(np.sum(np.abs(scale * fo - a)) / np.sum(scale * fo))
    dr = float(np.sum(bound) / np.sum(scale * fo)) + 2.0 * len(fo) * U * r_cctbx
    print("CMP %d %.6g %.6g %.6g %d %d %d %.4f %d %.4f %.5f %.6f %.6f %.6g" % (
        len(fo), dev[biggest], bound[biggest], ratio[worst], hkl[worst][0], hkl[worst][1], hkl[worst][2], zrms,
        int(np.sum(phased)), dphi_ratio, max_dphi, r_ours, r_cctbx, dr))


if __name__ == "__main__":
    main()
