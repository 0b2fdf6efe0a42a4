#!/usr/bin/python3
"""The peer of the road-from-the-data-alone benchmark: cctbx's charge flipping
(smtbx.ab_initio.charge_flipping, the weak-reflection-improved flipping on quasi-normalised
amplitudes, as scripts/validate_roads.py runs it) on a structure's reflection file.

Usage: flip_road_peer.py <structure folder> <reflection file (SHELX HKLF 4)>

One repetition reads the file, merges it in the published model's group and solves it, from the
random seed of the repetition's number (1, 2, ...): the charge flipping's time to a solution
depends on its random start, as ours does on its seeds. Its time is the process's CPU time of the
repetition (time.process_time). The solution's map is searched for peaks and matched with the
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


def main():
    folder, hkl = sys.argv[1], sys.argv[2]
    name = os.path.basename(os.path.normpath(folder))
    work = os.path.dirname(os.path.abspath(hkl))
    count = [0]

    def work_once():
        count[0] += 1
        seconds, text, _ = validate_roads.charge_flipping(name, validate_roads.Path(work), os.path.basename(hkl), None,
                                                          seed=count[0], clock=time.process_time)
        peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        return seconds, "%s, peak memory %d kB" % (text, peak)

    # the loop of peer_loop.py, with the CPU time the repetition measured itself
    print("READY " + name, flush=True)
    for line in sys.stdin:
        if line.strip() != "RUN":
            continue
        seconds, found = work_once()
        print("TIME %.9f %s" % (seconds, found), flush=True)


if __name__ == "__main__":
    main()
