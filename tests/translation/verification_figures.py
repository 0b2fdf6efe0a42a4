#!/usr/bin/python3
"""The image-seeking score of the translation verification, computed a second way for the placed
fragments of a fragment-road run: cctbx's Patterson map of the measured data, and the model
vectors, overlap weights, search vectors and lowest weighted values formed here with numpy.

Usage: verification_figures.py <structure folder> <run folder>

<run folder> holds what the job left: crysin, attra (the placed fragments), lis1 (the Wilson
scale and overall temperature factor of the merge; the peak profile of the sharpened Patterson)
and lis2 (the verification's Table 901-1, which gives the placements it scored in their order,
and the stored map's grid and largest value). Only primitive cells are handled.

The map: the sharpened Patterson of the run, (0.2 + s)^2 exp(BOV s^2) ((SCALE F)^2 - SF2
exp(-2 BOV s^2)) (the expected intensity taken off), synthesised by cctbx on the run's grid and
put on the scale of the run's map by its largest value (" Largest scaled Patterson value is:",
which is 99 (0.2 v + 25) of the largest value v); the value at a vector u is 0.2 v(u) + 25 (at
least 0, at most 30254/99), v interpolated trilinearly between the grid points.

One placed fragment, with n rotations R_s (signs +1 and, in a centrosymmetric group, -1 for the
inverted ones: operation s), atoms x_J with atomic numbers Z_J:
- pairs (J, K) of the fragment at most 10 A apart (and not closer than 0.7 A) are allowed;
- the vectors: for operation 1 (the identity) x_K - x_J of every allowed pair with K > J; for
  every other operation x_K - e (R x_J + t) for K >= J (K = J, or an allowed pair); a vector whose
  nearest lattice image is at most 0.7 A long is dropped; base weight Z_J Z_K, halved for K = J,
  doubled in a centrosymmetric group;
- the combined weight of a vector: its base weight plus, for every rotation g = e R (both signs,
  every stored rotation) and every other vector w whose set may coincide with it under g (set 1
  with set 1 always; a set with itself under the identity rotation; sets s and t when
  e R D(s) = D(t) or -D(t), with D(s) = I - e_s R_s, the rotation not the identity when s = t),
  the profile p(r^2) of the Patterson peak at the squared distance r^2 between g u and w (nearest
  lattice image, within the profile's radius) times w's base weight; each pair counted once per
  rotation, for both its vectors;
- the search vectors: per operation its heaviest vectors by the quotas of the verification (the
  limits 48 and 24 lowered by 960 over the number of operations, 100 at most), chosen anew only
  when the number of vectors of some operation changed from the previous placement (else the
  earlier choice by position), and MSUM (200 at the start of the run) lowered to 0.3 of the
  smallest quota of operations 2 and on, at least 3, at most that quota less 2 and the smallest
  quota;
- F_D: the sum of the values over the sum of the combined weights of the M = min(MSUM n, 200)
  search vectors of the lowest value per weight.
The profile p is the run's: the eight values of " Peak profile (smoothed):" at 0.1 .. 0.8 A,
tabulated at squared distances of 0.01 A^2 by quadratic interpolation, up to the last step above
0.1 (at most 0.48 A^2).

Prints, for every placement the verification scored, in its order:
  SET <m> <OR> <TR> <F_D of lis2> <F_D here> <search vectors> <MSUM>
"""
import math
import os
import re
import sys

import numpy as np
from cctbx import crystal, maptbx, miller  # noqa: F401
from cctbx.array_family import flex

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import translation_figures as tf  # noqa: E402

VMIN = 0.7
VMAX = 10.0
MSUM_START = 200
STORED_MAX = 30254
ZATOM = {"C": 6, "N": 7, "O": 8, "S": 16, "P": 15, "F": 9, "CL": 17, "SI": 14, "B": 5}


def profile(lis1):
    lines = open(lis1, errors="replace").read().splitlines()
    for i, line in enumerate(lines):
        if line.startswith(" Peak profile (smoothed):"):
            v = [float(x) for x in lines[i + 2].split("=")[1].split()]
            patp = v[1:9]
            break
    else:
        raise SystemExit("no peak profile in " + lis1)
    tab = [1.0]
    dely = del2y = 0.0
    last = 0
    for i in range(2, 51):
        r = math.sqrt(i - 0.9999)
        ix = int(r)
        if i - 1 == ix * ix:
            value = patp[ix - 1]
            if ix < 7:
                dely = patp[ix] - patp[ix - 1]
                del2y = (patp[ix + 1] - patp[ix] - dely) / 2.0
        else:
            dx = r - ix
            value = patp[ix - 1] + dx * dely + dx * (dx - 1.0) * del2y
        tab.append(value)
        if value > 0.1 and i - 1 <= 48:
            last = i - 1
    return np.array(tab), last / 100.0


def overlap(tab, r2):
    g = r2 / 0.01 + 1.0
    ig = int(g)
    f = g - ig
    return tab[ig - 1] + f * (tab[ig] - tab[ig - 1])


class Map:
    def __init__(self, run, folder):
        self.r = tf.Run(folder, run)
        lines = open(os.path.join(run, "lis2"), errors="replace").read().splitlines()
        grid = largest = None
        for line in lines:
            m = re.search(r"Patterson grid X \* Y \* Z =\s*(\d+)\s*\*\s*(\d+)\s*\*\s*(\d+)", line)
            if m:
                grid = tuple(int(v) for v in m.groups())
            if "Largest scaled Patterson value is:" in line:
                largest = int(line.split(":")[1])
        if grid is None or largest is None:
            raise SystemExit("no stored map grid or largest value in lis2")
        self.build(grid, largest)

    def build(self, grid, largest):
        """The run's sharpened Patterson on the grid, on the scale of its largest stored value."""
        r = self.r
        f = r.f_obs
        s2 = r.s ** 2
        coef = (0.2 + r.s) ** 2 * np.exp(r.bov * s2) * ((r.scale * r.F) ** 2 - r.sf2 * np.exp(-2.0 * r.bov * s2))
        re_ = flex.double(list(coef))
        patt = miller.array(f.patterson_symmetry(), data=flex.complex_double(re_, flex.double(re_.size(), 0.0)))
        gridding = maptbx.crystal_gridding(unit_cell=f.unit_cell(), space_group_info=patt.space_group_info(),
                                           pre_determined_n_real=grid)
        m = miller.fft_map(gridding, patt).real_map_unpadded().as_numpy_array()
        self.v = m * (((largest / 99.0) - 25.0) / 0.2) / m.max()
        self.grid = np.array(grid)

    def value(self, u):
        """0.2 v + 25 at the fractional vectors u[n, 3], trilinear, clipped as stored."""
        p = np.asarray(u) * self.grid
        i0 = np.floor(p).astype(int)
        fr = p - i0
        out = np.zeros(len(p))
        for corner in range(8):
            b = [(corner >> k) & 1 for k in range(3)]
            w = np.ones(len(p))
            idx = []
            for k in range(3):
                w *= fr[:, k] if b[k] else 1.0 - fr[:, k]
                idx.append((i0[:, k] + b[k]) % self.grid[k])
            s = np.clip(np.rint((0.2 * self.v[idx[0], idx[1], idx[2]] + 25.0) * 99.0), 0, STORED_MAX) / 99.0
            out += w * s
        return out


class Verification:
    """The state that lives from placement to placement within one run."""

    def __init__(self, r, tab, rmax2):
        self.r = r
        self.tab, self.rmax2 = tab, rmax2
        rot = [(R, t) for R, t in r.ops]
        proper = [(R, t) for R, t in rot if np.linalg.det(R) > 0]
        self.centric = len(proper) < len(rot)
        self.stored = proper
        self.opers = [(1, R, t) for R, t in proper] + ([(-1, R, t) for R, t in proper] if self.centric else [])
        self.nsmax = len(self.opers)
        eye = np.eye(3)
        self.D = [eye - e * R for e, R, _ in self.opers]
        self.corr = {}
        for ni in range(1, self.nsmax):
            for nim in range(1, ni + 1):
                for q, (R, _) in enumerate(proper):
                    if nim == ni and q == 0:
                        continue
                    m = R @ self.D[ni]
                    if np.allclose(m, self.D[nim]):
                        self.corr.setdefault(ni, set()).add((nim, q + 1))
                    elif np.allclose(m, -self.D[nim]):
                        self.corr.setdefault(ni, set()).add((nim, -(q + 1)))
        self.msum = MSUM_START
        self.counts = None
        self.chosen = None
        self.mxav2 = min(48, 960 // self.nsmax)
        self.mxav1 = min(24, self.mxav2 - 1)

    def coincide(self, s, t, code):
        if s == 0:
            return True
        if code == 1 and s == t:
            return True
        return (t, code) in self.corr.get(s, set())

    def length(self, d):
        d = d - np.round(d)
        return float(np.linalg.norm(self.r.orth @ d))

    def score(self, x, z):
        n = len(x)
        cart = (self.r.orth @ x.T).T
        allowed = {}
        for j in range(n):
            for k in range(j + 1, n):
                dist = float(np.linalg.norm(cart[k] - cart[j]))
                allowed[(j, k)] = VMIN <= dist <= VMAX
        vecs, base, op_of = [], [], []
        for s, (e, R, t) in enumerate(self.opers):
            for j in range(n):
                rj = e * (R @ x[j] + t)
                for k in range(j if s else j + 1, n):
                    if k != j and not allowed[(j, k)]:
                        continue
                    v = x[k] - rj
                    if self.length(v) <= VMIN:
                        continue
                    w = z[j] * z[k] / (2.0 if j == k else 1.0) * (2.0 if self.centric else 1.0)
                    vecs.append(v)
                    base.append(w)
                    op_of.append(s)
        vecs, base, op_of = np.array(vecs), np.array(base), np.array(op_of)
        comb = base.copy()
        metric = self.r.orth.T @ self.r.orth
        index = np.arange(len(vecs))
        rotations = [(e, q + 1, R) for e in (1, -1) for q, (R, _) in enumerate(self.stored)]
        for nv in range(len(vecs)):
            s = op_of[nv]
            for e, q, R in rotations:
                identity = e == 1 and q == 1
                # partners: vectors of lower sets whole, of the same set those before (after the
                # identity also the vector itself), of sets that may coincide under the rotation
                limit = nv - 1 if identity else nv
                take = (op_of <= s) & (index <= limit)
                sets = [t for t in range(s + 1) if self.coincide(s, t, e * q)]
                take &= np.isin(op_of, sets)
                if not take.any():
                    continue
                d = e * (R @ vecs[nv]) - vecs[take]
                d -= np.round(d)
                r2 = np.einsum("ni,ij,nj->n", d, metric, d)
                for i, rr in zip(index[take][r2 <= self.rmax2], r2[r2 <= self.rmax2]):
                    o = overlap(self.tab, float(rr))
                    comb[nv] += base[i] * o
                    if i != nv:
                        comb[i] += base[nv] * o
        counts = [int((op_of == s).sum()) for s in range(self.nsmax)]
        if counts != self.counts:
            self.select(counts, comb, op_of)
            self.counts = counts
        chosen = self.chosen
        values = self.map.value(vecs[chosen])
        ratio = values / comb[chosen]
        m = min(self.msum * self.nsmax, 200, len(chosen))
        order = np.argsort(ratio, kind="stable")[:m]
        return float(values[order].sum() / comb[chosen][order].sum()), len(chosen)

    def select(self, counts, comb, op_of):
        minasv, maxxav = min(counts), max(counts)
        if minasv > 100:
            maxnvs = 100
        elif minasv > self.mxav1:
            maxnvs = minasv
        else:
            maxnvs = min(maxxav, self.mxav1)
        maxnvs = min(maxnvs, 960 // self.nsmax)
        minvcs = min(max(minasv, self.mxav1), self.mxav2)
        chosen, kept = [], []
        for s in range(self.nsmax):
            idx = np.where(op_of == s)[0]
            order = idx[np.argsort(-comb[idx], kind="stable")]
            drop = max(0, counts[s] - minvcs) if minasv <= self.mxav2 else max(0, counts[s] - maxnvs)
            keep = order[:counts[s] - drop]
            chosen.extend(keep)
            kept.append(len(keep))
        minnvs = min(kept)
        minnv2 = min(kept[1:]) if self.nsmax > 1 else kept[0]
        if self.msum > 0.3 * minnv2:
            self.msum = int(0.3 * minnv2)
        self.msum = max(self.msum, 3)
        self.msum = min(self.msum, minnv2 - 2)
        self.msum = min(self.msum, minnvs)
        if self.msum <= 0:
            self.msum = 1
        self.chosen = np.array(chosen)


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    folder, run = sys.argv[1], sys.argv[2]
    mp = Map(run, folder)
    tab, rmax2 = profile(os.path.join(run, "lis1"))
    ver = Verification(mp.r, tab, rmax2)
    ver.map = mp
    sets = {}
    for head, remarks, names, x in tf.atom_sets(os.path.join(run, "attra")):
        key = (int(tf.number_after(head, "OR=")), int(tf.number_after(head, "TR=")))
        sets[key] = (names, x)
    program = {}
    order = []
    for line in open(os.path.join(run, "lis2"), errors="replace"):
        m = re.match(r"\s+set\s+(\d+) \[\s*(\d+)\s+(\d+)\s+(\d+) \]", line)
        if m:
            order.append((int(m.group(1)), int(m.group(3)), int(m.group(4))))
        m = re.match(r" temp\s+(\d+) fom   = 1  \*5   \*sumzq\s*(\S+)\s+(\S+)", line)
        if m:
            program[int(m.group(1))] = float(m.group(3))
    for mm, orn, trn in order:
        names, x = sets[(orn, trn)]
        z = np.array([ZATOM[tf.element_of(nm)] for nm in names], dtype=float)
        fd, nvv = ver.score(x, z)
        print("SET %d %d %d %.3f %.3f %d %d" % (mm, orn, trn, program.get(mm, -1.0), fd, nvv, ver.msum))


if __name__ == "__main__":
    main()
