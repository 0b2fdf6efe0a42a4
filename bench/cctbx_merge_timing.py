#!/usr/bin/python3
"""Time cctbx for the read and merge that the merge benchmark measures.

Usage: cctbx_merge_timing.py <cif> <hkl>

A peer of bench_compare.hpp (see peer_loop.py): each repetition reads the SHELX HKLF 4 file with
iotbx, removes the systematic absences and merges the symmetry equivalents and Friedel mates
(merge_equivalents, non-anomalous), and gives "<records> <merged>".
"""
import os
import sys

import gemmi
from cctbx import crystal, sgtbx, uctbx
from iotbx import reflection_file_reader

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from peer_loop import serve  # noqa: E402


def symmetry(cif):
    block = gemmi.cif.read(cif).sole_block()
    cell = [float(block.find_value("_cell_" + k).split("(")[0]) for k in
            ("length_a", "length_b", "length_c", "angle_alpha", "angle_beta", "angle_gamma")]
    sg = sgtbx.space_group()
    for tag in ("_space_group_symop_operation_xyz", "_symmetry_equiv_pos_as_xyz"):
        ops = block.find_values(tag)
        if len(ops) > 0:
            for op in ops:
                sg.expand_smx(sgtbx.rt_mx(gemmi.cif.as_string(op).replace(" ", "")))
            break
    return crystal.symmetry(unit_cell=uctbx.unit_cell(cell), space_group_info=sgtbx.space_group_info(group=sg))


def main():
    cs = symmetry(sys.argv[1])
    hkl = sys.argv[2]

    def work():
        arrays = reflection_file_reader.any_reflection_file(hkl + "=hklf4").as_miller_arrays(crystal_symmetry=cs)
        data = arrays[0]
        data = data.select(~data.sys_absent_flags().data())
        merged = data.as_non_anomalous_array().merge_equivalents().array()
        return "%d %d" % (arrays[0].size(), merged.size())

    serve("iotbx hklf reader and merge_equivalents", work)


if __name__ == "__main__":
    main()
