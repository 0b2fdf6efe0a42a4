"""The peer of bench/rotation_scan_bench.cpp: the rotation scan of one scan set in numpy, every
rotation of the set at once.

Usage: rotation_scan_peer.py <setup> <stored map> <values out>

<setup> holds the layout of the stored Patterson map (grid, lowest and highest stored index per
axis, the number of values), the Patterson symmetry code, the Cartesian-to-fractional matrix,
the M values of the minimum functions, the scan set (begin, increment and points of A, B, C in
degrees) and the model vectors (x, y, z in Angstrom and the weight); <stored map> the 16-bit
values of the store's box, x fastest. The peer computes the values once, writes them (32-bit
integers, per row of the set A outer and B inner, function by function, C fastest: the order of
the rotation map's rows) to <values out>, and in the same order to <values out>.close a flag 1
where the M-th lowest ratio of value over weight and the next lie within a thousandth of each
other (there rounding alone may pick the other vector, and the value jumps); then it serves timed
repetitions (peer_loop.py).

The same work in single precision, the rotations built afresh:
  - every point (A, B, C) of the set gets R = Rx(-A) Ry(-B) Rx(-C) from the sines and cosines of
    its angles (rows (cb, sb sc, -sb cc), (sa sb, ca cc - sa cb sc, ca sc + sa cb cc),
    (ca sb, -sa cc - ca cb sc, ca cb cc - sa sc)), and every model vector v its tip CART2F R v;
  - each component reduced into [-0.5, 0.5), the vector folded by the Patterson symmetry code;
  - the trilinear read-out of the stored values over 99: per axis the grid coordinate (held one
    hundredth of a step inside the box's upper face), the nearest and the far grid index and the
    distance, the eight corner values weighted;
  - per point the vectors in rising order of value over weight (the earlier vector first among
    equal ratios), the values and the weights summed in that order in single precision, and each
    function 1800 times the sum of the values over the sum of the weights of its M vectors, the
    quotient in double precision cut toward zero.
"""
import sys

import numpy as np

sys.path.insert(0, __import__("os").path.dirname(__file__))
from peer_loop import serve  # noqa: E402

f32 = np.float32


def read_setup(path):
    s = {"VEC": []}
    for line in open(path):
        v = line.split()
        if not v:
            continue
        if v[0] == "VEC":
            s["VEC"].append([float(x) for x in v[1:]])
        else:
            s[v[0]] = v[1:]
    return s


def reduce_component(a):
    r = np.fmod(a, f32(1.0))
    r = np.where(r >= f32(0.5), r - f32(1.0), r)
    return np.where(r < f32(-0.5), r + f32(1.0), r)


def fold(code, x, y, z):
    if code == 2:
        y = np.abs(y)
        neg = x < 0
        x, z = np.where(neg, -x, x), np.where(neg, -z, z)
    elif code == 3:
        x, y, z = np.abs(x), np.abs(y), np.abs(z)
    elif code == 4:
        z = np.abs(z)
        neg = x < 0
        x, y = np.where(neg, -x, x), np.where(neg, -y, y)
    else:
        neg = x < 0
        x, y, z = np.where(neg, -x, x), np.where(neg, -y, y), np.where(neg, -z, z)
    return x, y, z


D2R = f32(np.arctan(f32(1.0)) / f32(45.0))


def load_store(obj, head, map_path):
    """The stored map's layout and values over 99, the Patterson symmetry code and CART2F, from the
    head lines of a setup and the map file, as attributes of obj."""
    ints = lambda k: np.array([int(a) for a in head[k]])  # noqa: E731
    obj.klaue = int(head["KLAUE"][0])
    obj.G = ints("NXYZ").astype(f32)
    obj.IS = ints("IS")
    obj.L = ints("LXYZ")
    obj.num = obj.L - obj.IS + 1
    numxyz = int(head["NUMXYZ"][0])
    raw = np.fromfile(map_path, dtype=np.int16, count=numxyz)
    if raw.size != numxyz or numxyz != obj.num.prod():
        raise SystemExit("stored map of the wrong size")
    obj.flat = raw.astype(f32) / f32(99.0)
    obj.cart2f = np.array([float(a) for a in head["CART2F"]], dtype=f32).reshape(3, 3)


def set_points(st):
    """The points of a scan set (begin, increment and count of A, B, C in degrees): the shape of the
    set and A, B, C in radians, C fastest."""
    axes = []
    for j in range(3):
        begin, inc, n = f32(st[3 * j]), f32(st[3 * j + 1]), int(st[3 * j + 2])
        axes.append((begin + np.arange(n, dtype=f32) * inc) * D2R)
    A, B, C = np.meshgrid(*axes, indexing="ij")
    return A.shape, A.ravel(), B.ravel(), C.ravel()


def rotations(A, B, C):
    """R = Rx(-A) Ry(-B) Rx(-C) of every point, from the sines and cosines of its angles."""
    ca, sa = np.cos(A), np.sin(A)
    cb, sb = np.cos(B), np.sin(B)
    cc, sc = np.cos(C), np.sin(C)
    R = np.empty((A.size, 3, 3), dtype=f32)
    R[:, 0, 0], R[:, 0, 1], R[:, 0, 2] = cb, sb * sc, -sb * cc
    R[:, 1, 0], R[:, 1, 1], R[:, 1, 2] = sa * sb, ca * cc - sa * cb * sc, ca * sc + sa * cb * cc
    R[:, 2, 0], R[:, 2, 1], R[:, 2, 2] = ca * sb, -sa * cc - ca * cb * sc, ca * cb * cc - sa * sc
    return R


class Peer:
    def __init__(self, setup_path, map_path):
        s = read_setup(setup_path)
        load_store(self, s, map_path)
        self.M = [int(a) for a in s["M"]]
        self.shape, self.A, self.B, self.C = set_points([float(a) for a in s["SET"]])
        vec = np.array(s["VEC"], dtype=f32)
        self.v = vec[:, 0:3]
        self.w = vec[:, 3]

    def rotations(self):
        return rotations(self.A, self.B, self.C)

    def lookup(self, tips):
        r = fold(self.klaue, *[reduce_component(np.ascontiguousarray(tips[..., j])) for j in range(3)])
        stride = (1, int(self.num[0]), int(self.num[0] * self.num[1]))
        near, far, d = [], [], []
        for j in range(3):
            L = f32(self.L[j])
            t = self.G[j] * r[j]
            t = np.where(np.floor(t) >= L, L - f32(0.01), t)
            i0f = np.floor(t)
            f = t - i0f
            i0 = i0f.astype(np.int64) - self.IS[j]
            up = f >= f32(0.5)
            # held inside the box, as the program's reader holds an index; then the offset of the
            # index along this axis in the flat table
            top = np.int64(self.num[j] - 1)
            near.append(np.minimum(np.maximum(np.where(up, i0 + 1, i0), 0), top) * stride[j])
            far.append(np.minimum(np.maximum(np.where(up, i0, i0 + 1), 0), top) * stride[j])
            d.append(np.where(up, f32(1.0) - f, f))

        def at(x, y, z):
            return self.flat[x + y + z]

        n, fa = near, far
        gx, gy, gz = f32(1.0) - d[0], f32(1.0) - d[1], f32(1.0) - d[2]
        dx, dy, dz = d
        return (gx * gy * gz * at(n[0], n[1], n[2]) + dx * gy * gz * at(fa[0], n[1], n[2]) +
                gx * dy * gz * at(n[0], fa[1], n[2]) + gx * gy * dz * at(n[0], n[1], fa[2]) +
                dx * dy * gz * at(fa[0], fa[1], n[2]) + dx * gy * dz * at(fa[0], n[1], fa[2]) +
                gx * dy * dz * at(n[0], fa[1], fa[2]) + dx * dy * dz * at(fa[0], fa[1], fa[2]))

    def compute(self):
        abm = np.matmul(self.cart2f, self.rotations())             # points x 3 x 3
        tips = np.matmul(abm, self.v.T).transpose(0, 2, 1)          # points x vectors x 3
        values = self.lookup(tips)                                  # points x vectors
        ratio = values / self.w
        order = np.argsort(ratio, axis=1, kind="stable")
        sp = np.cumsum(np.take_along_axis(values, order, axis=1), axis=1, dtype=f32)
        sw = np.cumsum(self.w[order], axis=1, dtype=f32)
        out = np.stack([np.trunc(1800.0 * sp[:, m - 1].astype(np.float64) /
                                 sw[:, m - 1].astype(np.float64)) for m in self.M], axis=1)
        self.last_ratios = np.take_along_axis(ratio, order, axis=1)
        return self.rows(out.astype(np.int32))

    def rows(self, per_point):
        """Values per point and function in the order of the rotation map's rows: (A, B) outer,
        then the function, then C."""
        na, nb, nc = self.shape
        return per_point.reshape(na, nb, nc, len(self.M)).transpose(0, 1, 3, 2)

    def close_calls(self):
        """Per point and function: 1 where the M-th and the next lowest ratio lie within a
        thousandth of each other, so that rounding alone may choose the other vector (and the
        value jumps by the difference of the two vectors' values and weights)."""
        r = self.last_ratios
        flags = []
        for m in self.M:
            if m >= r.shape[1]:
                flags.append(np.zeros(r.shape[0], dtype=np.int32))
            else:
                gap = np.abs(r[:, m] - r[:, m - 1])
                flags.append((gap <= f32(1e-3) * np.abs(r[:, m - 1])).astype(np.int32))
        return self.rows(np.stack(flags, axis=1))


def main():
    peer = Peer(sys.argv[1], sys.argv[2])
    result = peer.compute()
    np.ascontiguousarray(result).tofile(sys.argv[3])
    np.ascontiguousarray(peer.close_calls()).tofile(sys.argv[3] + ".close")
    ready = "numpy %s, %d rotations built afresh x %d vectors, the same read-out and minimum functions" % (
        np.__version__, peer.A.size, len(peer.w))
    serve(ready, lambda: int(peer.compute().astype(np.int64).sum()))


if __name__ == "__main__":
    main()
