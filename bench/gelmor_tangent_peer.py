#!/usr/bin/python3
"""The peer of the tangent-cycle benchmark: cctbx's triplet generation and one pass of its tangent
formula over the reflections of the phase expansion's table.

Usage: gelmor_tangent_peer.py <structure folder> <reflection list>

The reflection list holds one line per reflection of the table: h k l E phase (degrees) and 1
for a member of the starting set (0 otherwise). The reflections are moved into cctbx's asymmetric
unit with their phases. One repetition: dmtbx.triplet_generator over the reflections (every
relation, with weights) and one apply_tangent_formula from the given phases with the starting
set fixed and the relations drawn from it alone (use_fixed_only). Prints "READY <reflections>
reflections, <starting set> fixed, <relations> relations", then serves timed repetitions (peer_loop.py), each giving the number of phases it
changed by more than one degree and the times of the generation and of the tangent pass.
"""
import os
import sys
import time

import numpy as np
from cctbx import dmtbx, miller
from cctbx.array_family import flex

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, "..", "tests", "phase_expansion"))
from gelmor_phase_error import Model, phases_in_asu  # noqa: E402
from peer_loop import serve  # noqa: E402


def main():
    folder, listing = sys.argv[1], sys.argv[2]
    rows = [line.split() for line in open(listing) if line.strip()]
    hkl = [tuple(int(v) for v in r[:3]) for r in rows]
    e = [float(r[3]) for r in rows]
    p = [float(r[4]) for r in rows]
    f = [float(r[5]) for r in rows]
    model = Model(folder)
    idx, phases_deg, e_asu, fixed_asu = phases_in_asu(model, hkl, p, (e, f))
    ms = miller.set(model.symmetry, idx, anomalous_flag=False)
    amplitudes = flex.double(list(e_asu))
    start = flex.double(list(np.radians(phases_deg)))
    fixed = flex.bool([v > 0.5 for v in fixed_asu])

    def one():
        t0 = time.perf_counter()
        tg = dmtbx.triplet_generator(ms, amplitudes=amplitudes, max_relations_per_reflection=0,
                                     sigma_2_only=False, discard_weights=False)
        t1 = time.perf_counter()
        new = tg.apply_tangent_formula(amplitudes=amplitudes, phases_rad=start, selection_fixed=fixed,
                                       use_fixed_only=True, reuse_results=False)
        split[:] = [t1 - t0, time.perf_counter() - t1]
        return tg, new

    split = [0.0, 0.0]
    tg, new = one()
    shift = np.degrees(np.abs(np.angle(np.exp(1j * (np.array(list(new)) - np.array(list(start)))))))
    moved = int((shift > 1.0).sum())

    def work():
        one()
        return "%d phases moved; generation %.3f ms, tangent pass %.3f ms" % (moved, 1e3 * split[0], 1e3 * split[1])

    serve("%d reflections, %d fixed, %d relations" % (len(idx), int(fixed.count(True)), sum(tg.n_relations())), work)


if __name__ == "__main__":
    main()
