#!/usr/bin/python3
"""Search models cut from a published structure, and their true orientation and place.

Usage:
  fragment_models.py <structure folder> <atmod file> <core> <seed> [<model name>]
  fragment_models.py <structure folder> <atmod file> <core> library <library file> <model name>

<core> names published atoms, comma-separated, that form a ring or a fused ring system (every one
bonded to at least two others of the core; a single ring given in the order of its walk). A name
written with a leading "+" is no core atom but an atom of the first shell whose own bonded atoms
join the fragment too (those of occupancy 0.5 or more: the major part of a disorder), so that a
substituent group rigid with the ring comes along (a phosphonium P with its other three bonds).

First form: the fragment is the core with its first shell, every non-H atom bonded to a core atom,
bonds found over the symmetry and lattice of the crystal (bonded when the distance is at most the
sum of the covalent radii plus 0.4 A), each atom taken at the image joined to the core. Its
Cartesian coordinates (x along a, y in the ab plane, z along c*) about its centroid c are turned by
a uniform random rotation Q of the seeded generator and written as the search model: "ATMOD name
1.000 CART", ATOM records, END (name FRAG01 unless given). The model's true orientation is
R_true = Q^T: R_true m + c is the published atom for every model atom m.

Second form: the model of that name is copied from the model library into the search model as it
stands, and its true orientation is the proper rotation that lays it best onto the published core
(a ring of as many atoms as the model, the model's atoms taken in order around the ring, every
starting atom and both directions tried); the root-mean-square distance of that fit is reported.

Report on standard output:
  MODEL <name> <atoms>
  SITE <label> <element> <fx> <fy> <fz> <x> <y> <z>   the published atoms the model stands for
                                                       (fractional, Cartesian A): the core in its
                                                       order, then the first shell
  PUBLISHED <label> <element> <fx> <fy> <fz>          every non-H site of the published model
  OPERATOR <9 integers> <3 numbers>                    every operator of the space group: its
                                                       rotation row by row, its translation
  CENTROID <fx> <fy> <fz>                              their centroid c, fractional
  CARTESIAN_CENTROID <x> <y> <z>
  FRAC2C <9 numbers>                                   the Cartesian frame, row by row
  Q <9 numbers>                                        the rotation applied (library: identity)
  R_TRUE <9 numbers>                                   the true orientation, row by row
  FIT_RMS <A>                                          R_true m + c against the sites
"""
import math
import os
import random
import sys

import gemmi

BOND_TOLERANCE = 0.4


def matmul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]


def matvec(a, v):
    return [sum(a[i][k] * v[k] for k in range(3)) for i in range(3)]


def transpose(a):
    return [[a[j][i] for j in range(3)] for i in range(3)]


def quaternion_matrix(w, x, y, z):
    n = math.sqrt(w * w + x * x + y * y + z * z)
    w, x, y, z = w / n, x / n, y / n, z / n
    return [[1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)],
            [2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)],
            [2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)]]


def random_rotation(seed):
    """A uniform random rotation (Shoemake's quaternion) from Python's seeded generator, the same
    for a seed on every platform."""
    g = random.Random(seed)
    u1, u2, u3 = g.random(), g.random(), g.random()
    a, b = math.sqrt(1.0 - u1), math.sqrt(u1)
    return quaternion_matrix(b * math.cos(2 * math.pi * u3), a * math.sin(2 * math.pi * u2),
                             a * math.cos(2 * math.pi * u2), b * math.sin(2 * math.pi * u3))


def best_rotation(p, q):
    """The proper rotation K that takes the points p (about their centroid) closest to q (about
    theirs): the quaternion of the largest eigenvalue of Horn's key matrix, by Jacobi sweeps."""
    n = len(p)
    cp = [sum(v[k] for v in p) / n for k in range(3)]
    cq = [sum(v[k] for v in q) / n for k in range(3)]
    S = [[sum((p[i][a] - cp[a]) * (q[i][b] - cq[b]) for i in range(n)) for b in range(3)] for a in range(3)]
    N = [[S[0][0] + S[1][1] + S[2][2], S[1][2] - S[2][1], S[2][0] - S[0][2], S[0][1] - S[1][0]],
         [S[1][2] - S[2][1], S[0][0] - S[1][1] - S[2][2], S[0][1] + S[1][0], S[2][0] + S[0][2]],
         [S[2][0] - S[0][2], S[0][1] + S[1][0], -S[0][0] + S[1][1] - S[2][2], S[1][2] + S[2][1]],
         [S[0][1] - S[1][0], S[2][0] + S[0][2], S[1][2] + S[2][1], -S[0][0] - S[1][1] + S[2][2]]]
    V = [[1.0 if i == j else 0.0 for j in range(4)] for i in range(4)]
    for _ in range(60):
        off = sum(N[i][j] ** 2 for i in range(4) for j in range(i + 1, 4))
        if off < 1e-24:
            break
        for i in range(4):
            for j in range(i + 1, 4):
                if abs(N[i][j]) < 1e-300:
                    continue
                t = 0.5 * math.atan2(2 * N[i][j], N[j][j] - N[i][i])
                c, s = math.cos(t), math.sin(t)
                for k in range(4):
                    a, b = N[k][i], N[k][j]
                    N[k][i], N[k][j] = c * a - s * b, s * a + c * b
                for k in range(4):
                    a, b = N[i][k], N[j][k]
                    N[i][k], N[j][k] = c * a - s * b, s * a + c * b
                for k in range(4):
                    a, b = V[k][i], V[k][j]
                    V[k][i], V[k][j] = c * a - s * b, s * a + c * b
    best = max(range(4), key=lambda i: N[i][i])
    return quaternion_matrix(*[V[k][best] for k in range(4)])


class Crystal:
    def __init__(self, folder):
        # The published model: the CIF with atom sites, as the working files are written from it.
        sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "calculation"))
        import structure_model_files
        self.path, self.st = structure_model_files.model_structure(folder)
        self.ops = list(structure_model_files.space_group(self.path, self.st).operations())
        self.cell = self.st.cell
        self.frac2c = [list(row) for row in self.cell.orth.mat.tolist()]
        # x along a, y in the ab plane, z along c*: an upper triangular matrix
        if abs(self.frac2c[1][0]) + abs(self.frac2c[2][0]) + abs(self.frac2c[2][1]) > 1e-9:
            raise SystemExit("the Cartesian frame is not the crystal's: x along a, y in the ab plane")
        self.sites = {}
        self.occupancy = {}
        for s in self.st.sites:
            if s.element.name in ("H", "D"):
                continue
            self.sites[s.label] = (s.element.name, [s.fract.x, s.fract.y, s.fract.z], s.element.covalent_r)
            self.occupancy[s.label] = s.occ if s.occ else 1.0

    def cart(self, f):
        return matvec(self.frac2c, f)

    def nearest_image(self, label, near):
        """The image of the site nearest the fractional point `near`: (distance, fractional)."""
        best = None
        x = self.sites[label][1]
        for op in self.ops:
            y = op.apply_to_xyz(x)
            base = [y[k] - round(y[k] - near[k]) for k in range(3)]
            for a in (-1, 0, 1):
                for b in (-1, 0, 1):
                    for c in (-1, 0, 1):
                        f = [base[0] + a, base[1] + b, base[2] + c]
                        d = [f[k] - near[k] for k in range(3)]
                        dist = math.sqrt(sum(v * v for v in self.cart(d)))
                        if best is None or dist < best[0]:
                            best = (dist, f)
        return best

    def joined(self, label, at, other, other_at):
        """Whether the two atoms placed at `at` and `other_at` are bonded."""
        d = [other_at[k] - at[k] for k in range(3)]
        dist = math.sqrt(sum(v * v for v in self.cart(d)))
        return dist <= self.sites[label][2] + self.sites[other][2] + BOND_TOLERANCE

    def bonded(self, label, at, other):
        """The image of `other` bonded to the atom `label` placed at `at`, or None."""
        dist, f = self.nearest_image(other, at)
        limit = self.sites[label][2] + self.sites[other][2] + BOND_TOLERANCE
        return f if 0.1 < dist <= limit else None


def fragment_sites(crystal, core, first_shell, extend=()):
    """The core atoms placed as one connected group (each at the image bonded to the one before in
    a walk over the core's bonds), then, with `first_shell`, every other non-H atom bonded to them,
    then the atoms of occupancy 0.5 or more bonded to the first-shell atoms named in `extend`."""
    for label in core:
        if label not in crystal.sites:
            raise SystemExit("no non-H atom %s in the published model" % label)
    placed = {core[0]: crystal.sites[core[0]][1]}
    order = [core[0]]
    grew = True
    while grew:
        grew = False
        for label in core:
            if label in placed:
                continue
            for known in list(order):
                f = crystal.bonded(known, placed[known], label)
                if f is not None:
                    placed[label] = f
                    order.append(label)
                    grew = True
                    break
    if len(placed) != len(core):
        raise SystemExit("the core is not connected: " + ",".join(l for l in core if l not in placed))
    for label in core:
        partners = sum(1 for other in core if other != label and crystal.joined(label, placed[label], other, placed[other]))
        if partners < 2:
            raise SystemExit("%s is bonded to %d atoms of the core: not a ring" % (label, partners))
    sites = [(label, placed[label]) for label in core]
    if first_shell:
        for label in crystal.sites:
            if label in placed:
                continue
            for known in core:
                f = crystal.bonded(known, placed[known], label)
                if f is not None:
                    placed[label] = f
                    sites.append((label, f))
                    break
        for known in extend:
            if known not in placed or known in core:
                raise SystemExit("%s is not in the first shell of the core" % known)
            for label in crystal.sites:
                if label in placed or crystal.occupancy[label] < 0.5:
                    continue
                f = crystal.bonded(known, placed[known], label)
                if f is not None:
                    placed[label] = f
                    sites.append((label, f))
    return sites


def library_model(path, name):
    atoms, inside = [], False
    for line in open(path):
        words = line.split()
        if not words:
            continue
        if words[0] == "ATMOD":
            inside = len(words) > 1 and words[1] == name
            text = [line] if inside else []
            continue
        if inside:
            text.append(line)
            if words[0] == "ATOM":
                atoms.append((words[1], [float(v) for v in words[2:5]]))
            elif words[0] == "END":
                return atoms, "".join(text)
    raise SystemExit("no model %s in %s" % (name, path))


def numbers(m):
    return " ".join("%.10f" % m[i][j] for i in range(3) for j in range(3))


def main():
    if len(sys.argv) < 5:
        raise SystemExit(__doc__)
    folder, atmod, names, seed = sys.argv[1], sys.argv[2], sys.argv[3].split(","), sys.argv[4]
    core = [n for n in names if not n.startswith("+")]
    extend = [n[1:] for n in names if n.startswith("+")]
    crystal = Crystal(folder)
    library = seed == "library"
    sites = fragment_sites(crystal, core, first_shell=not library, extend=extend)
    cart = [crystal.cart(f) for _, f in sites]
    n = len(sites)
    centroid = [sum(v[k] for v in cart) / n for k in range(3)]
    frac_centroid = [sum(f[k] for _, f in sites) / n for k in range(3)]
    centred = [[v[k] - centroid[k] for k in range(3)] for v in cart]

    if library:
        name = sys.argv[6]
        model, text = library_model(sys.argv[5], name)
        if len(model) != n:
            raise SystemExit("model %s has %d atoms, the core %d" % (name, len(model), n))
        Q = [[1.0 if i == j else 0.0 for j in range(3)] for i in range(3)]
        points = [m for _, m in model]
        best = None
        # the model's atoms in order around the ring onto the core's: every start, both directions
        for start in range(n):
            for step in (1, -1):
                target = [centred[(start + step * i) % n] for i in range(n)]
                K = best_rotation(points, target)
                rms = math.sqrt(sum(sum((a - b) ** 2 for a, b in zip(matvec(K, p), t)) for p, t in zip(points, target)) / n)
                if best is None or rms < best[0]:
                    best = (rms, K, target)
        rms, R_true, ordered = best
        with open(atmod, "w") as f:
            f.write(text)
    else:
        name = sys.argv[5] if len(sys.argv) > 5 else "FRAG01"
        Q = random_rotation(int(seed))
        R_true = transpose(Q)
        points = [matvec(Q, v) for v in centred]
        ordered = centred
        rms = math.sqrt(sum(sum((a - b) ** 2 for a, b in zip(matvec(R_true, p), t)) for p, t in zip(points, centred)) / n)
        with open(atmod, "w") as f:
            f.write("ATMOD %-6s%8.3f CART\n" % (name, 1.0))
            for (label, _), p in zip(sites, points):
                f.write("ATOM  %-6s  %9.5f%9.5f%9.5f\n" % (label, p[0], p[1], p[2]))
            f.write("END\n")

    print("MODEL %s %d" % (name, n))
    for (label, fr), v in zip(sites, cart):
        print("SITE %s %s %.6f %.6f %.6f %.6f %.6f %.6f" % ((label, crystal.sites[label][0]) + tuple(fr) + tuple(v)))
    for label, (element, f, _) in crystal.sites.items():
        print("PUBLISHED %s %s %.6f %.6f %.6f" % ((label, element) + tuple(f)))
    for op in crystal.ops:
        rot = [[op.rot[i][j] // gemmi.Op.DEN for j in range(3)] for i in range(3)]
        print("OPERATOR " + " ".join("%d" % rot[i][j] for i in range(3) for j in range(3)) + " " +
              " ".join("%.6f" % (t / gemmi.Op.DEN) for t in op.tran))
    print("CENTROID %.6f %.6f %.6f" % tuple(frac_centroid))
    print("CARTESIAN_CENTROID %.6f %.6f %.6f" % tuple(centroid))
    print("FRAC2C " + numbers(crystal.frac2c))
    print("Q " + numbers(Q))
    print("R_TRUE " + numbers(R_true))
    print("FIT_RMS %.4f" % rms)


if __name__ == "__main__":
    main()
