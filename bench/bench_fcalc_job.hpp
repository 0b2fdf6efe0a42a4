// A real FCALC job run in-process, for the benchmarks that time passes over its reflection store:
// the published model of a shared structure written by the tests' model-file script into the
// current folder, the job run through the program entry, the stored reflections kept.
#pragma once

#include <vector>

#include "bench_job.hpp"
#include "reflections/reflection_store.hpp"

namespace tormex::bench {

// One stored reflection of the job: indices, sin(theta)/lambda and its square, F.
struct Stored {
    float h, k, l, stl, stl2, fo;
};

// The FCALC job of the structure `folder` (compound code `code`) in the current folder, its
// stored reflections appended to `stored`; false when the job did not end normally.
inline bool run_fcalc_job(const char* folder, const char* code, std::vector<Stored>& stored) {
    if (!write_model_files(folder, code)) return false;
    // default parameters, the atom file as it is, no expansion
    if (run_job(code, "FCALC", "Y\nY\nN\n") != 0) return false;
    for (const StoredReflection& r : stored_reflections()) {
        stored.push_back({r.HKL(1), r.HKL(2), r.HKL(3), r.STL, r.STL2, r.FOBS});
    }
    return true;
}

}  // namespace tormex::bench
