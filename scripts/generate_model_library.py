#!/usr/bin/python3
"""Writes the model library share/tormex/orbase: rigid search fragments for the vector search.

Every model is built from standard bond lengths and angles of the published literature, named in
the REMARK records of its entry:
  Allen, F. H., Kennard, O., Watson, D. G., Brammer, L., Orpen, A. G. & Taylor, R. (1987).
      J. Chem. Soc. Perkin Trans. 2, S1-S19 (bond lengths in organic compounds).
  Orpen, A. G., Brammer, L., Allen, F. H., Kennard, O., Watson, D. G. & Taylor, R. (1989).
      J. Chem. Soc. Dalton Trans., S1-S83 (bond lengths in metal complexes).
Rings that the values alone fix (regular polygons, the chair, the polyhedra) are built directly;
the others (pyridine, the steroid nucleus) are fitted to their bond lengths and angles by least
squares. Coordinates are Cartesian, in Angstrom, about the centroid of each model; the file is
in the library format that the model selection reads (ATMOD header with code, number and CART,
REMARK records, ATOM records, END; FINISH after the last entry).

Run with the system interpreter (numpy and scipy from Debian):
    /usr/bin/python3 scripts/generate_model_library.py
"""
import itertools
import math
import os
import sys

import numpy as np
from scipy.optimize import least_squares

ALLEN = "Allen et al. (1987) J. Chem. Soc. Perkin Trans. 2, S1-S19"
ORPEN = "Orpen et al. (1989) J. Chem. Soc. Dalton Trans., S1-S83"


def polygon(n, side, z=0.0, phase=0.0):
    radius = side / (2.0 * math.sin(math.pi / n))
    return [np.array([radius * math.cos(phase + 2 * math.pi * k / n),
                      radius * math.sin(phase + 2 * math.pi * k / n), z]) for k in range(n)]


def benzene():
    return [("C%d" % (k + 1), p) for k, p in enumerate(polygon(6, 1.390))]


def naphthalene():
    d = 1.400
    out = []
    # two regular hexagons sharing the bond C9-C10 that lies on the y axis
    for sign, names in ((1, ("C9", "C1", "C2", "C3", "C4", "C10")), (-1, ("C10", "C5", "C6", "C7", "C8", "C9"))):
        centre = np.array([sign * d * math.sqrt(3.0) / 2.0, 0.0, 0.0])
        angles = (150, 90, 30, -30, -90, -150) if sign > 0 else (-30, -90, -150, 150, 90, 30)
        for name, a in zip(names, angles):
            p = centre + d * np.array([math.cos(math.radians(a)), math.sin(math.radians(a)), 0.0])
            if all(name != n for n, _ in out):
                out.append((name, p))
    order = ["C%d" % k for k in range(1, 11)]
    return sorted(out, key=lambda t: order.index(t[0]))


def biphenyl():
    d, bridge = 1.390, 1.490
    out = []
    for k, p in enumerate(polygon(6, d, phase=0.0)):
        out.append(("C%d" % (k + 1), p))  # C1 at (d, 0, 0)
    shift = np.array([2 * d + bridge, 0.0, 0.0])
    for k, p in enumerate(polygon(6, d, phase=math.pi)):
        out.append(("C%d" % (k + 7), p + shift))  # C7 at (d + bridge, 0, 0)
    return out


def chair(d=1.530, angle=111.0):
    r = math.sqrt(2.0 * d * d * (1.0 - math.cos(math.radians(angle))) / 3.0)
    h = math.sqrt((d * d - r * r) / 4.0)
    return [("C%d" % (k + 1), np.array([r * math.cos(math.radians(60 * k)), r * math.sin(math.radians(60 * k)),
                                         h if k % 2 == 0 else -h])) for k in range(6)]


def cyclopentadienyl():
    return [("C%d" % (k + 1), p) for k, p in enumerate(polygon(5, 1.420))]


def ferrocene():
    out = [("FE1", np.zeros(3))]
    for k, p in enumerate(polygon(5, 1.420, z=1.650)):
        out.append(("C%d" % (k + 1), p))
    for k, p in enumerate(polygon(5, 1.420, z=-1.650)):
        out.append(("C%d" % (k + 6), p))
    return out


def tetrahedron(centre, ligand, d):
    out = [(centre + "1", np.zeros(3))]
    for k, v in enumerate(((1, 1, 1), (1, -1, -1), (-1, 1, -1), (-1, -1, 1))):
        out.append(("%s%d" % (ligand, k + 1), d / math.sqrt(3.0) * np.array(v, dtype=float)))
    return out


def octahedron(centre, ligand, d):
    out = [(centre + "1", np.zeros(3))]
    for k, v in enumerate(((1, 0, 0), (-1, 0, 0), (0, 1, 0), (0, -1, 0), (0, 0, 1), (0, 0, -1))):
        out.append(("%s%d" % (ligand, k + 1), d * np.array(v, dtype=float)))
    return out


def carboxylate():
    cc, co, oco = 1.520, 1.250, 125.0
    half = math.radians(oco / 2.0)
    return [("C1", np.array([-cc, 0.0, 0.0])), ("C2", np.zeros(3)),
            ("O1", co * np.array([math.cos(half), math.sin(half), 0.0])),
            ("O2", co * np.array([math.cos(half), -math.sin(half), 0.0]))]


def fit(names, start, bonds, angles, planar=()):
    """Least-squares fit of the coordinates to target bond lengths and angles.

    bonds: (i, j, length); angles: (i, j, k, degrees, weight) with j the apex; planar: groups of
    atom indices held in one plane."""
    n = len(names)

    def residuals(flat):
        x = flat.reshape(n, 3)
        res = []
        for i, j, d in bonds:
            res.append(10.0 * (np.linalg.norm(x[i] - x[j]) - d))
        for i, j, k, a, w in angles:
            u, v = x[i] - x[j], x[k] - x[j]
            c = np.dot(u, v) / (np.linalg.norm(u) * np.linalg.norm(v))
            res.append(w * (math.degrees(math.acos(max(-1.0, min(1.0, c)))) - a) / 10.0)
        for group in planar:
            pts = x[list(group)]
            centred = pts - pts.mean(axis=0)
            res.extend(10.0 * np.linalg.svd(centred, compute_uv=False)[2:3])
        return np.array(res)

    result = least_squares(residuals, np.array(start, dtype=float).ravel(), xtol=1e-14, ftol=1e-14, gtol=1e-14)
    return [(names[i], p) for i, p in enumerate(result.x.reshape(n, 3))]


def pyridine():
    names = ["N1", "C2", "C3", "C4", "C5", "C6"]
    start = [p for p in polygon(6, 1.38)]
    cn, cc = 1.340, 1.390
    bonds = [(0, 1, cn), (1, 2, cc), (2, 3, cc), (3, 4, cc), (4, 5, cc), (5, 0, cn)]
    target = [117.0, 124.0, 118.5, 118.0, 118.5, 124.0]  # at N1, C2, C3, C4, C5, C6
    angles = [((i - 1) % 6, i, (i + 1) % 6, target[i], 1.0) for i in range(6)]
    return fit(names, start, bonds, angles, planar=[range(6)])


# The steroid nucleus (gonane, 17 carbon atoms, numbered as usual).
STEROID_RINGS = [
    (1, 2, 3, 4, 5, 10),     # A
    (5, 6, 7, 8, 9, 10),     # B
    (8, 9, 11, 12, 13, 14),  # C
    (13, 14, 15, 16, 17),    # D
]


def steroid_bonds():
    bonds = set()
    for ring in STEROID_RINGS:
        for a, b in zip(ring, ring[1:] + ring[:1]):
            bonds.add((min(a, b), max(a, b)))
    return sorted(bonds)


def diamond_neighbours(p):
    steps = ((1, 1, 1), (1, -1, -1), (-1, 1, -1), (-1, -1, 1))
    sign = 1 if all(c % 2 == 0 for c in p) else -1
    return [tuple(p[i] + sign * s[i] for i in range(3)) for s in steps]


def perhydrophenanthrene_on_diamond():
    """All embeddings of rings A, B and C in the diamond lattice (every ring a chair); the
    most extended one is the trans-anti-trans skeleton of the natural steroids."""
    atoms = [1, 2, 3, 4, 5, 10, 6, 7, 8, 9, 11, 12, 13, 14]
    bonds = [b for b in steroid_bonds() if b[0] != 15 and b[1] not in (15, 16, 17) and b[0] not in (16, 17)]
    adj = {a: set() for a in atoms}
    for a, b in bonds:
        if a in adj and b in adj:
            adj[a].add(b)
            adj[b].add(a)
    best = None

    def extend(placed, k):
        nonlocal best
        if k == len(atoms):
            pts = np.array(list(placed.values()), dtype=float)
            rg = float(((pts - pts.mean(axis=0)) ** 2).sum())
            if best is None or rg > best[0] + 1e-9:
                best = (rg, dict(placed))
            return
        atom = atoms[k]
        anchors = [placed[b] for b in adj[atom] if b in placed]
        candidates = set(diamond_neighbours(anchors[0]))
        for a in anchors[1:]:
            candidates &= set(diamond_neighbours(a))
        used = set(placed.values())
        for c in sorted(candidates):
            if c in used:
                continue
            # atoms that are not bonded must not be lattice neighbours
            if any(c in diamond_neighbours(placed[b]) for b in placed if b not in adj[atom]):
                continue
            placed[atom] = c
            extend(placed, k + 1)
            del placed[atom]

    first = (0, 0, 0)
    extend({1: first, 2: diamond_neighbours(first)[0]}, 2)
    return best[1]


def steroid():
    d = 1.530
    scale = d / math.sqrt(3.0)
    lattice = perhydrophenanthrene_on_diamond()
    pos = {a: scale * np.array(p, dtype=float) for a, p in lattice.items()}
    # ring D: start C15 and C17 on the free lattice directions of C14 and C13 (trans fusion),
    # C16 between them; the fit closes the five-membered ring
    def free_direction(atom, bonded):
        p = lattice[atom]
        used = {lattice[b] for b in bonded}
        free = [q for q in diamond_neighbours(p) if q not in used]
        return free

    c13 = free_direction(13, (12, 14))
    c14 = free_direction(14, (8, 13))
    # of the two free directions of each atom, take the pair that lie closest together
    pair = min(itertools.product(c13, c14), key=lambda t: np.linalg.norm(np.subtract(t[0], t[1])))
    pos[17] = scale * np.array(pair[0], dtype=float)
    pos[15] = scale * np.array(pair[1], dtype=float)
    pos[16] = 0.5 * (pos[15] + pos[17]) + 0.5 * (pos[15] + pos[17] - pos[13] - pos[14])
    names = ["C%d" % k for k in range(1, 18)]
    start = [pos[k] for k in range(1, 18)]
    bonds = [(a - 1, b - 1, d) for a, b in steroid_bonds()]
    angles = []
    ring_of = {}
    for r, ring in enumerate(STEROID_RINGS):
        for a, b, c in zip(ring[-1:] + ring[:-1], ring, ring[1:] + ring[:1]):
            angles.append((a - 1, b - 1, c - 1, 111.0 if len(ring) == 6 else 104.0, 1.0))
            ring_of.setdefault(b, set()).add(r)
    # angles at the ring junctions between atoms of different rings
    adj = {k: set() for k in range(1, 18)}
    for a, b in steroid_bonds():
        adj[a].add(b)
        adj[b].add(a)
    in_ring_angle = {(min(a, c), b, max(a, c)) for a, b, c, _, _ in
                     [(x + 1, y + 1, z + 1, 0, 0) for x, y, z, _, _ in angles]}
    for b in range(1, 18):
        for a, c in itertools.combinations(sorted(adj[b]), 2):
            if (a, b, c) in in_ring_angle:
                continue
            target = 117.0 if b in (13, 14) else 111.0
            angles.append((a - 1, b - 1, c - 1, target, 0.3))
    return fit(names, start, bonds, angles)


MODELS = [
    ("BENZEN", 1.0, "benzene", benzene,
     ["regular hexagon, C-C 1.390 A (aromatic C-C;", ALLEN + ")"]),
    ("NAPHTH", 2.0, "naphthalene", naphthalene,
     ["two fused regular hexagons, C-C 1.400 A (mean naphthalene C-C;", ALLEN + ")"]),
    ("BIPHEN", 3.0, "biphenyl, planar as in the crystal", biphenyl,
     ["regular rings C-C 1.390 A, ring-ring bond C1-C7 1.490 A", "(" + ALLEN + ")"]),
    ("CYHEXC", 4.0, "cyclohexane, chair (D3d)", chair,
     ["C-C 1.530 A (Csp3-Csp3), C-C-C 111.0 deg", "(" + ALLEN + ")"]),
    ("CPENTD", 5.0, "cyclopentadienyl ring (eta-5 ligand)", cyclopentadienyl,
     ["regular pentagon, C-C 1.420 A", "(" + ORPEN + ")"]),
    ("STEROI", 6.0, "steroid nucleus (5alpha-gonane, C1-C17)", steroid,
     ["trans-anti-trans-anti ring fusions of the natural steroids;",
      "C-C 1.530 A (Csp3-Csp3), ring angles 111.0 deg (rings A-C),",
      "104.0 deg (ring D), junction angles 111/117 deg, least squares",
      "(" + ALLEN + ")"]),
    ("PYRIDI", 7.0, "pyridine, planar", pyridine,
     ["C-N 1.340 A, C-C 1.390 A; ring angles N 117, C2/C6 124,",
      "C3/C5 118.5, C4 118 deg; least squares", "(" + ALLEN + ")"]),
    ("CARBOX", 8.0, "carboxylate group with its alpha carbon, planar", carboxylate,
     ["C-O 1.250 A, O-C-O 125.0 deg, C-C 1.520 A", "(" + ALLEN + ")"]),
    ("PO4", 9.0, "phosphate, regular tetrahedron", lambda: tetrahedron("P", "O", 1.540),
     ["P-O 1.540 A", "(" + ALLEN + ")"]),
    ("SO4", 10.0, "sulfate, regular tetrahedron", lambda: tetrahedron("S", "O", 1.470),
     ["S-O 1.470 A", "(" + ALLEN + ")"]),
    ("MX6", 11.0, "octahedral MX6 group (M = Fe, X = O)", lambda: octahedron("FE", "O", 2.000),
     ["Fe-O 2.000 A, regular octahedron", "(" + ORPEN + ")"]),
    ("FERROC", 12.0, "ferrocene, eclipsed (D5h)", ferrocene,
     ["C-C 1.420 A, Fe to ring plane 1.650 A (Fe-C 2.05 A)", "(" + ORPEN + ")"]),
]


def entry_lines(code, number, title, build, sources):
    atoms = build()
    centre = np.mean([p for _, p in atoms], axis=0)
    lines = ["ATMOD %-6s%8.3f CART" % (code, number), "REMARK " + title]
    lines += ["REMARK " + s for s in sources]
    for name, p in atoms:
        q = [0.0 if abs(v) < 5e-6 else float(v) for v in p - centre]  # no "-0.00000"
        lines.append("ATOM  %-6s  %9.5f%9.5f%9.5f" % (name, q[0], q[1], q[2]))
    lines.append("END")
    return lines


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    path = os.path.join(root, "share", "tormex", "orbase")
    lines = ["REMARK TORMEX model library: rigid fragments for the vector search.",
             "REMARK Cartesian coordinates (Angstrom) about each model's centroid,",
             "REMARK made by scripts/generate_model_library.py; do not edit.",
             ""]
    for model in MODELS:
        lines += entry_lines(*model)
        lines.append("")
    lines.append("FINISH")
    for line in lines:
        if len(line) > 72:
            sys.exit("line longer than 72 columns: " + line)
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("wrote", path, "with", len(MODELS), "models")


if __name__ == "__main__":
    main()
