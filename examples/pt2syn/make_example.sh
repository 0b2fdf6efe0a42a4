#!/usr/bin/env bash
# Makes the heavy-atom example compound PT2SYN: a synthetic molecule of two Pt and twenty C, N and
# O atoms in P2_1/c (a = 9.87, b = 12.41, c = 14.13 A, beta = 101.6 deg, Z = 4), built from a fixed
# random seed, with intensities calculated by cctbx to 0.8 A (Mo K-alpha) and noise of counting
# statistics added: pt2syn.ins (cell, symmetry, contents), pt2syn.hkl (SHELX HKLF 4) and atlit,
# the whole model as the reference set that the Fourier recycling compares its result with.
# Run with the system's Python, which has cctbx; the files come out the same every time.
set -euo pipefail
cd "$(dirname "$0")"
/usr/bin/python3 ../../tests/patterson/synthetic_heavy_atoms.py write p21c-two . PT2SYN
/usr/bin/python3 ../../tests/patterson/synthetic_heavy_atoms.py reference p21c-two . PT2SYN
