#!/usr/bin/python3
"""Reference form factors for the structure-factor table tests, computed with cctbx.

Usage: cctbx_form_factors.py <wavelength> <element> [<element> ...]

For every element and sin(theta)/lambda of 0 to 1.2 in steps of 0.05 prints
"FF <element> <sin(theta)/lambda> <f0> <f'>": f0 from the four-Gaussian fit of International
Tables Vol. C (1992) and f' from the Sasaki tables at the wavelength (0 where they hold none).
"""
import sys

from cctbx.eltbx import sasaki, xray_scattering


def main():
    wavelength = float(sys.argv[1])
    for label in sys.argv[2:]:
        gaussians = xray_scattering.it1992(label).fetch()
        try:
            fp = sasaki.table(label).at_angstrom(wavelength).fp()
        except (ValueError, RuntimeError):
            fp = 0.0
        for n in range(25):
            stol = 0.05 * n
            print("FF %s %.4f %.6f %.6f" % (label, stol, gaussians.at_stol(stol), fp))


if __name__ == "__main__":
    main()
