#!/usr/bin/python3
"""Damages the data of a compound in a working folder, as the verdict's cases need them: the
reflection file (SHELX HKLF 4, `<code>.hkl` in any letter case) or the crystal input `crysin`.

Usage: damaged_data.py <folder> <code> <recipe> [arguments]

Recipes:
  noise F SEED          each intensity times (1 + F N(0,1)); the sigmas as they were
  weak P SEED           to each intensity a normal error of the P-th percentile of the
                        intensities, the sigmas grown to match (a weak crystal's counting noise)
  background P          the P-th percentile of the intensities subtracted from each (a background
                        taken too high)
  twin F                merged intensities of a twin by the two-fold about c:
                        (1 - F) I(h k l) + F I(-h -k l) (a reflection whose partner was not
                        measured keeps its own)
  element OLD NEW       the element OLD of the formula (crysin's FORMUL record) given as NEW
  subset N SEED         N reflection records drawn at random
Prints "DAMAGED <recipe> <records written>".
"""
import sys
from pathlib import Path

import numpy as np


def hkl_of(work, code):
    for f in Path(work).iterdir():
        if f.name.lower() == code.lower() + ".hkl":
            return f
    raise SystemExit("no %s.hkl in %s" % (code, work))


def hkl_records(path):
    out = []
    for line in Path(path).read_text().splitlines():
        if not line.strip():
            break
        h, k, l = int(line[0:4]), int(line[4:8]), int(line[8:12])
        if h == k == l == 0:
            break
        out.append((h, k, l, float(line[12:20]), float(line[20:28])))
    return out


def f8(v):
    """A number in an F8 field of an HKLF 4 record, with as many decimals as fit."""
    for d in (2, 1, 0):
        t = "%8.*f" % (d, v)
        if len(t) == 8:
            return t
    raise SystemExit("%g does not fit an F8 field" % v)


def write_hkl(path, records):
    with open(path, "w") as f:
        for h, k, l, i, s in records:
            f.write("%4d%4d%4d%s%s\n" % (h, k, l, f8(i), f8(s)))
        f.write("%4d%4d%4d%s%s\n" % (0, 0, 0, f8(0.0), f8(0.0)))


def crysin_item(work, key):
    for line in (Path(work) / "crysin").read_text().splitlines():
        if line.startswith(key + " "):
            return line[len(key):].strip()
    raise SystemExit("no %s in crysin of %s" % (key, work))


def noise(recs, fraction, seed):
    rng = np.random.default_rng(int(seed))
    return [(h, k, l, i * (1.0 + float(fraction) * rng.normal()), s) for h, k, l, i, s in recs]


def weak(recs, percentile, seed):
    c = float(np.percentile([r[3] for r in recs], float(percentile)))
    rng = np.random.default_rng(int(seed))
    return [(h, k, l, i + c * rng.normal(), float(np.hypot(s, c))) for h, k, l, i, s in recs]


def background(recs, percentile):
    c = float(np.percentile([r[3] for r in recs], float(percentile)))
    return [(h, k, l, i - c, s) for h, k, l, i, s in recs]


def twin(recs, fraction, work):
    from cctbx import crystal, miller, sgtbx
    from cctbx.array_family import flex
    f = float(fraction)
    cell = [float(v) for v in crysin_item(work, "CELL").split()[:6]]
    cs = crystal.symmetry(unit_cell=cell, space_group_info=sgtbx.space_group_info(crysin_item(work, "SPGR")))
    ms = miller.set(cs, flex.miller_index([r[:3] for r in recs]), anomalous_flag=False)
    a = miller.array(ms, data=flex.double([r[3] for r in recs]), sigmas=flex.double([r[4] for r in recs]))
    merged = a.merge_equivalents().array()
    value = {tuple(h): (i, s) for h, i, s in zip(merged.indices(), merged.data(), merged.sigmas())}
    partners = miller.set(cs, flex.miller_index([(-h, -k, l) for h, k, l in merged.indices()]),
                          anomalous_flag=False).map_to_asu()
    out = []
    for h, p in zip(merged.indices(), partners.indices()):
        i1, s1 = value[tuple(h)]
        i2, s2 = value.get(tuple(p), (i1, s1))
        out.append((h[0], h[1], h[2], (1 - f) * i1 + f * i2, float(np.hypot((1 - f) * s1, f * s2))))
    return out


def subset(recs, n, seed):
    rng = np.random.default_rng(int(seed))
    keep = sorted(rng.choice(len(recs), size=min(int(n), len(recs)), replace=False))
    return [recs[i] for i in keep]


def element(work, old, new):
    path = Path(work) / "crysin"
    out = []
    for line in path.read_text().splitlines():
        if line.startswith("FORMUL"):
            w = line[6:].split()
            w = [new if (i % 2 == 0 and t == old) else t for i, t in enumerate(w)]
            line = "FORMUL    " + " ".join("%-3s%6.2f" % (w[i], float(w[i + 1])) for i in range(0, len(w), 2))
        out.append(line)
    path.write_text("\n".join(out) + "\n")


def damage(work, code, recipe, *args):
    """Applies the recipe in the folder; gives the number of records written (0 for crysin)."""
    if recipe == "element":
        element(work, *args)
        return 0
    path = hkl_of(work, code)
    recs = hkl_records(path)
    if recipe == "noise":
        out = noise(recs, *args)
    elif recipe == "weak":
        out = weak(recs, *args)
    elif recipe == "background":
        out = background(recs, *args)
    elif recipe == "twin":
        out = twin(recs, args[0], work)
    elif recipe == "subset":
        out = subset(recs, *args)
    else:
        raise SystemExit("no recipe " + recipe)
    write_hkl(path, out)
    return len(out)


def main():
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    work, code, recipe = sys.argv[1:4]
    print("DAMAGED %s %d" % (recipe, damage(work, code, recipe, *sys.argv[4:])))


if __name__ == "__main__":
    main()
