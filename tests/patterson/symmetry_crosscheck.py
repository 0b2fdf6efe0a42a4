#!/usr/bin/python3
"""Symmetry images and site occupancies beside cctbx's space-group tables.

The space group and the cell come from the structure's CIF (read with gemmi), the group itself
from cctbx's interpretation of the CIF's Hermann-Mauguin symbol.

Usage:
  symmetry_crosscheck.py images <cif> <images file>
      The images file holds lines "P x y z" (a point) each followed by lines "I x y z" (its images
      as computed by the program). For every point, the images modulo 1 must be the images of
      cctbx's space_group.all_ops() modulo 1, as multisets. Prints
        GROUP <symbol> <order_z>
        POINTS <n>
        BAD <point number> <what>           (one line per point that does not agree)
  symmetry_crosscheck.py sites <cif> <seed>
      Points on every Wyckoff position of the group (random free parameters) and 0.5 A off them in
      a random direction, with the occupancy factor cctbx's site symmetry gives them for a
      coincidence distance of 0.7 A, multiplicity / order_z. A point whose images lie within 0.03 A
      of 0.7 A of each other, or whose "within 0.7 A" relation among its images is not an
      equivalence (so that no site symmetry is defined by the distance alone), is left out. Prints
        GROUP <symbol> <order_z>
        SITE <kind on/off> <letter> x y z <occupancy>
        LEFTOUT <n>
"""
import random
import sys

import gemmi
import numpy as np
from cctbx import sgtbx, uctbx

COINCIDENCE = 0.7
MARGIN = 0.03


def number(text):
    return float(text.split("(")[0])


def group_and_cell(cif_path):
    doc = gemmi.cif.read(cif_path)
    for block in doc:
        symbol = None
        for tag in ("_space_group_name_H-M_alt", "_symmetry_space_group_name_H-M"):
            value = block.find_value(tag)
            if value and value not in ("?", "."):
                symbol = gemmi.cif.as_string(value)
                break
        cell = [block.find_value("_cell_" + t) for t in
                ("length_a", "length_b", "length_c", "angle_alpha", "angle_beta", "angle_gamma")]
        if symbol and all(cell):
            return sgtbx.space_group_info(symbol), uctbx.unit_cell([number(c) for c in cell])
    raise SystemExit("no space group symbol and cell in " + cif_path)


def mod1(v):
    return np.asarray(v, dtype=float) - np.floor(np.asarray(v, dtype=float))


def same_mod1(a, b, tol=1e-4):
    d = np.asarray(a) - np.asarray(b)
    d -= np.round(d)
    return bool(np.all(np.abs(d) < tol))


def compare_images(info, path):
    group = info.group()
    ops = group.all_ops()
    points = []
    for line in open(path):
        words = line.split()
        if not words:
            continue
        values = [float(w) for w in words[1:4]]
        if words[0] == "P":
            points.append((values, []))
        elif words[0] == "I":
            points[-1][1].append(values)
    print("GROUP", str(info).replace(" ", ""), group.order_z())
    print("POINTS", len(points))
    for n, (p, ours) in enumerate(points, 1):
        ref = [mod1(op * tuple(p)) for op in ops]
        if len(ours) != len(ref):
            print("BAD", n, "images %d, cctbx %d" % (len(ours), len(ref)))
            continue
        left = list(ref)
        for img in ours:
            hit = next((k for k, r in enumerate(left) if same_mod1(img, r)), None)
            if hit is None:
                print("BAD", n, "image %s is not one of cctbx's" % (img,))
                break
            left.pop(hit)


def image_distances(cell, group, site):
    images = [op * tuple(site) for op in group.all_ops()]
    n = len(images)
    d = np.zeros((n, n))
    for i in range(n):
        for j in range(i + 1, n):
            d[i, j] = d[j, i] = cell.mod_short_distance(images[i], images[j])
    return d


def clear_case(cell, group, site):
    d = image_distances(cell, group, site)
    if np.any(np.abs(d - COINCIDENCE) < MARGIN):
        return False
    close = (d <= COINCIDENCE).astype(int)
    return bool(np.all((close @ close > 0) <= (close > 0)))


def occupancy(cell, group, site):
    ss = sgtbx.site_symmetry(cell, group, tuple(site), min_distance_sym_equiv=COINCIDENCE,
                             assert_min_distance_sym_equiv=False)
    return ss.multiplicity() / group.order_z()


def sites(info, cell, seed):
    rng = random.Random(seed)
    group = info.group()
    table = info.wyckoff_table()
    print("GROUP", str(info).replace(" ", ""), group.order_z())
    left_out = 0
    for k in range(table.size()):
        position = table.position(k)
        for _ in range(3):
            p = (rng.uniform(-1, 2), rng.uniform(-1, 2), rng.uniform(-1, 2))
            on = position.special_op() * p
            direction = np.array([rng.gauss(0, 1) for _ in range(3)])
            direction *= 0.5 / np.linalg.norm(direction)
            off = tuple(np.asarray(on) + np.asarray(cell.fractionalize(tuple(direction))))
            for kind, site in (("on", on), ("off", off)):
                if not clear_case(cell, group, site):
                    left_out += 1
                    continue
                print("SITE", kind, position.letter(), "%.8f %.8f %.8f" % tuple(site),
                      "%.8f" % occupancy(cell, group, site))
    print("LEFTOUT", left_out)


def main():
    mode, cif_path = sys.argv[1], sys.argv[2]
    info, cell = group_and_cell(cif_path)
    if mode == "images":
        compare_images(info, sys.argv[3])
    elif mode == "sites":
        sites(info, cell, int(sys.argv[3]))
    else:
        raise SystemExit("unknown mode " + mode)


if __name__ == "__main__":
    main()
