#!/usr/bin/python3
"""The phases of the phase expansion beside the phases of the missing part of the published model.

Usage: gelmor_phase_error.py start <structure folder> <start>
       gelmor_phase_error.py errors <structure folder> <start> <BINDUA> [<BINDIF>]
       gelmor_phase_error.py trials <structure folder> <start> <BINDUA> <trial phases>
       gelmor_phase_error.py plant <structure folder> <start> <BINDUA> <BINDIF> <input|reference|other>

<start> names the start model among the published non-H sites, in the order of the atom file that
structure_model_files.py writes (the published non-H sites in the order of the CIF):
  elements:GA,AL   every site of these elements
  labels:C11,C9    the sites of these labels, in this order (the order of the start's atom file)
  connected:25     a connected piece of 25 % of the sites of occupancy 0.5 or more: from the first
                   such site, breadth first over the bonds (1.9 A, images included)

start: prints "KEEP <index> ..." (the sites of the start, from 0) and "PSQ <sum of Z**2 of the
start over the sum of Z**2 of the cell contents, H counted>".

errors: the reference is the phase of F_missing = F(published model) - F(start), both by direct
summation with cctbx over the published sites (H included; U(eq) of the CIF), in the published
origin, which is the origin of the start and so of the phases of the program. The item files of
the program are read as they are written: records of 60 reals framed by 4-byte lengths, items of
7 (BINDUA: code, E1, E2, Z, P1, P2, W1) or 4 (BINDIF: code, E, phase, weight) reals, the end at a
code at or below -66900000. A code is 40000 h + 200 k + l (h, k and l in -99..100). Every phase set
is moved into cctbx's asymmetric unit with its reflection before it is compared.

The reflections compared are those of BINDIF (the table of the phase expansion); without BINDIF,
the strongest E1 of BINDUA of at least 0.9, at most 2052 (as the table takes them). On them:
  INPUT    the phases P1 of BINDUA with the weights W1
  GELMOR   the phases of BINDIF with their weights
  PEER     cctbx's tangent formula (dmtbx.triplet_generator over the same reflections, with their
           E1 as amplitudes, every relation kept), started from P1 with the starting set fixed:
           the reflections of W1 >= 0.16 with the largest E1 W1, a quarter of the reflections, at
           most 400; five passes, every phase outside the starting set refined. Its weights are
           the W1 of the starting set and the tangent formula's own reliability elsewhere,
           alpha over the sum of the E products of the relations, alpha the length of the phase
           sum.
A line per set of phases:
  <tag> <reflections> <weighted mean error, all> <weighted mean error, E >= 1.2>
        <unweighted mean error, all> <fraction of wrong signs, weighted> <fraction of wrong signs>
(errors in degrees; a sign is wrong when the phase is more than 90 degrees from the reference,
which for a centric reflection is the wrong one of its two phases). Before them:
  CENTRIC <1 when the space group has a centre of symmetry> and SET <reflections> <BINDUA items>
  <reflections matched> <starting set of the peer> <peer seconds>.
In a group without a centre whose start is centrosymmetric about a point c (its atoms and their
symmetry images pair through c within 0.2 A along each axis, as the program's own search asks),
the start cannot tell the hand of the missing part: the lines are followed by "CENTRE <c>" and
the same lines tagged INPUT2, GELMOR2 and PEER2 against the other hand, the missing part inverted
through c, whose phase is 720 h.c - phi(h).
Where the start does not fix the origin (its atoms go onto atoms of the start under a change of
origin that the space group permits), every such origin fits the start as well as the published
one: the reference is taken in the one nearest the phases of BINDIF (without BINDIF, the input
phases), phi(h) + 360 h.t, reported before the lines as "ORIGIN <t> <number of such origins>"
(the published origin, t = 0, is one of them), and so for each hand.

trials: the phase sets of the trial solutions of a symbolic addition, read from a text file of
lines "<slot> <h> <k> <l> <phase> <weight>", each set against the reference as BINDIF is (in the
origin nearest that set of those the start permits); a line per slot:
  TRIAL <slot> <reflections> <weighted mean error> <weighted mean error, E >= 1.2>
        <unweighted mean error> <fraction of wrong signs, weighted> <fraction of wrong signs>
        <open reflections> <unweighted mean error over them>
The E of a reflection is its E1 in BINDUA. The open reflections are those whose phase is not the
same in every set: the trials differ only there, the rest is common to all.

plant: writes a BINDIF of the reflections the errors would compare (the strongest E1 of BINDUA, as
above), in the order of BINDUA and at its indices, with weight 1 and the phases P1 of BINDUA
("input"), the reference phases ("reference") or those of the other hand ("other", a start with a
centre only); so that the comparison itself can be checked.
"""
import math
import os
import struct
import sys
import time

import gemmi
import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "calculation"))
from structure_model_files import formula, model_cif, space_group  # noqa: E402

BOND = 1.9
E_STRONG = 1.2
TABLE_E1 = 0.9
TABLE_ROWS = 2052
PEER_PASSES = 5


def read_items(path, width):
    """The items of an item file: a list of tuples of `width` reals."""
    data = open(path, "rb").read()
    items, at = [], 0
    while at < len(data):
        (n,) = struct.unpack_from("<i", data, at)
        values = struct.unpack_from("<%df" % (n // 4), data, at + 4)
        at += 8 + n
        for i in range(0, len(values) - width + 1, width):
            item = values[i:i + width]
            if item[0] <= -66900000.0:
                return items
            items.append(item)
    raise SystemExit("no end mark in " + path)


def unpack(code):
    n = int(round(code)) + 3979899
    return (n // 40000 - 99, (n % 40000) // 200 - 99, n % 200 - 99)


class Model:
    def __init__(self, folder):
        from cctbx import crystal, sgtbx, xray
        path, block = model_cif(folder)
        self.st = gemmi.read_small_structure(path)
        self.block = block
        self.ops = list(space_group(path, self.st).operations())
        cell = self.st.cell
        self.symmetry = crystal.symmetry(
            unit_cell=(cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma),
            space_group_info=sgtbx.space_group_info("Hall: " + space_group(path, self.st).hall))
        self.sites = list(self.st.sites)
        self.heavy = [j for j, s in enumerate(self.sites) if s.element.name not in ("H", "D")]
        self.xray = xray

    def structure(self, indices, inverted_through=None):
        """The cctbx structure of the published sites with these indices (each inverted through
        the point given, when one is given)."""
        xs = self.xray.structure(crystal_symmetry=self.symmetry)
        for j in indices:
            s = self.sites[j]
            element = "H" if s.element.name == "D" else s.element.name
            x = np.array([s.fract.x, s.fract.y, s.fract.z])
            if inverted_through is not None:
                x = 2.0 * np.asarray(inverted_through) - x
            xs.add_scatterer(self.xray.scatterer(
                label=s.label, site=tuple(x), u=max(s.u_iso, 0.001),
                occupancy=s.occ if s.occ else 1.0, scattering_type=element))
        return xs

    def start(self, spec):
        """The start's sites as indices into the non-H sites (the atom file's order)."""
        kind, _, arg = spec.partition(":")
        if kind == "elements":
            wanted = {e.strip().upper() for e in arg.split(",")}
            return [i for i, j in enumerate(self.heavy) if self.sites[j].element.name.upper() in wanted]
        if kind == "labels":
            wanted = [e.strip().upper() for e in arg.split(",")]
            index = {self.sites[j].label.upper(): i for i, j in enumerate(self.heavy)}
            if any(w not in index for w in wanted):
                raise SystemExit("not every label of %s is a non-H site" % spec)
            return [index[w] for w in wanted]
        if kind == "connected":
            return self.connected(float(arg) / 100.0)
        raise SystemExit("unknown start " + spec)

    def connected(self, fraction):
        ops = self.ops
        usable = [i for i, j in enumerate(self.heavy) if (self.sites[j].occ or 1.0) >= 0.5]
        want = max(1, int(round(fraction * len(usable))))
        xyz = {i: np.array([self.sites[self.heavy[i]].fract.x, self.sites[self.heavy[i]].fract.y,
                            self.sites[self.heavy[i]].fract.z]) for i in usable}
        orth = np.array(self.st.cell.orthogonalization_matrix.tolist())

        def bonded(a, b):
            for op in ops:
                y = np.array(op.apply_to_xyz(list(xyz[b])))
                d = y - xyz[a]
                d -= np.round(d)
                if np.linalg.norm(orth @ d) <= BOND:
                    return True
            return False

        piece, queue = [usable[0]], [usable[0]]
        while queue and len(piece) < want:
            a = queue.pop(0)
            for b in usable:
                if b not in piece and len(piece) < want and bonded(a, b):
                    piece.append(b)
                    queue.append(b)
        if len(piece) < want:
            raise SystemExit("the connected piece holds only %d of %d sites" % (len(piece), want))
        return sorted(piece)

    def centre(self, start):
        """A centre of symmetry of the start's atoms and their images (fractions), or None."""
        from cctbx import sgtbx  # noqa: F401
        group = self.symmetry.space_group()
        cell = np.array([self.st.cell.a, self.st.cell.b, self.st.cell.c])
        points = []
        for i in start:
            s = self.sites[self.heavy[i]]
            z = s.element.atomic_number
            for op in group.all_ops():
                y = np.array(op * (s.fract.x, s.fract.y, s.fract.z)) % 1.0
                points.append((y, z))

        def near(a, b):
            return np.all(np.abs(((a - b + 0.5) % 1.0 - 0.5) * cell) <= 0.2)

        p0, z0 = points[0]
        for q, zq in points:
            if abs(zq - z0) > 2:
                continue
            for t in np.ndindex(2, 2, 2):
                c = (p0 + q + np.array(t)) / 2.0
                if all(any(abs(zr - zp) <= 2 and near(2.0 * c - p, r) for r, zr in points) for p, zp in points):
                    return c % 1.0
        return None

    def start_shifts(self, start):
        """The changes of origin (fractions, in twelfths) that the space group permits and that
        take the start's atoms onto atoms of the start: each gives a solution as good as the
        published one as far as the start can tell."""
        group = self.symmetry.space_group()
        cell = np.array([self.st.cell.a, self.st.cell.b, self.st.cell.c])
        ops = [(np.array(op.r().as_double()).reshape(3, 3), np.array(op.t().as_double())) for op in group.all_ops()]
        atoms = [(np.array([self.sites[self.heavy[i]].fract.x, self.sites[self.heavy[i]].fract.y,
                            self.sites[self.heavy[i]].fract.z]), self.sites[self.heavy[i]].element.name)
                 for i in start]
        images = [(r @ x + t, e) for x, e in atoms for r, t in ops]

        def lattice(v):
            return any(np.all(np.abs(((v - t + 0.5) % 1.0) - 0.5) < 1e-6) for r, t in ops if np.allclose(r, np.eye(3)))

        shifts = []
        for k in np.ndindex(12, 12, 12):
            t = np.array(k) / 12.0
            if not all(lattice(t - r @ t) for r, _ in ops):
                continue
            if all(any(e == f and np.all(np.abs(((x + t - y + 0.5) % 1.0 - 0.5) * cell) <= 0.2) for y, f in images)
                   for x, e in atoms):
                shifts.append(t)
        return shifts

    def psq(self, start):
        z = float(gemmi.cif.as_string(self.block.find_value("_cell_formula_units_Z")))
        total = z * sum(n * gemmi.Element(e).atomic_number ** 2 for e, n in formula(self.block, z))
        part = self.structure([self.heavy[i] for i in start])
        cell = sum(sc.occupancy * sc.multiplicity() * gemmi.Element(sc.scattering_type).atomic_number ** 2
                   for sc in part.scatterers())
        return cell / total


def phases_in_asu(model, hkl, phases_deg, extra=()):
    """The phases (and the other columns) moved with their reflections into cctbx's asymmetric unit."""
    from cctbx import miller
    from cctbx.array_family import flex
    ms = miller.set(model.symmetry, flex.miller_index(hkl), anomalous_flag=False)
    f = flex.polar(flex.double(len(hkl), 1.0), flex.double(list(phases_deg)), True)
    mapped = miller.array(ms, f).map_to_asu()
    columns = [mapped.indices(), np.array(list(mapped.phases(deg=True).data()))]
    for e in extra:
        columns.append(np.array(list(miller.array(ms, flex.double(list(e))).map_to_asu().data())))
    return columns


def figures(diff, weight, e):
    """Weighted mean error (all, E >= 1.2), unweighted mean, wrong signs weighted and not."""
    w = np.asarray(weight, dtype=float)
    strong = e >= E_STRONG

    def mean(x, ww):
        return float((x * ww).sum() / ww.sum()) if ww.sum() > 0 else float("nan")
    wrong = (diff > 90.0).astype(float)
    return (mean(diff, w), mean(diff[strong], w[strong]), float(diff.mean()), mean(wrong, w), float(wrong.mean()))


def angle(a, b):
    d = np.abs((np.asarray(a) - np.asarray(b)) % 360.0)
    return np.minimum(d, 360.0 - d)


def write_items(path, items, width):
    """An item file as the program writes one: 60 reals a record, the end mark after the last item."""
    per = 60 // width
    values = [v for it in items for v in it]
    records, at = [], 0
    while True:
        chunk = values[at:at + per * width]
        at += per * width
        if len(chunk) < per * width:
            chunk = chunk + [-67000000.0]
            records.append(chunk + [0.0] * (60 - len(chunk)))
            break
        records.append(chunk)
    with open(path, "wb") as f:
        for r in records:
            f.write(struct.pack("<i60fi", 240, *r, 240))


def reference_phases(model, start, hkl):
    """The phases of F_missing at the given indices as they stand."""
    from cctbx import miller
    from cctbx.array_family import flex
    ms = miller.set(model.symmetry, flex.miller_index(hkl), anomalous_flag=False)
    everything = model.structure(range(len(model.sites)))
    part = model.structure([model.heavy[i] for i in start])
    f_all = ms.structure_factors_from_scatterers(everything, algorithm="direct").f_calc()
    f_part = ms.structure_factors_from_scatterers(part, algorithm="direct").f_calc()
    return np.array(list(f_all.customized_copy(data=f_all.data() - f_part.data()).phases(deg=True).data())) % 360.0


def plant(folder, spec, bindua, bindif, kind):
    model = Model(folder)
    start = model.start(spec)
    dua = read_items(bindua, 7)
    strong = {int(round(it[0])) for it in sorted((it for it in dua if it[1] >= TABLE_E1), key=lambda it: -it[1])[:TABLE_ROWS]}
    rows = [it for it in dua if int(round(it[0])) in strong]
    if kind == "input":
        phases = [it[4] for it in rows]
    elif kind == "reference":
        phases = reference_phases(model, start, [unpack(it[0]) for it in rows])
    elif kind == "other":
        # by its own summation: the sites of the missing part inverted through the centre
        c = model.centre(start)
        if c is None:
            raise SystemExit("the start has no centre: no other hand")
        from cctbx import miller
        from cctbx.array_family import flex
        ms = miller.set(model.symmetry, flex.miller_index([unpack(it[0]) for it in rows]), anomalous_flag=False)
        kept = {model.heavy[i] for i in start}
        missing = model.structure([j for j in range(len(model.sites)) if j not in kept], inverted_through=c)
        f = ms.structure_factors_from_scatterers(missing, algorithm="direct").f_calc()
        phases = np.array(list(f.phases(deg=True).data())) % 360.0
    else:
        raise SystemExit("unknown plant " + kind)
    write_items(bindif, [(it[0], it[1], float(p), 1.0) for it, p in zip(rows, phases)], 4)
    print("PLANTED %s %d" % (kind, len(rows)))


def errors(folder, spec, bindua, bindif):
    from cctbx import dmtbx, miller
    from cctbx.array_family import flex
    model = Model(folder)
    start = model.start(spec)
    dua = read_items(bindua, 7)
    by_code = {int(round(it[0])): it for it in dua}
    if bindif:
        dif = read_items(bindif, 4)
        chosen = [int(round(it[0])) for it in dif]
        out_phase = {int(round(it[0])): (it[2], it[3]) for it in dif}
    else:
        strong = sorted((it for it in dua if it[1] >= TABLE_E1), key=lambda it: -it[1])[:TABLE_ROWS]
        chosen = [int(round(it[0])) for it in strong]
        out_phase = {}
    chosen = [c for c in chosen if c in by_code]
    hkl = [unpack(c) for c in chosen]
    e1 = [abs(by_code[c][1]) for c in chosen]
    p1 = [by_code[c][4] for c in chosen]
    w1 = [by_code[c][6] for c in chosen]
    idx, p1_asu, e_asu, w1_asu = phases_in_asu(model, hkl, p1, (e1, w1))
    ms = miller.set(model.symmetry, idx, anomalous_flag=False)
    if not ms.is_unique_set_under_symmetry():
        raise SystemExit("two items of one reflection")
    ref = reference_phases(model, start, list(idx))
    centric = 1 if model.symmetry.space_group().is_centric() else 0
    print("CENTRIC %d" % centric)

    # the peer: tangent formula over the same reflections, the starting set fixed
    t0 = time.time()
    product = e_asu * w1_asu
    candidates = np.where(w1_asu >= 0.16)[0]
    n_fixed = min(400, len(e_asu) // 4, len(candidates))
    fixed_rows = candidates[np.argsort(-product[candidates], kind="stable")[:n_fixed]]
    fixed = flex.bool(len(e_asu), False)
    for r in fixed_rows:
        fixed[int(r)] = True
    amplitudes = flex.double(list(e_asu))
    tg = dmtbx.triplet_generator(ms, amplitudes=amplitudes, max_relations_per_reflection=0,
                                 sigma_2_only=False, discard_weights=False)
    phases = flex.double(list(np.radians(p1_asu)))
    for n in range(PEER_PASSES):
        phases = tg.apply_tangent_formula(amplitudes=amplitudes, phases_rad=phases, selection_fixed=fixed,
                                          use_fixed_only=False, reuse_results=n > 0)
    peer = np.degrees(np.array(list(phases))) % 360.0
    alpha = np.zeros(len(e_asu))
    sums = np.array(list(tg.sums_of_amplitude_products(amplitudes)))
    for r in range(len(e_asu)):
        c = s = 0.0
        for rel in tg.relations_for(r):
            # phase(h) ~ phase(k) + phase(h-k), each taken as stored or as its Friedel mate
            pk = phases[rel.ik()] * (-1 if rel.friedel_flag_k() else 1)
            phk = phases[rel.ihmk()] * (-1 if rel.friedel_flag_hmk() else 1)
            a = e_asu[rel.ik()] * e_asu[rel.ihmk()] * rel.weight()
            c += a * math.cos(pk + phk + rel.ht_sum())
            s += a * math.sin(pk + phk + rel.ht_sum())
        alpha[r] = math.hypot(c, s)
    peer_w = np.where(np.asarray(list(fixed)), w1_asu, np.minimum(1.0, alpha / np.maximum(sums, 1e-9)))
    seconds = time.time() - t0
    print("SET %d %d %d %d %.3f" % (len(chosen), len(dua), len(idx), n_fixed, seconds))

    def line(tag, ph, w):
        f = figures(angle(ph, ref), w, e_asu)
        print("%s %d %.1f %.1f %.1f %.3f %.3f" % ((tag, len(ph)) + f))

    sets = [("INPUT", p1_asu, w1_asu)]
    if out_phase:
        pl = [out_phase[c][0] for c in chosen]
        wl = [out_phase[c][1] for c in chosen]
        _, pl_asu, wl_asu = phases_in_asu(model, hkl, pl, (wl,))
        sets.append(("GELMOR", pl_asu, wl_asu))
    sets.append(("PEER", peer, peer_w))
    # the origin: of the changes of origin the start cannot tell from the published one, that
    # nearest the expanded phases (the input phases without them)
    h = np.array([list(x) for x in idx], dtype=float)
    published = ref
    judged = sets[1] if out_phase else sets[0]
    shifts = model.start_shifts(start)

    def error_with(t, base):
        return figures(angle(judged[1], (base + 360.0 * (h @ t)) % 360.0), judged[2], e_asu)[0]

    t = min(shifts, key=lambda t: error_with(t, published))
    print("ORIGIN %.4f %.4f %.4f %d" % (tuple(t) + (len(shifts),)))
    ref = (published + 360.0 * (h @ t)) % 360.0
    for tag, ph, w in sets:
        line(tag, ph, w)
    c = None if centric else model.centre(start)
    if c is not None:
        print("CENTRE %.4f %.4f %.4f" % tuple(c))
        other = (720.0 * (h @ c) - published) % 360.0
        t = min(shifts, key=lambda t: error_with(t, other))
        ref = (other + 360.0 * (h @ t)) % 360.0
        for tag, ph, w in sets:
            line(tag + "2", ph, w)


def trials(folder, spec, bindua, path):
    model = Model(folder)
    start = model.start(spec)
    e1 = {unpack(it[0]): abs(it[1]) for it in read_items(bindua, 7)}
    slots = {}
    for line in open(path):
        w = line.split()
        if len(w) != 6:
            continue
        slot, h, k, l = (int(x) for x in w[:4])
        slots.setdefault(slot, []).append(((h, k, l), float(w[4]), float(w[5])))
    shifts = model.start_shifts(start)
    seen = {}
    for rows in slots.values():
        for r in rows:
            seen.setdefault(r[0], set()).add(round(r[1]) % 360)
    for slot in sorted(slots):
        rows = slots[slot]
        is_open = np.array([len(seen[r[0]]) > 1 for r in rows])
        hkl = [r[0] for r in rows]
        idx, ph, w, e = phases_in_asu(model, hkl, [r[1] for r in rows],
                                      ([r[2] for r in rows], [e1.get(r[0], 0.0) for r in rows]))
        published = reference_phases(model, start, list(idx))
        h = np.array([list(x) for x in idx], dtype=float)

        def error_with(t):
            return figures(angle(ph, (published + 360.0 * (h @ t)) % 360.0), w, e)

        t = min(shifts, key=lambda t: error_with(t)[0])
        diff = angle(ph, (published + 360.0 * (h @ t)) % 360.0)
        # the rows moved into the asymmetric unit keep their order
        open_error = float(diff[is_open].mean()) if is_open.any() else 0.0
        print("TRIAL %d %d %.1f %.1f %.1f %.3f %.3f %d %.1f" % ((slot, len(rows)) + error_with(t) +
                                                           (int(is_open.sum()), open_error)))


def main():
    mode = sys.argv[1]
    if mode == "start":
        model = Model(sys.argv[2])
        start = model.start(sys.argv[3])
        print("KEEP " + " ".join(str(i) for i in start))
        print("PSQ %.3f" % model.psq(start))
    elif mode == "trials":
        trials(*sys.argv[2:6])
    elif mode == "plant":
        plant(*sys.argv[2:7])
    elif mode == "errors":
        errors(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5] if len(sys.argv) > 5 else None)
    else:
        raise SystemExit("unknown mode " + mode)


if __name__ == "__main__":
    main()
