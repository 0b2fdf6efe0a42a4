"""The peer of bench/symmetry_map_bench.cpp: the weighted symmetry minimum function over the block
of the symmetry map, in numpy, one array operation over all grid points at a time.

Usage: symmetry_map_peer.py <setup> <stored map> <map out>

<setup> holds the layouts of the stored Patterson map and of the block, the Harker operations
with their weights and further image pairs, the operators, centring vectors and metric, the
Patterson symmetry code and read-out mode; <stored map> the stored 16-bit values of the Patterson
map's box, x fastest. The peer computes the map once, writes it (16-bit codes, x fastest) to
<map out>, then serves timed repetitions (peer_loop.py).

Every step is done in single precision in the order of the program's own arithmetic, so that
both maps can be compared code by code:
  - grid point (ix, iy, iz) is X = (ix / NX, iy / NY, iz / NZ);
  - for each Harker operation k the vector V = M X + t, reduced to -1/2..1/2, is computed over
    the axes M depends on only and broadcast along the others (where the program reads one
    value for a whole run of points); an operation whose V, or V plus a centring vector, lies
    within 1.5 grid steps of a lattice point along all axes is left out;
  - the stored map at V: reduced into the cell, folded by the Patterson symmetry code, and read
    by the three-point rule (the nearest grid point and, per axis, the parabola through it and
    its two neighbours, the back neighbour refolded into the box or the axis left linear);
  - the weight of the operation lowered by one for every further image of X that coincides
    (0.3 A) with X or an image kept before it, the value brought down to a single pair;
  - the minimum over the operations, coded as the nearest integer to 99 times it within
    0 .. 30254; a point no operation reaches gets the peak level.
"""
import sys

import numpy as np

sys.path.insert(0, __import__("os").path.dirname(__file__))
from peer_loop import serve  # noqa: E402

f32 = np.float32
PMAX = f32(30254.0)
EMPTY = 30254


def read_setup(path):
    s = {"OP": [], "OPT": [], "TLATT": [], "HARKER": [], "HARKERT": [], "SWGT": [], "NSDH": []}
    for line in open(path):
        v = line.split()
        if not v:
            continue
        key, vals = v[0], v[1:]
        if key in s:
            s[key].append(vals)
        else:
            s[key] = vals
    return s


def anint(v):
    """Nearest whole number, halves away from zero."""
    r = np.trunc(v)
    return r + np.where(np.abs(v - r) >= f32(0.5), np.sign(v), f32(0.0)).astype(v.dtype)


def redfco(v):
    return v - anint(v)


def reduce_component(a):
    r = np.fmod(a, f32(1.0))
    r = np.where(r >= f32(0.5), r - f32(1.0), r)
    return np.where(r < f32(-0.5), r + f32(1.0), r)


def fold(code, x, y, z):
    """The Patterson symmetry of the stored box (the program's fold by its code)."""
    if code < 0:
        neg = y < 0
        x, y, z = np.where(neg, -x, x), np.where(neg, -y, y), np.where(neg, -z, z)
        x = np.where(x < 0, x + f32(1.0), x)
        z = np.where(z < 0, z + f32(1.0), z)
    elif code == 2:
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


class Peer:
    def __init__(self, setup_path, map_path):
        s = read_setup(setup_path)
        i3 = lambda k: np.array([int(a) for a in s[k]])  # noqa: E731
        self.klaue = int(s["KLAUE"][0])
        if int(s["ITPL"][0]) != 10:
            raise SystemExit("only the three-point read-out is implemented")
        self.patad = f32(float(s["PATAD"][0]))
        self.plim = f32(float(s["PLIM"][0]))
        self.N = i3("NXYZ")
        self.IS = i3("IS")
        self.L = i3("LXYZ")
        self.G = self.N.astype(f32)
        numxyz = int(s["NUMXYZ"][0])
        num = self.L - self.IS + 1
        raw = np.fromfile(map_path, dtype=np.int16, count=numxyz)
        if raw.size != numxyz or numxyz != num.prod():
            raise SystemExit("stored map of the wrong size")
        # box[iz, iy, ix] with the indices counted from IS; values over 99 in single precision
        self.box = (raw.astype(f32) / f32(99.0)).reshape(num[2], num[1], num[0])
        self.flat = self.box.ravel()
        self.num = num
        self.GS = i3("NXYZS").astype(f32)
        self.ISS = i3("ISS")
        self.LS = i3("LXYZS")
        self.FSTPSY = f32(1.0) / self.GS
        self.ops = [np.array([int(a) for a in o]).reshape(3, 3) for o in s["OP"]]
        self.opt = [np.array([float(a) for a in t], dtype=f32) for t in s["OPT"]]
        self.tlatt = [np.array([float(a) for a in t], dtype=f32) for t in s["TLATT"]]
        self.rcell = np.array([float(a) for a in s["RCELL"]], dtype=f32)
        self.rr = np.array([float(a) for a in s["RRMAT"]], dtype=f32).reshape(3, 3)
        self.harker = []
        for m, t, w, nsdh in zip(s["HARKER"], s["HARKERT"], s["SWGT"], s["NSDH"]):
            self.harker.append((np.array([int(a) for a in m]).reshape(3, 3), np.array([float(a) for a in t], dtype=f32),
                                f32(float(w[0])), [int(a) for a in nsdh]))
        # grid coordinates, broadcast as (z, y, x)
        self.X = [
            (np.arange(self.ISS[i], self.LS[i] + 1).astype(f32) / self.GS[i]).reshape([-1 if j == 2 - i else 1
                                                                                       for j in range(3)])
            for i in range(3)
        ]
        self.shape = tuple(int(self.LS[i] - self.ISS[i] + 1) for i in (2, 1, 0))

    # ---- the stored map ---------------------------------------------------------------------

    def at(self, ix, iy, iz):
        ix = np.clip(ix, self.IS[0], self.L[0]) - self.IS[0]
        iy = np.clip(iy, self.IS[1], self.L[1]) - self.IS[1]
        iz = np.clip(iz, self.IS[2], self.L[2]) - self.IS[2]
        return self.flat[(iz * self.num[1] + iy) * self.num[0] + ix]

    def inside(self, n):
        ok = np.ones(n[0].shape, dtype=bool)
        for i in range(3):
            ok &= (n[i] >= self.IS[i]) & (n[i] <= self.L[i])
        return ok

    def refold(self, idx):
        r = [reduce_component(idx[j].astype(f32) / self.G[j]) for j in range(3)]
        r = fold(self.klaue, *r)
        t = [self.G[j] * r[j] for j in range(3)]
        n = [anint(t[j]).astype(np.int64) for j in range(3)]
        return t, n

    def grdout(self, V):
        """The three-point read-out at the vectors V (three arrays of one shape)."""
        r = fold(self.klaue, *[reduce_component(V[i]) for i in range(3)])
        inear, ifar, fm = [], [], []
        for i in range(3):
            L = f32(self.L[i])
            t = self.G[i] * r[i]
            t = np.where(t >= L, L - f32(0.01), t)
            i0f = np.floor(t)
            f = t - i0f
            i0 = i0f.astype(np.int64)
            up = f >= f32(0.5)
            inear.append(np.where(up, i0 + 1, i0))
            ifar.append(np.where(up, i0, i0 + 1))
            fm.append(np.where(up, f32(1.0) - f, f))
        fun2 = self.at(*inear)
        total = None
        for i in range(3):
            far = list(inear)
            far[i] = ifar[i]
            fun3 = self.at(*far)
            back = list(inear)
            back[i] = 2 * inear[i] - ifar[i]
            out = (back[i] < self.IS[i]) | (back[i] > self.L[i])
            fun1 = self.at(*back)
            usable = ~out
            if out.any():
                t, n = self.refold(back)
                on_grid = np.ones(out.shape, dtype=bool)
                for j in range(3):
                    on_grid &= np.abs(t[j] - n[j].astype(f32)) <= f32(0.1)
                refolded = out & on_grid & self.inside(n)
                fun1 = np.where(refolded, self.at(*n), fun1)
                usable = usable | refolded
            linear = fun2 + fm[i] * (fun3 - fun2)
            quad = fun2 + fm[i] * (fun3 - fun1) / f32(2.0) + fm[i] * fm[i] * (fun1 + fun3 - f32(2.0) * fun2) / f32(2.0)
            fun = np.where(usable, quad, linear)
            total = fun if total is None else total + fun
        return total - f32(2.0) * fun2

    # ---- the function -----------------------------------------------------------------------

    def near_lattice_point(self, V):
        near = None
        lim = [f32(1.5) * self.FSTPSY[i] for i in range(3)]
        for tl in self.tlatt:
            ok = None
            for i in range(3):
                w = redfco(V[i] + tl[i])
                c = np.abs(w) <= lim[i]
                ok = c if ok is None else ok & c
            near = ok if near is None else near | ok
        return near

    def image(self, s, X):
        """e (R X + t) for the signed operator s, as the program forms it."""
        R, t = self.ops[abs(s) - 1], self.opt[abs(s) - 1]
        out = []
        for i in range(3):
            v = np.zeros((1, 1, 1), dtype=f32)
            for j in range(3):
                if R[i, j] == 1:
                    v = v + X[j]
                elif R[i, j] != 0:
                    v = v - X[j]
            v = np.broadcast_to(v + t[i], self.shape)
            out.append(-v if s < 0 else v)
        return out

    def coincide(self, Y, Z):
        """Y within 0.3 A of Z modulo whole cell translations."""
        d = [redfco(Y[i] - Z[i]) for i in range(3)]
        ok = np.ones(self.shape, dtype=bool)
        for i in range(3):
            ok &= np.abs(d[i]) <= f32(0.3) * self.rcell[i]
        rr = self.rr
        s = [rr[i, 0] * d[0] + rr[i, 1] * d[1] + rr[i, 2] * d[2] for i in range(3)]
        q = s[0] * d[0] + s[1] * d[1] + s[2] * d[2]
        return ok & (q <= f32(0.3) * f32(0.3))

    def weighted(self, F, w, nsdh):
        if w < f32(1.1):
            return F
        X = self.X
        W = np.full(self.shape, w, dtype=f32)
        plain = np.zeros(self.shape, dtype=bool)
        slots = [[np.broadcast_to(X[i], self.shape) for i in range(3)]]
        n = np.ones(self.shape, dtype=np.int64)
        further = min(int(np.floor(float(w) + 0.5)) - 1, 4)
        for m in range(further):
            s = nsdh[m]
            if s == 0:
                break
            img = self.image(s, X)
            n = n + 1
            while len(slots) < m + 2:
                slots.append(img)
            # the image takes slot n of each point
            for k in range(1, len(slots)):
                put = n == k + 1
                slots[k] = [np.where(put, img[i], slots[k][i]) for i in range(3)]
            hit = np.zeros(self.shape, dtype=bool)
            for tl in self.tlatt:
                Y = [img[i] + tl[i] for i in range(3)]
                for k in range(len(slots) - 1):
                    hit |= (k + 1 < n) & self.coincide(Y, slots[k])
            W = np.where(hit, W - f32(1.0), W)
            plain |= hit & (W < f32(1.1))
            n = np.where(hit, n - 1, n)
        damped = f32(1.0) + f32(0.5) * (W - f32(1.0))
        return np.where(plain, F, (F - self.patad) / damped + self.patad)

    def compute(self):
        X = self.X
        low = np.full(self.shape, PMAX, dtype=f32)
        reached = np.zeros(self.shape, dtype=bool)
        for M, t, w, nsdh in self.harker:
            V = []
            for i in range(3):
                v = np.zeros((1, 1, 1), dtype=f32)
                for j in range(3):
                    if M[i, j] != 0:
                        v = v + f32(M[i, j]) * X[j]
                V.append(redfco(v + t[i]))
            shape = np.broadcast_shapes(*[v.shape for v in V])
            V = [np.broadcast_to(v, shape) for v in V]
            near = self.near_lattice_point(V)
            F = np.where(near, PMAX, self.grdout(V))
            value = np.where(near, PMAX, self.weighted(np.broadcast_to(F, self.shape), w, nsdh))
            low = np.minimum(low, value)
            reached |= ~np.broadcast_to(near, self.shape)
        code = np.clip(anint((low * f32(99.0)).astype(np.float64)), 0, EMPTY).astype(np.int16)
        neutral = np.int16(min(EMPTY, max(0, int(np.floor(float(self.plim * f32(99.0)) + 0.5)))))
        return np.where(reached, code, neutral)


def main():
    peer = Peer(sys.argv[1], sys.argv[2])
    result = peer.compute()
    np.ascontiguousarray(result).tofile(sys.argv[3])
    ready = "numpy %s, the same function over the same %d points, %d Harker operations" % (
        np.__version__, result.size, len(peer.harker))
    serve(ready, lambda: int(peer.compute().astype(np.int64).sum()))


if __name__ == "__main__":
    main()
