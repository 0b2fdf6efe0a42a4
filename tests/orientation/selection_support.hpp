// What the tests of the region and peak-selection steps share: a point list as the significance
// step leaves it, and the scan sets the steps append.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "orientation/orientation_run.hpp"
#include "runtime/registers.hpp"
#include "orientation/patterson_store_support.hpp"

namespace tormex::test::orient {

// One point of the rotation map: angles in degrees and the significance of its first function.
struct Pt {
    float A, B, C;
    int32_t sig;
};

// The point list of the run of one function, every point from a scan set of its own (so no
// collapse of a set's points), no cut, and the scan run NRUN of the current model.
inline void set_points(OrientRun& run, const std::vector<Pt>& pts, int32_t NRUN) {
    PointListRecord& p = run.points;
    p.NPKS = static_cast<int32_t>(pts.size());
    p.MMM3 = 1;
    p.IMIN = 0;
    for (int32_t i = 1; i <= p.NPKS; ++i) {
        const Pt& q = pts[static_cast<std::size_t>(i - 1)];
        p.NPIK(i) = i;
        p.APIK(i) = q.A;
        p.BPIK(i) = q.B;
        p.CPIK(i) = q.C;
        p.ISIG(i) = q.sig;
        p.ISIG3(i, 1) = q.sig;
    }
    run.NRUN = NRUN;
}

// One scan set of the table: begin, increment and count of A, B and C.
struct ScanSet {
    float begin[3];
    float step[3];
    int32_t count[3];
};

inline ScanSet scan_set(const OrientRun& run, int32_t M) {
    const ScandaRecord& s = run.SCANDA;
    ScanSet set{};
    for (int j = 1; j <= 3; ++j) {
        set.begin[j - 1] = s.PAR1(j, M);
        set.step[j - 1] = s.PAR2(j, M);
        set.count[j - 1] = s.NPAR(j, M);
    }
    return set;
}

inline std::vector<ScanSet> scan_sets(const OrientRun& run) {
    std::vector<ScanSet> sets;
    for (int32_t M = 1; M <= run.SCANDA.MPAR; ++M) sets.push_back(scan_set(run, M));
    return sets;
}

}  // namespace tormex::test::orient
