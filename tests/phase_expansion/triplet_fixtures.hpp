// A working table for the triplet passes built straight from a list of reflections (records,
// address table, working list, sine table), the symmetry equivalents of a reflection formed from
// the operators alone, for brute-force references that do not use the packed index, and a test
// frame for the stages that report in the auxiliary listing.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "gelmor_fixtures.hpp"
#include "kernel/file_fixtures.hpp"

#include "kernel/crystal_data_record.hpp"
#include "phase_expansion/difta.hpp"
#include "phase_expansion/packed_index.hpp"
#include "phase_expansion/sine_table.hpp"
#include "phase_expansion/symmetry_equivalents.hpp"
#include "phase_expansion/table_rows.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"
#include "test_support.hpp"

namespace tormex::test {

// One record of the working table: indices, E W x 100 (word 2), phase (word 3), E x 100
// (word 7), the weight sum it starts with (word 6), and whether it is in the working list.
struct WorkRow {
    int32_t h, k, l;
    int32_t ew;
    int32_t phase;
    int32_t e = 200;
    bool listed = true;
    int32_t f0 = 0;
};

// The working table of rows (7-word records from base MCT), the address table filled from the
// equivalents of every row as the origin fixation fills it, the working list of the listed rows
// in table order, and the sine table. The group and the index box must be set first.
inline void load_work_table(const std::vector<WorkRow>& rows) {
    DiftaRecord& DIFTA = gelmor_run().DIFTA;
    WordClampCount& clamps = gelmor_run().clamps;
    DiftaRecord& D = DIFTA;
    D.record_words = kWorkingRowWords;
    for (int32_t q = 1; q <= D.MCT; ++q) D.ITAB(q) = 0;
    int32_t r = 0;
    for (const WorkRow& w : rows) {
        ++r;
        const int32_t K = D.MCT + kWorkingRowWords * (r - 1);
        const FArray<int32_t, 3> H = {w.h, w.k, w.l};
        const TripletRow row = triplet_row(D, K);
        row.packed_index() = to_word(INPACK(D, H), clamps);
        row.weighted_e() = to_word(w.ew, clamps);
        row.phase() = to_word(w.phase, clamps);
        row.cos_sum() = 0;
        row.sin_sum() = 0;
        row.weight_sum() = to_word(w.f0, clamps, 32767);
        row.e1_code() = to_word(w.e, clamps);
        KladRecord klad;
        int32_t N = 1;
        const CrysaRecord& crystal = test::gelmor_run().crystal;
        SYMEQ(D, symmetry_operators(crystal, test::gelmor_run().settings.treat_as_p1), H, N, klad);
        for (int32_t j = 1; j <= N; ++j) {
            if (std::abs(klad.ICODE(1, j)) > D.MAXHKL(1) || std::abs(klad.ICODE(2, j)) > D.MAXHKL(2) ||
                std::abs(klad.ICODE(3, j)) > D.MAXHKL(3))
                continue;
            const int32_t p = klad.ICODE(4, j);
            D.ITAB(std::abs(p)) = to_word(address_entry(r, klad.ISHIFT(j), p > 0 ? 1 : -1), clamps, 32767);
        }
    }
    D.NCT = D.MCT + 7 * (r - 1);
    D.INCA4 = 4;
    D.MARKA4 = D.NCT + D.record_words - D.INCA4;
    D.ISTO4 = D.MARKA4;
    D.MAXA4 = kItabWords - D.INCA4;
    r = 0;
    for (const WorkRow& w : rows) {
        ++r;
        const FArray<int32_t, 3> H = {w.h, w.k, w.l};
        if (w.listed) IITAB4(D, H, D.MCT + kWorkingRowWords * (r - 1), clamps);
    }
    QM38();
}

// A reflection and the phase it has relative to a stored one.
struct Equivalent {
    int32_t h[3];
    double shift;  // degrees added to the phase of the reflection it came from
};

// The distinct equivalents H R of H under the stored operators (only the first when the data
// are expanded to P1), with the shift -360 H.t; an equivalent equal to +-an earlier one is not
// counted again.
inline std::vector<Equivalent> equivalents_of(const int32_t H[3]) {
    std::vector<Equivalent> v;
    const int32_t nops = test::gelmor_run().settings.treat_as_p1 ? 1 : CRYSA.NSYMM;
    for (int32_t m = 1; m <= nops; ++m) {
        Equivalent e{};
        double t = 0.0;
        for (int c = 1; c <= 3; ++c) {
            e.h[c - 1] = 0;
            for (int r = 1; r <= 3; ++r) e.h[c - 1] += H[r - 1] * CRYSA.IRSYMM(r, c, m);
            t += H[c - 1] * static_cast<double>(CRYSA.TSYMM(c, m));
        }
        e.shift = -360.0 * t;
        bool again = false;
        for (const Equivalent& o : v) {
            bool same = true, opposite = true;
            for (int c = 0; c < 3; ++c) {
                same = same && o.h[c] == e.h[c];
                opposite = opposite && o.h[c] == -e.h[c];
            }
            again = again || same || opposite;
        }
        if (!again) v.push_back(e);
    }
    return v;
}

inline int32_t fold_phase(double phi) {
    long p = std::lround(phi) % 360;
    if (p <= 0) p += 360;
    return static_cast<int32_t>(p);
}

// Each test in its own folder from a fresh process state, with both listings open; lis2() flushes
// the spools and gives the auxiliary listing as it stands.
class ListingStageTest : public ::testing::Test {
protected:
    TempWorkDir dir;
    void SetUp() override {
        reset_process_state();
        open_listings();
    }
    static std::vector<std::string> lis2() {
        WR24();
        Units::instance().sync_all();
        return file_records("lis2");
    }
};

}  // namespace tormex::test
