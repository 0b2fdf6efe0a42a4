#!/usr/bin/python3
"""The peer of the road-from-the-data-alone benchmark: cctbx's charge flipping
(smtbx.ab_initio.charge_flipping, the weak-reflection-improved flipping on quasi-normalised
amplitudes, as scripts/validate_roads.py runs it) on a structure's reflection file.

Usage: flip_road_peer.py <structure folder> <reflection file (SHELX HKLF 4)>

One repetition reads the file, merges it in the published model's group and solves it, from a
new random seed (1, 2, ...): the charge flipping's time to a solution depends on its random start.
A start that ends without a solution (or with an error of the solver, which some seeds meet) is
followed by one from the next seed, up to three, and the repetition's time is the sum: the time
to a solution. It is the process's CPU time (time.process_time). The solution's map is searched for peaks and matched with the
published non-H sites (the comparison of validate_roads.py). Prints "READY <structure>", then
serves the repetitions (peer_loop.py protocol; the time given is CPU time), each giving
"solved|not solved <n> of <m> sites, peak memory <kB> kB".
"""
import os
import resource
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, "..", "scripts"))

import validate_roads  # noqa: E402

# Starts of the solver a repetition tries at most.
kMostTries = 3


def main():
    folder, hkl = sys.argv[1], sys.argv[2]
    name = os.path.basename(os.path.normpath(folder))
    work = os.path.dirname(os.path.abspath(hkl))
    count = [0]

    def work_once():
        # a repetition runs till a solution, as a user would start the flipping again: a start
        # that ends without one, or with an error of the solver, counts and the next seed follows
        total, tries, text = 0.0, 0, ""
        while tries < kMostTries:
            tries += 1
            count[0] += 1
            t0 = time.process_time()
            try:
                seconds, text, solved = validate_roads.charge_flipping(
                    name, validate_roads.Path(work), os.path.basename(hkl), None, seed=count[0], clock=time.process_time)
                total += seconds
            except Exception as e:  # the solver's own failure on this seed
                total += time.process_time() - t0
                text, solved = "failed (%s)" % type(e).__name__, False
            if solved:
                break
        peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        return total, "%s after %d start(s), peak memory %d kB" % (text, tries, peak)

    # the loop of peer_loop.py, with the CPU time the repetition measured itself
    print("READY " + name, flush=True)
    for line in sys.stdin:
        if line.strip() != "RUN":
            continue
        seconds, found = work_once()
        print("TIME %.9f %s" % (seconds, found), flush=True)


if __name__ == "__main__":
    main()
