#!/usr/bin/python3
"""The minimum functions of the orientation search, computed a second way for the true
orientation of a search model and for the points of the search's final list: cctbx's sharpened
Patterson map of the measured data, read at the rotated model vectors.

Usage: orientation_figures.py <structure folder> <run folder> <report>

<run folder> holds what the job left: crysin, atmod (the search model), lis1 (the Wilson scale and
overall temperature factor, the peak profile of the sharpened Patterson and the " Final list of
Eulerian angles") and lis2 (the stored map's grid and largest value, the M values and longest
vector of the last scan cycle). <report> is what tests/orientation/fragment_models.py reported for
the model (its R_TRUE, FRAC2C and the Laue rotations of its OPERATOR lines). Only primitive cells.

The map: the run's sharpened Patterson, (0.2 + s)^2 exp(BOV s^2) ((SCALE F)^2 - SF2
exp(-2 BOV s^2)), synthesised by cctbx on the run's grid and put on the scale of the run's map by
its largest value (" Largest scaled Patterson value is:", 99 (0.2 v + 25) of the largest value v);
the value at a vector is 0.2 v + 25 (clipped to 0 .. 30254/99), v interpolated trilinearly. On the
mirror faces of the Patterson and the grid planes next to them the values are reduced as the
search's store reduces them (x 0.5 on the face, x 0.75 on the next plane; in mmm the faces x, y
and z = 0 in turn; in 2/m with b unique first the twofold line along b, x 0.5 on it, 0.75 and 0.85
next to it, then the face y = 0; other classes are not reduced here); both the reduced and the
plain map are scored.

The vectors: the differences of the model's atom pairs at least 0.7 A long (1.7 A above 40 atoms),
merged with an earlier one of the same length (within 0.1 A) when their tips, or the tip of one
and the negative of the other, lie within 0.1 A (atomic-number products added); each weighted by
its own product plus the products of the others whose tips (or negatives) lie within the radius of
the peak profile, times the profile at that distance; those above 3.6 between 1.7 A (0.7 A below 7
atoms) and the last cycle's longest vector, taken by decreasing weight times the square root of
the length with no two within 0.4 A (or opposite within 0.4 A).

The minimum function of a rotation R for M: the M lowest values per weight of the vectors F R v
(F the Cartesian-to-fractional matrix), 1800 times the sum of their values over the sum of their
weights, truncated. R(A, B, C) = Rx(-A) Ry(-B) Rx(-C) for the angles of the final list.

Prints
  VECTORS <n> <longest A>
  POINT <k> <A> <B> <C> <ISIG of the list> <error deg> <MF for each M, reduced map> | <plain map>
for every point of the final list (k from 1) and the truth (k 0, error 0), the error being the
angle to the nearest of the cut fragment's true orientation's Laue-equivalent rotations (other
copies of the fragment in the structure are not counted) (and of those of the
rotation that lays the model onto its inverse, when there is one: a flat fragment's twofold about
its normal).
"""
import math
import os
import re
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "translation"))
import translation_figures as tf  # noqa: E402
import verification_figures as vf  # noqa: E402

ZATOM = vf.ZATOM


def rx(t):
    c, s = math.cos(math.radians(t)), math.sin(math.radians(t))
    return np.array([[1, 0, 0], [0, c, -s], [0, s, c]])


def ry(t):
    c, s = math.cos(math.radians(t)), math.sin(math.radians(t))
    return np.array([[c, 0, s], [0, 1, 0], [-s, 0, c]])


def euler(a, b, c):
    return rx(-a) @ ry(-b) @ rx(-c)


def model_vectors(atoms, z, tab, rmax2, longest):
    n = len(atoms)
    entries = []  # [vector, intrinsic weight]
    for j in range(n - 1):
        for k in range(j + 1, n):
            v = atoms[k] - atoms[j]
            length = float(np.linalg.norm(v))
            if length < (1.7 if n > 40 else 0.7) or length > 13.0:
                continue
            w = z[j] * z[k]
            for e in entries:
                if abs(np.linalg.norm(e[0]) - length) > 0.1:
                    continue
                if np.sum((e[0] - v) ** 2) <= 0.01 or np.sum((e[0] + v) ** 2) <= 0.01:
                    e[1] += w
                    break
            else:
                entries.append([v, w])
    rmax = math.sqrt(rmax2)
    weights = [e[1] for e in entries]
    for m in range(len(entries)):
        for p in range(m + 1, len(entries)):
            a, b = entries[m][0], entries[p][0]
            if abs(np.linalg.norm(a) - np.linalg.norm(b)) > 0.7:
                continue
            rr = None
            if np.sum((a - b) ** 2) <= rmax2 and abs(a[0] - b[0]) <= rmax and abs(a[1] - b[1]) <= rmax:
                rr = np.sum((a - b) ** 2)
            elif np.sum((a + b) ** 2) <= rmax2 and abs(a[0] + b[0]) <= rmax and abs(a[1] + b[1]) <= rmax:
                rr = np.sum((a + b) ** 2)
            if rr is None:
                continue
            o = vf.overlap(tab, float(rr))
            weights[m] += o * entries[p][1]
            weights[p] += o * entries[m][1]
    low = 0.7 if len(atoms) < 7 else 1.7
    kept = [(e[0], w) for e, w in zip(entries, weights)
            if w > 3.6 and low <= np.linalg.norm(e[0]) <= min(12.0, longest + 0.001)]
    kept.sort(key=lambda e: -int(30.0 * e[1] * math.sqrt(np.linalg.norm(e[0]))))
    accepted = []
    for v, w in kept:
        if any(abs(np.linalg.norm(v) - np.linalg.norm(u)) < 0.4 and (np.sum((u - v) ** 2) < 0.16 or np.sum((u + v) ** 2) < 0.16)
               for u, _ in accepted):
            continue
        accepted.append((v, w))
    return np.array([v for v, _ in accepted]), np.array([w for _, w in accepted])


def minimum_functions(values, weights, ms):
    ratio = values / weights
    order = np.argsort(ratio, kind="stable")
    return [int(1800.0 * values[order[:m]].sum() / weights[order[:m]].sum()) for m in ms]


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    folder, run, report = sys.argv[1:4]
    r = tf.Run(folder, run)
    lis2 = open(os.path.join(run, "lis2"), errors="replace").read().splitlines()
    grid = largest = None
    ms, longest = None, None
    for line in lis2:
        m = re.search(r"Fourier grid X \* Y \* Z =\s*(\d+)\s*\*\s*(\d+)\s*\*\s*(\d+)", line)
        if m and grid is None:
            grid = tuple(int(v) for v in m.groups())
        if "Largest scaled Patterson value is:" in line and largest is None:
            largest = int(line.split(":")[1])
        m = re.search(r"Calculation of MIN\(M\), where M =(.*)", line)
        if m:
            ms = [int(v) for v in m.group(1).split()]
        m = re.search(r"Nr of vectors and Max vector length:\s*(\d+)\s+(\S+)", line)
        if m:
            longest = float(m.group(2))
    mp = vf.Map.__new__(vf.Map)
    mp.r = r
    mp.build(grid, largest)
    plain = mp.v.copy()
    reduced = mp.v.copy()
    # the store keeps 0.2 v + 25; its face reduction multiplies that by the factors
    laue = r.cs.space_group().laue_group_type()
    stored = 0.2 * reduced + 25.0
    planes = {"mmm": [0, 1, 2], "2/m": [1]}.get(laue, [])
    if laue == "2/m":
        # the twofold line along y and its neighbours, before the mirror plane y = 0
        for dx in (-1, 0, 1):
            for dz in (-1, 0, 1):
                f = {0: 0.5, 1: 0.75, 2: 0.85}[abs(dx) + abs(dz)]
                stored[dx % grid[0], :, dz % grid[2]] *= f
    for axis in planes:
        for plane, f in ((0, 0.5), (1, 0.75), (-1, 0.75)):
            idx = [slice(None)] * 3
            idx[axis] = plane % grid[axis]
            stored[tuple(idx)] *= f
    reduced = (stored - 25.0) / 0.2
    tab, rmax2 = vf.profile(os.path.join(run, "lis1"))
    names, atoms = [], []
    for line in open(os.path.join(run, "atmod")):
        w = line.split()
        if w and w[0] == "ATOM":
            names.append(w[1])
            atoms.append([float(v) for v in w[2:5]])
    atoms = np.array(atoms)
    atoms -= atoms.mean(axis=0)
    z = np.array([ZATOM[tf.element_of(n)] for n in names], dtype=float)
    vecs, weights = model_vectors(atoms, z, tab, rmax2, longest)
    print("VECTORS %d %.2f" % (len(vecs), max(np.linalg.norm(v) for v in vecs)))
    rows = {}
    laue = []
    for line in open(report):
        w = line.split()
        if w and w[0] in ("R_TRUE", "FRAC2C"):
            rows[w[0]] = np.array([float(v) for v in w[1:]]).reshape(3, 3)
        if w and w[0] == "OPERATOR":
            laue.append(np.array([float(v) for v in w[1:10]]).reshape(3, 3))
    frac2c = rows["FRAC2C"]
    cart2f = np.linalg.inv(frac2c)
    # a fragment and its inverse have the same vectors: when a rotation K lays the model onto its
    # inverse (a flat fragment: the twofold about its normal), R_true K is as true as R_true
    selves = [np.eye(3)]
    u, _, vt = np.linalg.svd(atoms.T @ (-atoms))
    K = (u @ np.diag([1.0, 1.0, np.sign(np.linalg.det(u @ vt))]) @ vt).T
    if math.sqrt(((atoms @ K.T + atoms) ** 2).sum(axis=1).mean()) < 0.3:
        selves.append(K)
    truths = []
    for W in laue:
        if np.linalg.det(W) < 0:
            W = -W
        for S in selves:
            truths.append(frac2c @ W @ cart2f @ rows["R_TRUE"] @ S)
    points = [(0, None, 0)]
    inside = False
    for line in open(os.path.join(run, "lis1"), errors="replace"):
        if line.startswith(" Final list of Eulerian angles"):
            inside = True
            continue
        if inside:
            w = line.split()
            if len(w) == 5 and w[0].isdigit():
                points.append((int(w[0]), [float(v) for v in w[1:4]], int(w[4])))
            elif points[-1][0] > 0 and not w:
                break

    def score(R, field):
        u = (cart2f @ R @ vecs.T).T
        mp.v = field
        return minimum_functions(mp.value(u), weights, ms)

    for k, abc, isig in points:
        R = rows["R_TRUE"] if abc is None else euler(*abc)
        error = min(math.degrees(math.acos(max(-1.0, min(1.0, (np.trace(R.T @ T) - 1.0) / 2.0)))) for T in truths)
        a, b, c = abc if abc is not None else (0.0, 0.0, 0.0)
        print("POINT %d %.2f %.2f %.2f %d %.2f %s | %s" % (
            k, a, b, c, isig, error, " ".join(str(v) for v in score(R, reduced)),
            " ".join(str(v) for v in score(R, plain))))


if __name__ == "__main__":
    main()
