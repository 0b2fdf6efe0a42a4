"""The loop of a peer script in the benchmarks' comparisons (see bench_compare.hpp).

serve(ready, work): prints "READY <ready>", then for every line "RUN" on standard input runs
work() once, timed on the wall clock around the call alone, and prints "TIME <seconds> <what
work() gave>". The end of the input ends the loop.
"""
import sys
import time


def serve(ready, work):
    print("READY " + ready, flush=True)
    for line in sys.stdin:
        if line.strip() != "RUN":
            continue
        t0 = time.perf_counter()
        found = work()
        dt = time.perf_counter() - t0
        print("TIME %.9f %s" % (dt, found), flush=True)
