#!/usr/bin/python3
"""A result file and its reflection file as SHELXL takes them, read by cctbx.

Usage: shelxl_files.py <res file>

The instruction file is parsed whole by cctbx's SHELX reader in its strict mode (strictly_shelxl:
what SHELXL refuses is refused), the atoms, the symmetry and the instructions, among them HKLF; the
reflections are read from the file SHELXL reads beside it, the same name with .hkl, in the form
the HKLF record names (HKLF 4: h k l, F squared and its sigma), with the symmetry of the result file.

Prints
  GROUP <space group>
  WAVELENGTH <wavelength of the CELL record>
  ATOMS <atoms>
  HKLF <the reflection file format the HKLF record names>
  REFLECTIONS <records read> <intensities: yes or no>
A file that cannot be read ends the script with cctbx's error (exit status 1).
"""
import os
import sys

import iotbx.shelx
from iotbx.reflection_file_reader import any_reflection_file


def main():
    res = sys.argv[1]
    builder = iotbx.shelx.parse_smtbx_refinement_model(filename=res, strictly_shelxl=True)
    structure = builder.structure
    print("GROUP %s" % structure.space_group_info())
    print("WAVELENGTH %.5f" % builder.wavelength_in_angstrom)
    print("ATOMS %d" % structure.scatterers().size())
    print("HKLF %s" % builder.reflection_file_format)
    hkl = os.path.splitext(res)[0] + ".hkl"
    arrays = any_reflection_file("%s=%s" % (hkl, builder.reflection_file_format)).as_miller_arrays(
        crystal_symmetry=structure)
    print("REFLECTIONS %d %s" % (arrays[0].size(), "yes" if arrays[0].is_xray_intensity_array() else "no"))


if __name__ == "__main__":
    main()
