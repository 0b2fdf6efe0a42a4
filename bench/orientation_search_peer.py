"""The peer of bench/orientation_search_bench.cpp: the scans of a whole orientation search in numpy,
cycle after cycle, every rotation of a scan set at once.

Usage: orientation_search_peer.py <setup> <stored map> <values out> <cycles>

<setup> holds the layout of the stored Patterson map (grid, lowest and highest stored index per
axis, the number of values), the Patterson symmetry code and the Cartesian-to-fractional matrix,
then per cycle of the search ("CYCLE n ITPL m") its M values, its model vectors (x, y, z in
Angstrom and the weight) and its scan sets (begin, increment and points of A, B and C in
degrees); <stored map> the 16-bit values of the store's box, x fastest. The peer computes the
values of every cycle once and writes them (32-bit integers; per set, per row of the set A outer
and B inner, function by function, C fastest: the order of the rotation map's rows) to
<values out>, and in the same order to <values out>.close a flag 1 where rounding alone may give
another value: the M-th lowest ratio of value over weight and the next lie within a thousandth
of each other, or a tip lies within 0.002 grid steps of where the read-out changes its grid
points (a cell face for the largest of eight, the middle between two grid points for the
four-point read-out). Then it serves timed repetitions (peer_loop.py) of the scans of cycle 1
(<cycles> "1") or of every cycle ("all").

The work of a cycle, in single precision, the rotations built afresh:
  - every point (A, B, C) of a set gets R = Rx(-A) Ry(-B) Rx(-C) from the sines and cosines of its
    angles, and every model vector v its tip CART2F R v;
  - each component reduced into [-0.5, 0.5), the vector folded by the Patterson symmetry code;
  - the read-out of the cycle from the stored values over 99: ITPL 2 the largest of the eight
    corners of the grid cell that holds the tip (the lower corner INT(t), one less for a negative
    t, held inside the box; no value below 0), ITPL 4 the four-point interpolation from the
    nearest grid point and its three far neighbours (at least the mean of the four), ITPL 8 the
    trilinear interpolation;
  - per point the vectors in rising order of value over weight (the earlier vector first among
    equal ratios), the values and the weights summed in that order, and each function 1800 times
    the sum of the values over the sum of the weights of its M vectors, cut toward zero.
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from peer_loop import serve  # noqa: E402
from rotation_scan_peer import fold, load_store, reduce_component, rotations, set_points  # noqa: E402

f32 = np.float32
# Tips closer than this (grid steps) to where the read-out changes its grid points are flagged.
EDGE = 0.002


class Cycle:
    def __init__(self, itpl):
        self.itpl = itpl
        self.M = []
        self.vec = []
        self.sets = []


def read_setup(path):
    head, cycles = {}, []
    for line in open(path):
        v = line.split()
        if not v:
            continue
        if v[0] == "CYCLE":
            cycles.append(Cycle(int(v[3])))
        elif v[0] == "M":
            cycles[-1].M = [int(a) for a in v[1:]]
        elif v[0] == "VEC":
            cycles[-1].vec.append([float(a) for a in v[1:]])
        elif v[0] == "SET":
            cycles[-1].sets.append([float(a) for a in v[1:]])
        else:
            head[v[0]] = v[1:]
    return head, cycles


class Search:
    def __init__(self, setup_path, map_path):
        head, self.cycles = read_setup(setup_path)
        load_store(self, head, map_path)
        self.stride = (1, int(self.num[0]), int(self.num[0] * self.num[1]))
        for c in self.cycles:
            vec = np.array(c.vec, dtype=f32)
            c.v, c.w = vec[:, 0:3], vec[:, 3]
            c.grids = [set_points(s) for s in c.sets]

    def offset(self, i, j):
        """The offset of grid index i along axis j in the flat table, held inside the box."""
        return np.minimum(np.maximum(i - self.IS[j], 0), self.num[j] - 1) * self.stride[j]

    def largest_of_cell(self, r):
        lo, edge = [], np.zeros(r[0].shape, dtype=bool)
        for j in range(3):
            L = int(self.L[j])
            t = self.G[j] * r[j]
            i = np.where(t >= 0, np.trunc(t), np.trunc(t) - 1).astype(np.int64)
            i = np.where((t >= 0) & (i == L), L - 1, i)
            i = np.where((t < 0) & (i < -L), i + 1, i)
            lo.append(np.minimum(np.maximum(i, self.IS[j]), max(int(self.IS[j]), L - 1)))
            frac = t - np.floor(t)
            edge |= (frac < EDGE) | (frac > 1 - EDGE)
        best = np.zeros(r[0].shape, dtype=f32)
        for dz in (0, 1):
            for dy in (0, 1):
                for dx in (0, 1):
                    ix = np.minimum(lo[0] + dx, self.L[0])
                    iy = np.minimum(lo[1] + dy, self.L[1])
                    iz = np.minimum(lo[2] + dz, self.L[2])
                    best = np.maximum(best, self.flat[self.offset(ix, 0) + self.offset(iy, 1) + self.offset(iz, 2)])
        return best, edge

    def interpolated(self, r, four):
        near, far, d, edge = [], [], [], np.zeros(r[0].shape, dtype=bool)
        for j in range(3):
            L = f32(self.L[j])
            t = self.G[j] * r[j]
            t = np.where(np.floor(t) >= L, L - f32(0.01), t)
            i0f = np.floor(t)
            f = t - i0f
            i0 = i0f.astype(np.int64)
            up = f >= f32(0.5)
            near.append(self.offset(np.where(up, i0 + 1, i0), j))
            far.append(self.offset(np.where(up, i0, i0 + 1), j))
            d.append(np.where(up, f32(1.0) - f, f))
            if four:
                edge |= np.abs(f - f32(0.5)) < EDGE
        n, fa = near, far
        dx, dy, dz = d

        def at(x, y, z):
            return self.flat[x + y + z]

        if four:
            c0, cx, cy, cz = at(n[0], n[1], n[2]), at(fa[0], n[1], n[2]), at(n[0], fa[1], n[2]), at(n[0], n[1], fa[2])
            value = (f32(1.0) - dx - dy - dz) * c0 + dx * cx + dy * cy + dz * cz
            return np.maximum(value, f32(0.25) * (c0 + cx + cy + cz)), edge
        gx, gy, gz = f32(1.0) - dx, f32(1.0) - dy, f32(1.0) - dz
        return (gx * gy * gz * at(n[0], n[1], n[2]) + dx * gy * gz * at(fa[0], n[1], n[2]) +
                gx * dy * gz * at(n[0], fa[1], n[2]) + gx * gy * dz * at(n[0], n[1], fa[2]) +
                dx * dy * gz * at(fa[0], fa[1], n[2]) + dx * gy * dz * at(fa[0], n[1], fa[2]) +
                gx * dy * dz * at(n[0], fa[1], fa[2]) + dx * dy * dz * at(fa[0], fa[1], fa[2])), edge

    def lookup(self, itpl, tips):
        r = fold(self.klaue, *[reduce_component(np.ascontiguousarray(tips[..., j])) for j in range(3)])
        if itpl == 2:
            return self.largest_of_cell(r)
        return self.interpolated(r, itpl == 4)

    def scan_set(self, c, grid, flags):
        shape, A, B, C = grid
        tips = np.matmul(np.matmul(self.cart2f, rotations(A, B, C)), c.v.T).transpose(0, 2, 1)
        values, edge = self.lookup(c.itpl, tips)               # points x vectors
        ratio = values / c.w
        order = np.argsort(ratio, axis=1, kind="stable")
        sp = np.cumsum(np.take_along_axis(values, order, axis=1), axis=1, dtype=f32)
        sw = np.cumsum(c.w[order], axis=1, dtype=f32)
        out = np.stack([np.trunc(1800.0 * sp[:, m - 1].astype(np.float64) / sw[:, m - 1].astype(np.float64))
                        for m in c.M], axis=1).astype(np.int32)
        if not flags:
            return rows(shape, out), None
        sorted_ratio = np.take_along_axis(ratio, order, axis=1)
        close = []
        for m in c.M:
            tie = np.zeros(A.size, dtype=bool)
            if m < sorted_ratio.shape[1]:
                gap = np.abs(sorted_ratio[:, m] - sorted_ratio[:, m - 1])
                tie = gap <= f32(1e-3) * np.abs(sorted_ratio[:, m - 1])
            close.append((tie | edge.any(axis=1)).astype(np.int32))
        return rows(shape, out), rows(shape, np.stack(close, axis=1))

    def scan(self, cycles, flags=False):
        values, close = [], []
        for c in cycles:
            for grid in c.grids:
                v, f = self.scan_set(c, grid, flags)
                values.append(v.ravel())
                if flags:
                    close.append(f.ravel())
        return np.concatenate(values), (np.concatenate(close) if flags else None)


def rows(shape, per_point):
    """Values per point and function in the order of the rotation map's rows: (A, B) outer, then
    the function, then C."""
    na, nb, nc = shape
    return per_point.reshape(na, nb, nc, per_point.shape[1]).transpose(0, 1, 3, 2)


def main():
    search = Search(sys.argv[1], sys.argv[2])
    values, close = search.scan(search.cycles, flags=True)
    values.astype(np.int32).tofile(sys.argv[3])
    close.astype(np.int32).tofile(sys.argv[3] + ".close")
    timed = search.cycles[:1] if sys.argv[4] == "1" else search.cycles
    points = sum(g[1].size for c in timed for g in c.grids)
    ready = "numpy %s, %d cycle(s), %d rotations built afresh, the same read-outs and minimum functions" % (
        np.__version__, len(timed), points)
    serve(ready, lambda: int(search.scan(timed)[0].astype(np.int64).sum()))


if __name__ == "__main__":
    main()
