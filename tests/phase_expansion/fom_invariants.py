#!/usr/bin/python3
"""The two figures of merit of trial phase sets, PSI0 and the negative quartets, summed directly
from a table of reflections, beside the program's.

Usage: fom_invariants.py table <structure folder> <case> <output>
       fom_invariants.py figures <table> [<structure folder> [<start>]]

table: writes a table of reflections with phase sets for the figures, from a structure computed
by cctbx:
  model          the published model of the folder in its own space group;
  p41, p61       the published sites of the folder (fractions as they stand) in P4_1 or P6_1, in a
                 cell of their own: phase shifts of 90 and 270 (P4_1) or 60, 120, 240 and 300
                 degrees (P6_1) between equivalents, which no group of the shared structures has
                 (their shifts are 0 and 180 degrees for every reflection that is not absent);
  p1             25 equal point atoms at random in P1 (the folder is not read).
E = |F| / (eps sum f^2)^1/2 from the sites at rest (U = 0), over the reflections of an index box
(d >= 1.1 A and at most 20 along an axis; 5 along each axis for p1). The table holds the 400
strongest reflections (300 for p1) in an order of their own, the 100 strongest of them marked;
the weakest list holds the 100 weakest reflections of the box. Slots: 1 the model's phases, 2 and
3 the model's phases with random errors (standard deviation 40 and 70 degrees), 4 the phases of
the heaviest site alone (a coherent partial structure; a point atom at random for p1), 5 to 10
random phases. Phases are whole degrees, as the program stores them; a reflection that the
symmetry makes centric (every one, with a centre of symmetry) takes the nearer of its two phases
in every slot.

figures: the figures of every slot of a table, each formed straight from its definition:
- PSI0: for every weakest reflection H and every equivalent K' (and its opposite) of every marked
  strongest reflection K that has as many distinct equivalents as stored operators, H - K' must
  be a reflection of the table inside its index box; the term is E(K) E(H-K') exp(i(phi(K') +
  phi(H-K'))). Per weakest reflection the sums of the terms, of their moduli (|cos| with a centre
  of symmetry, where the sine terms are not summed), and over K of the root of the summed squared
  moduli; the weakest reflections with 10 hits or more give PSI(1) = sum |sum| / sum of moduli and
  PSI(2) = sum |sum| / sum of roots (each sum starting at 0.0001). The generation stops before a
  strongest reflection once more than 5000 hits were counted.
- Negative quartets: over triples i1 < i2 < i3 of the weakest list (the equivalents of i1 and i2
  that the stored operators give, one of each pair +-h, i3 as listed; i1 and i2 with as many
  equivalents as operators): H+K an equivalent of i1, H+L one of i2, K+L = i3; 2L = (H+L) - (H+K)
  + (K+L) must be even in every index (the index arithmetic decides, no rule on parity groups);
  L, K = (K+L) - L, H = (H+L) - L and -(H+K+L) must be reflections of the table. phi4 = the sum of
  their four phases in (0, 360] degrees; NQEST + 1 = sum E4 cos phi4 / sum E4 + 1 and NQC =
  sum E4 |180 - phi4| / (180 sum E4), each at least 0.0001. The generation stops before an i1 once
  more than 500 quartets were counted.
The phase of a reflection of the table at any of its equivalents and their opposites comes from
cctbx's symmetry-equivalent indices (phase_eq of the equivalent or of its Friedel mate), never
from the program's shift codes. The slot named MODEL in the table takes its phases at every index
straight from the structure factors of the model instead: the published model less the start when
a structure folder and start are given, else the table's own case. So the invariants of that slot
are those of the model itself, at the exact phases. A phase "x" in a row marks a row of that slot
that holds another reflection than slot 1's: it takes no part in that slot's terms.

Prints "NREL <hits>", "USED <weakest reflections with 10 hits or more>", "HITS <weak> <hits>" for
every weakest reflection, "PSI <slot> <PSI(1)> <PSI(2)>", "NEGQ <quartets>", "QUARTET <slot>
<NQEST + 1> <NQC>". Then the same figures by two readings of the invariants that are not those of
the structure, for comparison:
  "PSI_SHIFT_KEPT <slot> ...": the phase of the opposite -K' of an equivalent of a strongest
  reflection taken as -phi(K) + s, the shift s of K' keeping its sign, where the phase of -K' is
  -(phi(K) + s);
  "NEGQ_PARITY_SUM" and "QUARTET_PARITY_SUM <slot> ...": the third weakest reflection required in
  the parity group p = g1 + g2 folded to the smaller of p and 14 - p (0 for equal groups), the
  codes g being 1 for odd h, plus 2 for odd k, plus 4 for odd l, and an odd component of 2L halved
  toward zero; where the parity of K+L is that of (H+K) + (H+L), the exclusive or of the codes.
"""
import math
import os
import random
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

PSI0_HIT_LIMIT = 5000
PSI0_MIN_HITS = 10
QUARTET_LIMIT = 500
WEAKEST = 100
STRONGEST = 100
FLOOR = 0.0001
SLOTS = 10


# ---- The table ----------------------------------------------------------------------------------

class Table:
    def __init__(self):
        self.ops = []
        self.icent, self.lauep = 1, False
        self.box = (0, 0, 0)
        self.nslots = 0
        self.model_slot = 0
        self.rows = []  # (hkl, marked, [E per slot], [phase per slot, None: not this reflection])
        self.weak = []
        self.case = "model"

    def write(self, path):
        with open(path, "w") as f:
            f.write("GROUP %d %d\n" % (self.icent, 1 if self.lauep else 0))
            for op in self.ops:
                f.write("OP %s\n" % op)
            f.write("BOX %d %d %d\n" % self.box)
            f.write("SLOTS %d\n" % self.nslots)
            if self.model_slot:
                f.write("MODEL %d\n" % self.model_slot)
            f.write("CASE %s\n" % self.case)
            for h, marked, e, p in self.rows:
                pairs = " ".join("%.3f %s" % (ee, "x" if pp is None else "%d" % pp) for ee, pp in zip(e, p))
                f.write("ROW %d %d %d %d %s\n" % (h + (1 if marked else 0, pairs)))
            for h in self.weak:
                f.write("WEAK %d %d %d\n" % h)

    @staticmethod
    def read(path):
        t = Table()
        for line in open(path):
            w = line.split()
            if not w:
                continue
            if w[0] == "GROUP":
                t.icent, t.lauep = int(w[1]), w[2] == "1"
            elif w[0] == "OP":
                t.ops.append(w[1])
            elif w[0] == "BOX":
                t.box = tuple(int(x) for x in w[1:4])
            elif w[0] == "SLOTS":
                t.nslots = int(w[1])
            elif w[0] == "MODEL":
                t.model_slot = int(w[1])
            elif w[0] == "CASE":
                t.case = w[1]
            elif w[0] == "ROW":
                h = tuple(int(x) for x in w[1:4])
                v = w[5:]
                e = [float(v[2 * j]) for j in range(t.nslots)]
                p = [None if v[2 * j + 1] == "x" else int(v[2 * j + 1]) for j in range(t.nslots)]
                t.rows.append((h, w[4] == "1", e, p))
            elif w[0] == "WEAK":
                t.weak.append(tuple(int(x) for x in w[1:4]))
        return t

    def space_group(self):
        """cctbx's group of the stored operators and (with ICENT 2) the inversion; the tables are
        of primitive lattices."""
        from cctbx import sgtbx
        g = sgtbx.space_group()
        for op in self.ops:
            g.expand_smx(sgtbx.rt_mx(op))
        if self.icent == 2:
            g.expand_inv(sgtbx.tr_vec((0, 0, 0)))
        return g


# ---- Structures for the tables ------------------------------------------------------------------

def structure_of_case(folder, case):
    """The cctbx structure of a case (see the usage), its atoms at rest."""
    from cctbx import crystal, xray
    if case == "p1":
        rng = random.Random(20261217)
        sym = crystal.symmetry(unit_cell=(10.0, 10.5, 11.0, 90, 95, 90), space_group_symbol="P 1")
        xs = xray.structure(crystal_symmetry=sym)
        for n in range(25):
            xs.add_scatterer(xray.scatterer(label="C%d" % n, site=(rng.random(), rng.random(), rng.random()),
                                            u=0.0, scattering_type="const"))
        return xs
    from gelmor_phase_error import Model
    model = Model(folder)
    if case == "model":
        xs = model.structure(range(len(model.sites)))
    else:
        cell, symbol = {"p41": ((12.0, 12.0, 30.0, 90, 90, 90), "P 41"),
                        "p61": ((13.0, 13.0, 40.0, 90, 90, 120), "P 61")}[case]
        xs = xray.structure(crystal_symmetry=crystal.symmetry(unit_cell=cell, space_group_symbol=symbol))
        for s in model.sites:
            element = "H" if s.element.name == "D" else s.element.name
            xs.add_scatterer(xray.scatterer(label=s.label, site=(s.fract.x, s.fract.y, s.fract.z), u=0.0,
                                            occupancy=s.occ if s.occ else 1.0, scattering_type=element))
    for sc in xs.scatterers():
        sc.flags.set_use_u_aniso(False)
        sc.flags.set_use_u_iso(True)
        sc.u_iso = 0.0
    return xs


def normalised(xs, ms):
    """E and phases (degrees) of the reflections of a miller set for a structure at rest."""
    f = ms.structure_factors_from_scatterers(xs, algorithm="direct").f_calc()
    amplitude = np.abs(np.array(list(f.data())))
    phase = np.array(list(f.phases(deg=True).data()))
    if xs.scatterers()[0].scattering_type == "const":
        return amplitude / math.sqrt(xs.scatterers().size()), phase
    reg = xs.scattering_type_registry()
    dss = np.array(list(ms.d_star_sq().data()))
    sigma = np.zeros(len(dss))  # sum over the cell of occupancy times f^2
    for sc in xs.scatterers():
        g = reg.gaussian_not_optional(sc.scattering_type)
        sigma += sc.occupancy * sc.multiplicity() * np.array([g.at_d_star_sq(d) for d in dss]) ** 2
    eps = np.array(list(ms.epsilons().data()), dtype=float)
    return amplitude / np.sqrt(eps * sigma), phase


def make_table(folder, case, out):
    from cctbx import miller
    from cctbx.array_family import flex
    xs = structure_of_case(folder, case)
    group = xs.space_group()
    rng = random.Random(7)
    limit, d_min, rows = (5, 0.5, 300) if case == "p1" else (20, 1.1, 400)
    ms = miller.build_set(xs.crystal_symmetry(), anomalous_flag=False, d_min=d_min)
    ms = ms.select(flex.bool([max(abs(i) for i in h) <= limit for h in ms.indices()]))
    ms = ms.select(~ms.sys_absent_flags().data())
    e, phase = normalised(xs, ms)
    hkl = [tuple(h) for h in ms.indices()]
    order = np.argsort(-e, kind="stable")
    table_rows = [int(r) for r in order[:rows]]
    weakest = [int(r) for r in order[::-1][:WEAKEST]]
    strongest = set(table_rows[:STRONGEST])
    rng.shuffle(table_rows)
    # The box: every equivalent of every row lies inside it.
    box = [0, 0, 0]
    for r in table_rows:
        for s in miller.sym_equiv_indices(group, hkl[r]).indices():
            for c in range(3):
                box[c] = max(box[c], abs(s.h()[c]))
    # The heaviest site alone; for the point atoms one more at random.
    if case == "p1":
        one = xs.select(flex.size_t([0]))
        one.scatterers()[0].site = (rng.random(), rng.random(), rng.random())
    else:
        reg = xs.scattering_type_registry()
        heavy = max(range(xs.scatterers().size()),
                    key=lambda j: reg.gaussian_not_optional(xs.scatterers()[j].scattering_type).at_d_star_sq(0.0))
        one = xs.select(flex.size_t([heavy]))
    _, phase_one = normalised(one, ms)
    t = Table()
    t.icent = 2 if group.is_centric() else 1
    t.lauep = str(group.laue_group_type()) not in ("-1", "2/m", "mmm")
    t.ops = [group(0, 0, i).as_xyz() for i in range(group.n_smx())]
    if group.n_ltr() != 1:
        raise SystemExit("the tables are of primitive lattices")
    t.box = tuple(box)
    t.nslots = SLOTS
    t.model_slot = 1
    t.case = case
    for r in table_rows:
        p = [phase[r], phase[r] + rng.gauss(0, 40), phase[r] + rng.gauss(0, 70), phase_one[r]]
        p += [rng.uniform(0, 360) for _ in range(SLOTS - 4)]
        # a reflection that symmetry makes centric keeps one of its two phases in every slot
        restriction = group.phase_restriction(hkl[r])
        if restriction.is_centric():
            p = [restriction.nearest_valid_phase(x, True) for x in p]
        t.rows.append((hkl[r], r in strongest, [round(float(e[r]), 3)] * SLOTS, [int(round(x)) % 360 for x in p]))
    t.weak = [hkl[r] for r in weakest]
    t.write(out)
    print("TABLE %s %d %d %d %d %d %d" % ((case, len(t.rows), len(t.weak)) + t.box + (len(t.ops),)))


# ---- The figures --------------------------------------------------------------------------------

class Phases:
    """The table's reflections at every equivalent and opposite inside the box, with the phase of
    each slot there (None for a row of another reflection than slot 1's), by cctbx's relation of
    the equivalents; the model slot takes its phases from the structure factors instead. With
    `shift_kept`, the phases by the reading that keeps the sign of the shift at an opposite."""

    def __init__(self, table, group):
        from cctbx import miller
        self.table = table
        self.entry = {}
        for r, (h, _, _, p) in enumerate(table.rows):
            for s in miller.sym_equiv_indices(group, h).indices():
                for q in (s, s.mate()):
                    m = tuple(q.h())
                    if m in self.entry or any(abs(m[c]) > table.box[c] for c in range(3)):
                        continue
                    # the equivalent's phase is p + s with s = -ht_angle, its opposite's -(p + s)
                    right = [None if x is None else q.phase_eq(float(x), True) for x in p]
                    kept = [None if x is None else (-float(x) - q.ht_angle(True) if q.friedel_flag()
                                                    else q.phase_eq(float(x), True)) for x in p]
                    self.entry[m] = (r, right, kept)

    def lookup(self, m):
        """The entry numbers of an array of indices (n, 3): -1 where not in the table."""
        if not hasattr(self, "grid"):
            b = np.array(self.table.box)
            self.keys = list(self.entry.keys())
            self.grid = np.full(tuple(2 * b + 1), -1)
            for n, k in enumerate(self.keys):
                self.grid[tuple(np.array(k) + b)] = n
        b = np.array(self.table.box)
        inside = np.all(np.abs(m) <= b, axis=1)
        out = np.full(len(m), -1)
        at = m[inside] + b
        out[inside] = self.grid[at[:, 0], at[:, 1], at[:, 2]]
        return out

    def use_model(self, model_phase):
        j = self.table.model_slot - 1
        for m, (_, right, _) in self.entry.items():
            right[j] = model_phase[m]

    def find(self, m, shift_kept=False):
        """(row, phase per slot) of an index of the table, or None."""
        e = self.entry.get(tuple(m))
        if e is None:
            return None
        return e[0], (e[2] if shift_kept else e[1])


def rotation_parts(table):
    from cctbx import sgtbx
    out = []
    for op in table.ops:
        r = sgtbx.rt_mx(op).r().as_double()
        out.append([[r[3 * i + c] for c in range(3)] for i in range(3)])
    return out


def distinct_equivalents(ops, h):
    """The equivalents h R of the stored operators in their order, one of each pair +-h'."""
    out = []
    for r in ops:
        m = tuple(int(round(sum(h[i] * r[i][c] for i in range(3)))) for c in range(3))
        if any(m == o or m == tuple(-x for x in o) for o in out):
            continue
        out.append(m)
    return out


def psi0(table, phases, ops, shift_kept=False):
    n = table.nslots
    centric = table.icent != 1
    karr = [0] * len(table.weak)
    sums = [[[0.0] * 4 for _ in range(n)] for _ in table.weak]
    nrel = 0
    for h, marked, e, p in table.rows:
        if not marked:
            continue
        if nrel > PSI0_HIT_LIMIT:
            break
        eqs = distinct_equivalents(ops, h)
        if len(eqs) != len(ops):
            continue
        for i, w in enumerate(table.weak):
            hits = 0
            pair = [[0.0] * 4 for _ in range(n)]
            for sigma in (1, -1):
                for q in eqs:
                    k = tuple(sigma * x for x in q)
                    d = tuple(w[c] - k[c] for c in range(3))
                    fd = phases.find(d)
                    if fd is None:
                        continue
                    fk = phases.find(k, shift_kept)
                    hits += 1
                    for j in range(n):
                        if fk[1][j] is None or fd[1][j] is None:
                            continue
                        a = math.radians(fk[1][j] + fd[1][j])
                        ee = e[j] * table.rows[fd[0]][2][j]
                        ec = ee * math.cos(a)
                        es = 0.0 if centric else ee * math.sin(a)
                        s = pair[j]
                        s[0] += ec
                        s[1] += es
                        s[2] += abs(ec) if centric else math.hypot(ec, es)
                        s[3] += ec * ec + es * es
            if hits > 0:
                karr[i] += hits
                nrel += hits
                for j in range(n):
                    for c in range(3):
                        sums[i][j][c] += pair[j][c]
                    sums[i][j][3] += math.sqrt(pair[j][3])
    psi = []
    for j in range(n):
        top = moduli = roots = FLOOR
        for i in range(len(table.weak)):
            if karr[i] >= PSI0_MIN_HITS:
                top += math.hypot(sums[i][j][0], sums[i][j][1])
                moduli += sums[i][j][2]
                roots += sums[i][j][3]
        psi.append((top / moduli, top / roots))
    used = sum(1 for k in karr if k >= PSI0_MIN_HITS)
    return nrel, karr, psi, used


def parity(h):
    return (abs(h[0]) % 2) + 2 * (abs(h[1]) % 2) + 4 * (abs(h[2]) % 2)


def quartets(table, phases, ops, parity_sum=False):
    n = table.nslots
    weak = np.array(table.weak, dtype=int)
    codes = np.array([parity(w) for w in table.weak])
    sums = [[0.0, 0.0, 0.0] for _ in range(n)]
    negq = 0
    by_parity_sum = parity_sum and not table.lauep
    equivalents = [np.array(distinct_equivalents(ops, tuple(w)), dtype=int) for w in table.weak]
    full = [len(e) == len(ops) for e in equivalents]
    nw = len(weak)
    for i1 in range(nw - 2):
        if negq > QUARTET_LIMIT:
            break
        if not full[i1]:
            continue
        eq1 = equivalents[i1]
        for i2 in range(i1 + 1, nw - 1):
            if not full[i2]:
                continue
            g1, g2 = codes[i1], codes[i2]
            p_sum = 0 if g1 == g2 else min(g1 + g2, 14 - g1 - g2)
            kpl = weak[i2 + 1:]
            # 2L for every H+L (an equivalent of i2), K+L (a later weakest reflection) and H+K
            # (an equivalent of i1), in that order of the loops
            two_l = equivalents[i2][:, None, None, :] + kpl[None, :, None, :] - eq1[None, None, :, :]
            if by_parity_sum:
                take = np.broadcast_to((codes[i2 + 1:] == p_sum)[None, :, None], two_l.shape[:3])
            else:
                take = np.all(two_l % 2 == 0, axis=3)
            a, c, b = np.nonzero(take)
            hpl = equivalents[i2][a]
            ell = np.trunc(two_l[a, c, b] / 2.0).astype(int)
            kk = kpl[c] - ell
            found = [phases.lookup(m) for m in (hpl - ell, kk, ell, -hpl - kk)]
            for q in np.nonzero(np.all(np.array(found) >= 0, axis=0))[0]:
                members = [phases.find(phases.keys[f[q]]) for f in found]
                negq += 1
                for j in range(n):
                    if any(f[1][j] is None for f in members):
                        continue
                    e4, total = 1.0, 0.0
                    for f in members:
                        e4 *= table.rows[f[0]][2][j]
                        total += f[1][j]
                    phi4 = math.fmod(total, 360.0)
                    if phi4 <= 0.0:
                        phi4 += 360.0
                    sums[j][0] += e4 * math.cos(math.radians(phi4))
                    sums[j][1] += e4
                    sums[j][2] += e4 * abs(180.0 - phi4)
    figs = []
    for q in sums:
        if q[1] <= 0.0:
            figs.append((2.0, 1.0))  # no quartet weight: the worst values
        else:
            figs.append((max(q[0] / q[1] + 1.0, FLOOR), max(q[2] / (q[1] * 180.0), FLOOR)))
    return negq, figs


def model_phases(table, indices, folder, start):
    """The phases (degrees) at the given indices of the model of a table: the published model less
    the start when a start is given, else the table's own case."""
    from cctbx import miller
    from cctbx.array_family import flex
    if start:
        from gelmor_phase_error import Model
        model = Model(folder)
        everything = model.structure(range(len(model.sites)))
        part = model.structure([model.heavy[i] for i in model.start(start)])
        ms = miller.set(model.symmetry, flex.miller_index(indices), anomalous_flag=True)
        a = ms.structure_factors_from_scatterers(everything, algorithm="direct").f_calc().data()
        b = ms.structure_factors_from_scatterers(part, algorithm="direct").f_calc().data()
        f = [complex(x) - complex(y) for x, y in zip(a, b)]
    else:
        xs = structure_of_case(folder, table.case)
        ms = miller.set(xs.crystal_symmetry(), flex.miller_index(indices), anomalous_flag=True)
        f = [complex(x) for x in ms.structure_factors_from_scatterers(xs, algorithm="direct").f_calc().data()]
    return {tuple(m): math.degrees(math.atan2(z.imag, z.real)) for m, z in zip(indices, f)}


def figures(path, folder=None, start=None):
    table = Table.read(path)
    group = table.space_group()
    phases = Phases(table, group)
    if table.model_slot:
        phases.use_model(model_phases(table, list(phases.entry.keys()), folder, start))
    ops = rotation_parts(table)
    nrel, karr, psi, used = psi0(table, phases, ops)
    print("NREL %d" % nrel)
    print("USED %d" % used)
    for i, k in enumerate(karr):
        print("HITS %d %d" % (i + 1, k))
    for j, (a, b) in enumerate(psi):
        print("PSI %d %.6f %.6f" % (j + 1, a, b))
    negq, quart = quartets(table, phases, ops)
    print("NEGQ %d" % negq)
    for j, (a, b) in enumerate(quart):
        print("QUARTET %d %.6f %.6f" % (j + 1, a, b))
    # the readings differ only where an opposite's shift is other than 0 or 180 degrees
    kept_differs = any(abs(math.remainder(x - y, 360.0)) > 1e-6
                       for e in phases.entry.values() for j, (x, y) in enumerate(zip(e[1], e[2]))
                       if x is not None and j + 1 != table.model_slot)
    psi_other = psi0(table, phases, ops, shift_kept=True)[2] if kept_differs else psi
    for j, (a, b) in enumerate(psi_other):
        print("PSI_SHIFT_KEPT %d %.6f %.6f" % (j + 1, a, b))
    # the parity groups rule only classes whose equivalents keep the parity of every index
    negq_other, quart_other = (negq, quart) if table.lauep else quartets(table, phases, ops, parity_sum=True)
    print("NEGQ_PARITY_SUM %d" % negq_other)
    for j, (a, b) in enumerate(quart_other):
        print("QUARTET_PARITY_SUM %d %.6f %.6f" % (j + 1, a, b))


def main():
    mode = sys.argv[1]
    if mode == "table":
        make_table(sys.argv[2], sys.argv[3], sys.argv[4])
    elif mode == "figures":
        figures(*sys.argv[2:5])
    else:
        raise SystemExit("unknown mode " + mode)


if __name__ == "__main__":
    main()
