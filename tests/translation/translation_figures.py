#!/usr/bin/python3
"""The figures of the translation search, computed a second way from the measured data of a
shared structure and the files of a fragment-road run, for placements and orientations of the
search fragment.

Usage:
  translation_figures.py placements <structure folder> <run folder> <atom file> [<set numbers>]
  translation_figures.py map <structure folder> <run folder> <orientation> [<shift list>]

<run folder> holds what the job left: crysin (cell contents), lis1 (the Wilson scale and overall
temperature factor of the merge, line " Wilson scale and overall temperat. factor:") and lis2
(the scattering fractions P1SQ and PSQ of the fragment, as the translation search listed them).
Only primitive cells are handled.

The data: cctbx merges the measured intensities in the Laue group (systematic absences taken
out) and gives F and sigma(F). Form factors are cctbx's (IT 1992), the cell contents those of
crysin; all sums below run over the merged reflections.

Normalised amplitudes, with SF2 the sum of f^2 over the cell contents at the reflection:
  E = SCALE F exp(BOV s^2) / sqrt(SF2), at most 3 (s = sin(theta)/lambda).
Of a placed fragment (all its atoms at rest) with its symmetry copies a = 1..n in the cell,
  Ec^2 = |sum_a G_a|^2 / SF2, at most 9,
where G_a is the structure factor of copy a.

placements: for each set of the atom file (all, or the numbers given, comma separated) prints
  SET <n> <OR> <TR> <R2 of the header> <FOM of the header> <X of the header>
      <R2> <contacts> <shortest contact A> <coinciding pairs> <T literal> <T zero-mean>
R2 = sum (E^2 - Ec^2)^2 / sum E^4 over every reflection. The contacts are counted as the contact
check of the translation search counts them: atom N of the set collides when an image of an atom
M >= N of the set, under a symmetry operator other than the identity and the nearest lattice
translation, lies within 2.4 A of it (M != N) or 0.43 to 0.83 A from it (M = N, its own image);
each atom counts once; pairs closer than 0.63 A coincide. T is the translation function (below) at
the set, on the scale of the map of its orientation (so comparable only within one orientation).

The translation function of one orientation at a shift t, as its coefficients define it:
  T(t) = sum_h (C_h / eps_h) w_h^2 sum_{a != b} Re(G_a(h; t) conj(G_b(h; t)))
over the pairs of distinct copies, leaving out the pairs whose index difference is 0 (constant
terms), with eps_h the epsilon of h as the equivalents are counted one by one (each equivalent
after the first against the earlier ones in turn, the first it equals or equals negated deciding;
the number of rotations over the number less the repeats, in integers) and
  C_h = E'^2 - PSQ <Es^2> - (1 - PSQ),
E' being E with a weak reflection (F <= 6.01 sigma) at F/4, and <Es^2> the mean over the copies
of the fragment's normalised intensity. Two normalisations of that intensity are computed:
  literal:   |G_a|^2 / SF2P, SF2P the sum of f^2 over every copy of the fragment in the cell
             (the mean of <Es^2> is then 1/n, and the mean of C is PSQ (1 - 1/n));
  zero-mean: |G_a|^2 / SF1P, SF1P the sum of f^2 over one copy (the mean of <Es^2> is 1 and the
             mean of C is 0).
w_h^2 = 1/SF2P in both (a constant factor of the map).
The printed T is divided by the largest value of the literal map of the orientation on a grid of
about 0.2 A (zero-mean: by the largest value of its own map), so that 1 is the highest point.

map: the translation function of one orientation on that grid, both normalisations. <orientation>
is "atoms:<file>:<k>" (set k of an atom file of oriented fragments about the origin, such as
atori: the shift 0), "placed:<file>:<k>" (set k of an atom file of placed fragments: the
orientation of its atoms, with the shift its remark gives) or "true:<report>:<search model>"
(the search model in its true orientation, as fragment_models.py reports it). Prints
  GRID nx ny nz
  MEAN <mean of C literal> <mean of C zero-mean> <mean of <Es^2> literal> <zero-mean>
  CCTBX <correlation of the literal map with cctbx's sum of m_h |F(h; t)|^2 (Navaza and
        Vernoslova's fast terms) with m_h = C_h / (eps_h SF2P): the same function up to a constant>
  PEAK <variant> <rank> <x> <y> <z> <T>     the highest 30 grid maxima of each variant (shifts
                                           taken into [0, 1/2) where the map repeats so)
and for each line "<i> <x> <y> <z>" of the shift list
  AT <i> <T literal> <T zero-mean> <rank literal> <rank zero-mean>
with the rank of the value among the grid maxima; with the orientation "true:..." also
  TRUE <x> <y> <z> <T literal> <T zero-mean> <rank literal> <rank zero-mean>
for the published fragment's own shift.

The two commands of the test of the translation map on measured data:
  translation_figures.py pass <structure folder> <output folder> <report>
  translation_figures.py compare <output folder> <map file>
pass writes the inputs of a pass of the published fragment in its true orientation (<report>, the
output of fragment_models.py, names its sites) into the output folder:
  observed.txt   "h k l F sigma SF2 SF2P" per merged reflection, F and sigma on the absolute scale
                 with the overall temperature factor taken off (a Wilson plot: ln(<F^2>/SF2) over
                 shells of s^2, fitted by a line), SF2 and SF2P the sums of f^2 over the cell
                 contents and over every copy of the fragment in the cell
  p1model.txt    "h k l |F| phase" of the fragment, its centroid at the origin, for every index of
                 the P1 expansion of the data
  reference.txt  CELL, SPGR, FORMUL and Z of the crystal data; PSQ, the fragment's share of the
                 scattering with all its copies; TRUE, the shift of the published fragment
compare reads those and the pass's map (a line "NX NY NZ", then the values with z fastest, then
x, then y), whose cell is half the cell along each axis (a point u stands for the shift u/2); it
forms the translation function of the zero-mean normalisation from the same inputs (weak
reflections, E capped at 3, epsilon counted as the equivalents are counted) on the same grid and
prints
  CORR <correlation of the two maps over the grid>
  TRUE <its value at the true shift over its highest grid value> <rank among its grid maxima>
"""
import math
import os
import re
import sys

import gemmi
import numpy as np
from cctbx import crystal, miller, sgtbx, translation_search, xray  # noqa: F401
from cctbx.array_family import flex
from cctbx.eltbx import xray_scattering

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "calculation"))
import patterson_crosscheck as pc  # noqa: E402
import structure_model_files as smf  # noqa: E402

E_CAP = 3.0
EC2_CAP = 9.0
WEAK = 6.01
BAD_CONTACT = 2.4
COINCIDE = 0.63
OWN_LOW, OWN_HIGH = 0.43, 0.83
GRID_STEP = 0.2


def element_of(name):
    e = name[:2] if len(name) > 1 and name[1].isalpha() else name[:1]
    return e.upper()


def number_after(text, key):
    m = re.search(re.escape(key) + r"\s*(-?[0-9.]+)", text)
    return float(m.group(1)) if m else 0.0


def atom_sets(path):
    """(header, remark lines, names, fractional coordinates) of every set of an atom file."""
    sets = []
    for line in open(path):
        if line.startswith("ATOMS") or line.startswith("ATMOD"):
            sets.append([line.rstrip("\n"), [], [], []])
        elif line.startswith("REMARK") and sets:
            sets[-1][1].append(line.rstrip("\n"))
        elif line.startswith("ATOM ") and sets:
            w = line.split()
            sets[-1][2].append(w[1])
            sets[-1][3].append([float(v) for v in w[2:5]])
    return [(h, r, n, np.array(x)) for h, r, n, x in sets]


class Run:
    """The measured data and the run's normalisation constants."""

    def __init__(self, folder, run):
        path, block = smf.model_cif(folder)
        self.cs = pc.reference_symmetry(folder, block)
        sg = self.cs.space_group()
        if sg.n_ltr() != 1:
            raise SystemExit("only primitive cells are handled")
        self.ops = [(np.array(o.r().as_double()).reshape(3, 3), np.array(o.t().as_double())) for o in sg.all_ops()]
        self.n = len(self.ops)
        self.orth = np.array(self.cs.unit_cell().orthogonalization_matrix()).reshape(3, 3)
        f = pc.observed_amplitudes(folder, block, self.cs)
        self.f_obs = f
        self.h = np.array(f.indices(), dtype=float)
        self.F = np.array(f.data())
        self.sig = np.array(f.sigmas())
        self.s = np.array(f.unit_cell().stol(f.indices()))
        self.scale, self.bov = self.wilson(os.path.join(run, "lis1"))
        self.p1sq, self.psq = self.fractions(os.path.join(run, "lis2"))
        self.contents = self.cell_contents(os.path.join(run, "crysin"))
        self.sf2 = sum(n * self.f0(e) ** 2 for e, n in self.contents)
        # rotations leaving h unchanged (the translation function's epsilon)
        rot = np.array([R for R, _ in self.ops])
        hr = np.einsum("hi,aij->haj", self.h, rot)
        self.eps = self.counted_epsilon(hr)
        norm = np.exp(self.bov * self.s ** 2) / np.sqrt(self.sf2)
        self.E = np.minimum(self.scale * self.F * norm, E_CAP)
        weak = self.F <= WEAK * self.sig
        self.Ew = np.minimum(self.scale * np.where(weak, self.F / 4.0, self.F) * norm, E_CAP)

    def counted_epsilon(self, hr):
        """The epsilon of the reflection as the equivalents are counted one by one: each
        equivalent after the first is compared with the earlier ones in turn, the first that it
        equals (a repeat) or equals negated (a Friedel repeat) decides; the count of rotations
        over the count less the repeats, in integers (in a centrosymmetric group the Friedel
        repeats are taken off too)."""
        proper = [i for i, (R, _) in enumerate(self.ops) if np.linalg.det(R) > 0]
        centric = len(proper) < self.n
        out = np.zeros(len(self.h), dtype=int)
        for n in range(len(self.h)):
            eq = [hr[n, i] for i in proper]
            repeats = friedel = 0
            for j in range(1, len(eq)):
                for k in range(j):
                    if np.abs(eq[j] - eq[k]).max() < 0.1:
                        repeats += 1
                        break
                    if np.abs(eq[j] + eq[k]).max() < 0.1:
                        friedel += 1
                        break
            out[n] = len(eq) // (len(eq) - repeats - (friedel if centric else 0))
        return out

    @staticmethod
    def wilson(lis1):
        scale = bov = None
        for line in open(lis1, errors="replace"):
            if "Wilson scale and overall temperat. factor:" in line:
                scale, bov = number_after(line, "Scale="), number_after(line, "Bov=")
            if "Program KIMBRA" in line and scale is not None:
                break
        if scale is None:
            raise SystemExit("no Wilson scale in " + lis1)
        return scale, bov

    @staticmethod
    def fractions(lis2):
        lines = open(lis2, errors="replace").read().splitlines()
        for i, line in enumerate(lines):
            if line.split()[:2] == ["P1SQ", "PSQ"]:
                v = lines[i + 1].split()
                return float(v[0]), float(v[1])
        return None, None  # no translation search in the run

    @staticmethod
    def cell_contents(crysin):
        z, formula = 1.0, []
        for line in open(crysin):
            w = line.split()
            if w and w[0] == "Z":
                z = float(w[1])
            elif w and w[0] == "FORMUL":
                formula = [(w[i].upper(), float(w[i + 1])) for i in range(1, len(w) - 1, 2)]
        return [(e, n * z) for e, n in formula]

    def f0(self, element):
        label = element.capitalize()
        t = xray_scattering.it1992(label).fetch()
        return np.array([t.at_stol(float(v)) for v in self.s])

    def copies(self, x, names):
        """G[a, h]: the structure factor of each symmetry copy of the atoms x (fractional), at rest."""
        f = {}
        for e in set(element_of(n) for n in names):
            f[e] = self.f0(e)
        fa = np.array([f[element_of(n)] for n in names])  # [atom, h]
        G = []
        for R, t in self.ops:
            y = x @ R.T + t
            G.append((fa * np.exp(2j * np.pi * (y @ self.h.T))).sum(axis=0))
        return np.array(G), sum(f[element_of(n)] ** 2 for n in names)

    def r2(self, x, names):
        G, _ = self.copies(x, names)
        ec2 = np.minimum(np.abs(G.sum(axis=0)) ** 2 / self.sf2, EC2_CAP)
        e2 = self.E ** 2
        return float(((e2 - ec2) ** 2).sum() / (e2 ** 2).sum())

    def contacts(self, x):
        """The contact check's count of atoms with a bad contact, the shortest contact and the
        coinciding pairs."""
        count, shortest, same = 0, 999.0, 0
        n = len(x)
        for i in range(n):
            bad = False
            for R, t in self.ops[1:]:
                for m in range(i, n):
                    d = (R @ x[m] + t) - x[i]
                    d -= np.round(d)
                    dist = float(np.linalg.norm(self.orth @ d))
                    if dist > 3.0:
                        continue
                    shortest = min(shortest, dist)
                    same += dist < COINCIDE
                    if (m != i and dist <= BAD_CONTACT) or (m == i and OWN_LOW <= dist <= OWN_HIGH):
                        bad = True
                        break
                if bad:
                    break
            count += bad
        return count, shortest, same

    def coefficients(self, x, names):
        """The pair terms of the translation function of the orientation x (atoms about the
        origin): index differences d[h, a, b], amplitudes A[variant][h, a, b]."""
        G, sf1 = self.copies(x, names)  # G[a, h] at shift 0
        es2_copy = (np.abs(G) ** 2 / sf1).mean(axis=0)
        ncopy = self.psq / self.p1sq
        e2 = self.Ew ** 2
        c_lit = e2 - self.psq * es2_copy / ncopy - (1.0 - self.psq)
        c_zero = e2 - self.psq * es2_copy - (1.0 - self.psq)
        rot = np.array([R for R, _ in self.ops])
        hr = np.einsum("hi,aij->haj", self.h, rot)  # h R_a
        cross = G.T[:, :, None] * np.conj(G.T[:, None, :])  # [h, a, b]
        n = self.n
        off = ~np.eye(n, dtype=bool)
        d = hr[:, :, None, :] - hr[:, None, :, :]
        keep = off[None, :, :] & (np.abs(d).sum(axis=-1) > 0.1)
        self.last_c = {"literal": c_lit, "zero-mean": c_zero}
        amp = {}
        for name, c in (("literal", c_lit), ("zero-mean", c_zero)):
            amp[name] = np.where(keep, (c / (self.eps * sf1 * ncopy))[:, None, None] * cross, 0.0)
        stats = (float(c_lit.mean()), float(c_zero.mean()), float((es2_copy / ncopy).mean()), float(es2_copy.mean()))
        return d, amp, stats

    def grid(self):
        abc = self.cs.unit_cell().parameters()[:3]
        return [2 * int(math.ceil(v / GRID_STEP / 2.0)) for v in abc]

    def tf_map(self, d, amp):
        nx, ny, nz = self.grid()
        m = np.zeros((nx, ny, nz), dtype=complex)
        idx = np.rint(d).astype(int)
        for i, n in enumerate((nx, ny, nz)):
            idx[..., i] %= n
        flat = (idx[..., 0] * ny + idx[..., 1]) * nz + idx[..., 2]
        np.add.at(m.reshape(-1), flat.reshape(-1), amp.reshape(-1))
        # T(t) = sum Re(A exp(2 pi i d.t)): the inverse transform without its 1/N
        return np.real(np.fft.ifftn(m)) * m.size

    def tf_cctbx(self, x, names, c, sf2p):
        """cctbx's sum over h of m_h |F(h; t)|^2 (Navaza and Vernoslova's equation 14) with
        m_h = c_h / (eps_h SF2P), on the same grid: the same map up to a constant."""
        p1 = crystal.symmetry(unit_cell=self.cs.unit_cell(), space_group_symbol="P 1")
        model = xray.structure(crystal_symmetry=p1)
        for n, v in zip(names, x):
            model.add_scatterer(xray.scatterer(label=n, site=tuple(v), u=0.0, scattering_type=element_of(n).capitalize()))
        model.scattering_type_registry(table="it1992")
        p1_set = self.f_obs.expand_to_p1()
        fc = p1_set.structure_factors_from_scatterers(xray_structure=model, algorithm="direct").f_calc()
        m = flex.double(list(c / self.eps / sf2p))
        terms = translation_search.fast_terms(self.grid(), False, fc.indices(), fc.data())
        terms.summation(self.cs.space_group(), self.f_obs.indices(), m, flex.complex_double(), False)
        return terms.fft().accu_real_copy().as_numpy_array()

    @staticmethod
    def tf_at(d, amp, t):
        return float(np.real((amp * np.exp(2j * np.pi * (d @ np.asarray(t)))).sum()))


def maxima(m, count):
    """The highest `count` local maxima of a periodic grid: (value, (i, j, k))."""
    is_max = np.ones(m.shape, dtype=bool)
    for dx in (-1, 0, 1):
        for dy in (-1, 0, 1):
            for dz in (-1, 0, 1):
                if dx or dy or dz:
                    is_max &= m >= np.roll(np.roll(np.roll(m, dx, 0), dy, 1), dz, 2)
    where = np.argwhere(is_max)
    vals = m[is_max]
    order = np.argsort(-vals)
    return [(float(vals[i]), tuple(int(v) for v in where[i])) for i in order[:count]]


def orientation_of(spec, cs=None):
    """(atoms about the origin, names, shift) from "atoms:<file>:<k>", "placed:<file>:<k>" or
    "true:<report of fragment_models.py>:<search model>" (the model in its true orientation; the
    shift is the published fragment's centroid)."""
    kind, path, k = spec.split(":")
    if kind == "true":
        rows = {}
        for line in open(path):
            w = line.split()
            if w and w[0] in ("R_TRUE", "CENTROID", "FRAC2C"):
                rows[w[0]] = np.array([float(v) for v in w[1:]])
        names, model = [], []
        for line in open(k):
            w = line.split()
            if w and w[0] == "ATOM":
                names.append(w[1])
                model.append([float(v) for v in w[2:5]])
        model = np.array(model)
        model -= model.mean(axis=0)
        cart2f = np.linalg.inv(rows["FRAC2C"].reshape(3, 3))
        x = (cart2f @ rows["R_TRUE"].reshape(3, 3) @ model.T).T
        return x, names, rows["CENTROID"]
    h, remarks, names, x = atom_sets(path)[int(k) - 1]
    shift = np.zeros(3)
    if kind == "placed":
        for r in remarks:
            m = re.search(r"Shift:\s*(-?[0-9.]+)\s+(-?[0-9.]+)\s+(-?[0-9.]+)", r)
            if m:
                shift = np.array([float(v) for v in m.groups()])
        x = x - shift
    return x, names, shift


def command_map(folder, run, spec, shift_list=None):
    r = Run(folder, run)
    x, names, true_shift = orientation_of(spec)
    d, amp, stats = r.coefficients(x, names)
    print("GRID %d %d %d" % tuple(r.grid()))
    print("MEAN %.4f %.4f %.4f %.4f" % stats)
    found = {}
    mine = r.tf_map(d, amp["literal"])
    _, sf1 = r.copies(x, names)
    ref = r.tf_cctbx(x, names, r.last_c["literal"], sf1 * r.psq / r.p1sq)
    print("CCTBX %.5f" % np.corrcoef(mine.ravel(), ref.ravel())[0, 1])
    for name in ("literal", "zero-mean"):
        m = r.tf_map(d, amp[name])
        peaks = maxima(m, 400)
        top = peaks[0][0]
        found[name] = (m, peaks, top)
        shown = []
        for v, ijk in peaks:
            t = np.array(ijk, dtype=float) / np.array(m.shape)
            t = np.mod(t, 0.5) if r.n > 1 else t
            if any(np.abs(((t - u) + 0.25) % 0.5 - 0.25).max() < 1e-6 for u in shown):
                continue
            shown.append(t)
            print("PEAK %s %d %.4f %.4f %.4f %.4f" % ((name, len(shown)) + tuple(t) + (v / top,)))
            if len(shown) == 30:
                break
    if spec.startswith("true:"):
        out, ranks = [], []
        for name in ("literal", "zero-mean"):
            m, peaks, top = found[name]
            v = r.tf_at(d, amp[name], true_shift)
            out.append(v / top)
            ranks.append(1 + sum(1 for p, _ in peaks if p > v))
        print("TRUE %.4f %.4f %.4f %.4f %.4f %d %d" % (tuple(true_shift) + tuple(out) + tuple(ranks)))
    if shift_list:
        for line in open(shift_list):
            w = line.split()
            if len(w) < 4:
                continue
            t = np.array([float(v) for v in w[1:4]])
            out = []
            ranks = []
            for name in ("literal", "zero-mean"):
                m, peaks, top = found[name]
                v = r.tf_at(d, amp[name], t)
                out.append(v / top)
                ranks.append(1 + sum(1 for p, _ in peaks if p > v))
            print("AT %s %.4f %.4f %d %d" % (w[0], out[0], out[1], ranks[0], ranks[1]))


def command_placements(folder, run, atom_file, which=None):
    r = Run(folder, run)
    sets = atom_sets(atom_file)
    wanted = set(int(v) for v in which.split(",")) if which else None
    tops = {}
    for n, (head, remarks, names, x) in enumerate(sets, start=1):
        if wanted and n not in wanted:
            continue
        shift = np.zeros(3)
        for rem in remarks:
            m = re.search(r"Shift:\s*(-?[0-9.]+)\s+(-?[0-9.]+)\s+(-?[0-9.]+)", rem)
            if m:
                shift = np.array([float(v) for v in m.groups()])
        orientation = int(number_after(head, "OR="))
        d, amp, _ = r.coefficients(x - shift, names)
        if orientation not in tops:
            tops[orientation] = {k: r.tf_map(d, amp[k]).max() for k in amp}
        t = [r.tf_at(d, amp[k], shift) / tops[orientation][k] for k in ("literal", "zero-mean")]
        count, shortest, same = r.contacts(x)
        x_word = head[64:70] if len(head) > 64 else ""
        print("SET %d %d %d %.3f %d %d %.3f %d %.2f %d %.4f %.4f" % (
            n, orientation, int(number_after(head, "TR=")), number_after(head, "R2="), int(number_after(head, "FOM=")),
            int(number_after(x_word, "X=")), r.r2(x, names), count, shortest, same, t[0], t[1]))


def wilson_fit(s2, f2, sf2, shells=20):
    """ln K and B of <F^2> = K SF2 exp(-2 B s^2), over shells of equal count in s^2."""
    order = np.argsort(s2)
    xs, ys = [], []
    for part in np.array_split(order, shells):
        xs.append(s2[part].mean())
        ys.append(math.log(f2[part].mean() / sf2[part].mean()))
    slope, lnk = np.polyfit(xs, ys, 1)
    return lnk, -slope / 2.0


def command_pass(folder, out, report):
    path, block = smf.model_cif(folder)
    cs = pc.reference_symmetry(folder, block)
    st = gemmi.read_small_structure(path)
    z = float(gemmi.cif.as_string(block.find_value("_cell_formula_units_Z")))
    f = pc.observed_amplitudes(folder, block, cs)
    h = np.array(f.indices(), dtype=float)
    s = np.array(f.unit_cell().stol(f.indices()))
    contents = [(e, n * z) for e, n in smf.formula(block, z)]
    f0 = {e: np.array([xray_scattering.it1992(e.capitalize()).fetch().at_stol(float(v)) for v in s])
          for e, _ in contents}
    sf2 = sum(n * f0[e] ** 2 for e, n in contents)
    sites, centroid = [], None
    for line in open(report):
        w = line.split()
        if w and w[0] == "SITE":
            sites.append((w[2].upper(), np.array([float(v) for v in w[3:6]])))
        elif w and w[0] == "CENTROID":
            centroid = np.array([float(v) for v in w[1:4]])
    ncopy = cs.space_group().order_z()
    for e, _ in sites:
        if e not in f0:
            f0[e] = np.array([xray_scattering.it1992(e.capitalize()).fetch().at_stol(float(v)) for v in s])
    sf2p = ncopy * sum(f0[e] ** 2 for e, _ in sites)
    F, sig = np.array(f.data()), np.array(f.sigmas())
    lnk, b = wilson_fit(s ** 2, F ** 2, sf2)
    k = np.exp(b * s ** 2 - 0.5 * lnk)
    with open(os.path.join(out, "observed.txt"), "w") as o:
        for hh, a, e, t, u in zip(h.astype(int), F * k, sig * k, sf2, sf2p):
            o.write("%d %d %d %.6g %.6g %.6g %.6g\n" % (hh[0], hh[1], hh[2], a, e, t, u))
    p1 = crystal.symmetry(unit_cell=cs.unit_cell(), space_group_symbol="P 1")
    model = xray.structure(crystal_symmetry=p1)
    for n, (e, x) in enumerate(sites):
        model.add_scatterer(xray.scatterer(label="A%d" % n, site=tuple(x - centroid), u=0.0, scattering_type=e.capitalize()))
    model.scattering_type_registry(table="it1992")
    fc = f.expand_to_p1().structure_factors_from_scatterers(xray_structure=model, algorithm="direct").f_calc()
    with open(os.path.join(out, "p1model.txt"), "w") as o:
        for hh, v in zip(fc.indices(), fc.data()):
            o.write("%d %d %d %.7g %.7g\n" % (hh + (abs(v), math.degrees(math.atan2(v.imag, v.real)))))
    c = st.cell
    low = [xray_scattering.it1992(e.capitalize()).fetch().at_stol(0.0025) for e, _ in contents]
    psq = ncopy * sum(xray_scattering.it1992(e.capitalize()).fetch().at_stol(0.0025) ** 2 for e, _ in sites) / \
        sum(n * v ** 2 for (e, n), v in zip(contents, low))
    with open(os.path.join(out, "reference.txt"), "w") as o:
        o.write("CELL %.5f %.5f %.5f %.5f %.5f %.5f\n" % (c.a, c.b, c.c, c.alpha, c.beta, c.gamma))
        o.write("SPGR %s\n" % smf.space_group(path, st).hm.upper())
        o.write("FORMUL %s\n" % " ".join("%s %.2f" % (e, n) for e, n in smf.formula(block, z)))
        o.write("Z %d\n" % int(round(z)))
        o.write("PSQ %.6f\n" % psq)
        o.write("TRUE %.6f %.6f %.6f\n" % tuple(centroid))
    print("WILSON %.4f %.4f" % (math.exp(-0.5 * lnk), b))


def command_compare(out, map_file):
    ref = {}
    for line in open(os.path.join(out, "reference.txt")):
        w = line.split()
        ref[w[0]] = w[1:]
    cs = crystal.symmetry(unit_cell=tuple(float(v) for v in ref["CELL"]), space_group_symbol=" ".join(ref["SPGR"]))
    ops = [(np.array(o.r().as_double()).reshape(3, 3), np.array(o.t().as_double())) for o in cs.space_group().all_ops()]
    obs = np.loadtxt(os.path.join(out, "observed.txt"), ndmin=2)
    h, F, sig, sf2, sf2p = obs[:, :3], obs[:, 3], obs[:, 4], obs[:, 5], obs[:, 6]
    p1 = {}
    for a, b, c, amp, ph in np.loadtxt(os.path.join(out, "p1model.txt"), ndmin=2):
        p1[(int(a), int(b), int(c))] = amp * np.exp(1j * math.radians(ph))

    def factor(v):
        key = tuple(int(round(q)) for q in v)
        if key in p1:
            return p1[key]
        return np.conj(p1[tuple(-q for q in key)])

    n = len(ops)
    psq = float(ref["PSQ"][0])
    E = np.minimum(np.where(F <= WEAK * sig, F / 4.0, F) / np.sqrt(sf2), E_CAP)
    hr = np.array([[hh @ R for R, _ in ops] for hh in h])
    G = np.array([[factor(hr[i, a]) * np.exp(2j * math.pi * (h[i] @ ops[a][1])) for a in range(n)] for i in range(len(h))])
    proper = [a for a, (R, _) in enumerate(ops) if np.linalg.det(R) > 0]
    es2 = (np.abs(G[:, proper]) ** 2 / (sf2p / n)[:, None]).mean(axis=1)
    C = E ** 2 - psq * es2 - (1.0 - psq)
    # epsilon as the equivalents of the proper rotations are counted one by one
    eps = np.zeros(len(h))
    centric = len(proper) < n
    for i in range(len(h)):
        eq = [hr[i, a] for a in proper]
        rep = fri = 0
        for j in range(1, len(eq)):
            for k in range(j):
                if np.abs(eq[j] - eq[k]).max() < 0.1:
                    rep += 1
                    break
                if np.abs(eq[j] + eq[k]).max() < 0.1:
                    fri += 1
                    break
        eps[i] = len(eq) // (len(eq) - rep - (fri if centric else 0))
    d, amp = [], []
    for a in range(n):
        for b in range(n):
            if a == b:
                continue
            dd = hr[:, a] - hr[:, b]
            keep = np.abs(dd).sum(axis=1) > 0.1
            d.append(dd[keep])
            amp.append((C / (eps * sf2p / n) * G[:, a] * np.conj(G[:, b]))[keep])
    d, amp = np.concatenate(d), np.concatenate(amp)

    values = open(map_file).read().split()
    nx, ny, nz = int(values[0]), int(values[1]), int(values[2])
    ours = np.array(values[3:], dtype=float).reshape(ny, nx, nz).transpose(1, 0, 2)
    acc = np.zeros((nx, ny, nz), dtype=complex)
    # the map cell is half the cell: index d/2 at the point u, which stands for the shift u/2
    idx = np.rint(d / 2.0).astype(int) % np.array([nx, ny, nz])
    np.add.at(acc, (idx[:, 0], idx[:, 1], idx[:, 2]), amp)
    theirs = np.real(np.fft.ifftn(acc)) * acc.size
    print("CORR %.7f" % np.corrcoef(ours.ravel(), theirs.ravel())[0, 1])
    grid_max = maxima(theirs, 400)
    t = np.array([float(v) for v in ref["TRUE"]])
    at_true = float(np.real((amp * np.exp(2j * math.pi * (d @ t))).sum()))
    print("TRUE %.4f %d" % (at_true / grid_max[0][0], 1 + sum(1 for v, _ in grid_max if v > at_true)))


def main():
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    if sys.argv[1] == "pass":
        command_pass(*sys.argv[2:5])
    elif sys.argv[1] == "compare":
        command_compare(*sys.argv[2:4])
    elif sys.argv[1] == "placements":
        command_placements(*sys.argv[2:6])
    elif sys.argv[1] == "map":
        command_map(*sys.argv[2:6])
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main()
