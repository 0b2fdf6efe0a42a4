#!/usr/bin/env bash
# Makes the heavy-atom example compound BR4SYN: a synthetic molecule of four Br and twenty-four C,
# N and O atoms in P2_1/c (a = 10.93, b = 13.52, c = 14.61 A, beta = 97.3 deg, Z = 4), built from
# a fixed random seed, with intensities calculated by cctbx to 0.8 A (Mo K-alpha) and noise of
# counting statistics added. The Br come in two pairs, each nearly repeated by the translation
# (1/2, 1/2, 0) that P2_1/c does not have: the heavy atoms alone are close to a C-centred cell, so
# more than one set of heavy-atom sites fits the Patterson map and the heavy-atom job ranks
# several by their R2. Files: br4syn.ins (cell, symmetry, contents), br4syn.hkl (SHELX HKLF 4) and
# atlit, the whole model as the reference set that the Fourier recycling compares its result with.
# Run with the system's Python, which has cctbx; the files come out the same every time.
set -euo pipefail
cd "$(dirname "$0")"
/usr/bin/python3 ../../tests/patterson/synthetic_heavy_atoms.py write p21c-four-pseudo . BR4SYN
/usr/bin/python3 ../../tests/patterson/synthetic_heavy_atoms.py reference p21c-four-pseudo . BR4SYN
