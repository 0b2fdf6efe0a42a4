#!/usr/bin/python3
"""The space groups of a Laue class and lattice in every setting of cctbx's table of settings
(monoclinic unique axes and cell choices, orthorhombic axis permutations, origin choices,
rhombohedral groups on hexagonal and on rhombohedral axes) whose rotations and centring are those of
the class in the cell's axes as they stand: the reference of groups_of_laue_class.

Usage: laue_class_groups.py SYMBOL ...   each symbol names a group of the class (its Laue group with
                                          lattice is the class)

Prints for each symbol "CLASS <symbol>" and the Laue group with lattice as "OPS <x,y,z> ...", then
one line "GROUP <symbol of the setting> OPS <x,y,z> ..." for each setting of the class (every
operator of the group, centring and inversion included).
"""
import sys

from cctbx import sgtbx


def ops_text(ops):
    return " ".join(o.as_xyz().replace(" ", "") for o in ops)


def laue_with_lattice(group):
    """The rotations and their negatives (as tuples) and the centring vectors (in 24ths)."""
    rotations = set()
    for op in group.all_ops():
        r = op.r().num()
        rotations.add(tuple(r))
        rotations.add(tuple(-x for x in r))
    centring = set()
    for t in group.ltr():
        centring.add(tuple((24 * x // t.den()) % 24 for x in t.num()))
    return frozenset(rotations), frozenset(centring)


def laue_group_ops(rotations, centring):
    ops = []
    for r in sorted(rotations):
        for c in sorted(centring):
            ops.append(sgtbx.rt_mx(sgtbx.rot_mx(r), sgtbx.tr_vec(c, 24)))
    return ops


def main():
    settings = []
    for symbols in sgtbx.space_group_symbol_iterator():
        group = sgtbx.space_group(sgtbx.space_group_symbols(symbols.universal_hermann_mauguin()))
        settings.append((symbols.universal_hermann_mauguin(), group))
    for symbol in sys.argv[1:]:
        target = laue_with_lattice(sgtbx.space_group_info(symbol).group())
        print("CLASS", symbol.replace(" ", "_"))
        print("OPS", ops_text(laue_group_ops(*target)))
        for name, group in settings:
            if laue_with_lattice(group) == target:
                print("GROUP", name.replace(" ", "_"), "OPS", ops_text(group.all_ops()))


if __name__ == "__main__":
    main()
