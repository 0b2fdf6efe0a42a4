// Small hand-built states of the phase expansion for the tests: crystal data of P1, P2_1 and
// P2_1/c, a primitive index box with its packing constants, and a reflection table in the 8-word
// form the input stage leaves behind the address table, with the run values that go with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/crystal_data_record.hpp"
#include "kernel/crystal_setup.hpp"
#include "kernel/item_files.hpp"
#include "kernel/shared_records.hpp"
#include "phase_expansion/difta.hpp"
#include "phase_expansion/packed_index.hpp"
#include "phase_expansion/table_rows.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "run_fixture.hpp"
#include "test_support.hpp"

namespace tormex::test {

// Crystal data of three groups, stored operators only (inversion and centring are not stored).
inline void load_gelmor_group(const std::vector<std::string>& ops, int icent, int ilaue, int iuniq, int isyst) {
    set_group(ops, icent, 1);
    CRYSA.ILAUE = ilaue;
    CRYSA.IUNIQ = iuniq;
    CRYSA.ISYST = isyst;
    take_crystal();
}
inline void load_gelmor_p1() {
    load_gelmor_group({"x,y,z"}, 1, 1, 0, 1);
    set_cell(7.0, 8.0, 9.0, 90.0, 90.0, 90.0);
    take_crystal();
}
inline void load_gelmor_p21() {
    load_gelmor_group({"x,y,z", "-x,y+1/2,-z"}, 1, 2, 2, 2);
    set_cell(7.0, 8.0, 9.0, 90.0, 100.0, 90.0);
    take_crystal();
}
inline void load_gelmor_p21c() {
    load_gelmor_group({"x,y,z", "-x,y+1/2,-z+1/2"}, 2, 2, 2, 2);
    set_cell(7.0, 8.0, 9.0, 90.0, 100.0, 90.0);
    take_crystal();
}

// A primitive index box (no lattice compression) and its packing constants, in the test's run.
inline void set_primitive_box(int32_t maxh, int32_t maxk, int32_t maxl) {
    DiftaRecord& DIFTA = gelmor_run().DIFTA;
    DIFTA.MAXHKL(1) = maxh;
    DIFTA.MAXHKL(2) = maxk;
    DIFTA.MAXHKL(3) = maxl;
    DIFTA.MCTLAT = 1;
    set_packing_constants(DIFTA);
}

// One reflection as the input stage stores it: words h, k, l, 100 E1, 100 E2 (negative for a
// restricted phase), P1, 1000 W1, IT.
struct InputReflection {
    int32_t h = 0, k = 0, l = 0;
    float E1 = 0.0f;
    float E2 = 0.0f;
    int32_t P1 = 0;
    float W1 = 0.0f;
    int32_t IT = 1;
    bool restricted = false;
};

// Seven reflections for P2_1 in the box 4 4 4 (MCK 9, MCH 81), in the order of the table. After
// QMOP the starting set is rows 1, 2, 3, 4 and 7 (the new limit takes every E1 W1 from 0.03 on).
inline std::vector<InputReflection> small_p21_table() {
    return {
        {1, 2, 3, 2.00f, 1.00f, 30, 0.900f, 1, false},   // default criterion
        {2, 0, 1, 1.00f, 3.00f, 180, 0.500f, 2, true},   // restricted: limit 30.0001
        {0, 3, 0, 1.30f, 0.50f, 45, 0.160f, 1, false},   // just meets the default criterion
        {1, 1, 1, 1.29f, 0.50f, 10, 1.000f, 1, false},   // E1 just below it
        {1, 3, 2, 1.20f, 0.50f, 20, 0.009f, 1, false},   // no usable weight; E1 W1 below 0.03
        {-1, 1, 2, 1.60f, 0.50f, 350, 0.010f, 1, false}, // weight just usable; E1 W1 below 0.03
        {3, 1, -2, 3.00f, 0.50f, 300, 0.200f, 1, false}, // default criterion
    };
}

// The table of the input stage behind the address table (records from base MCT, 8 words each) and the
// run values the later stages read: the first-cycle E limit, the symmetry kind, the reflection
// counts of the whole data set and no origin fixation. The packing box must be set first.
inline void load_input_table(const std::vector<InputReflection>& refl, float estart1 = 1.3f) {
    DiftaRecord& DIFTA = gelmor_run().DIFTA;
    WordClampCount& clamps = gelmor_run().clamps;
    DiftaRecord& D = DIFTA;
    D.input_record_words = kInputRowWords;
    int32_t base = D.MCT;
    for (const InputReflection& r : refl) {
        const InputRow row = input_row(D, base);
        row.index(1) = to_word(r.h, clamps);
        row.index(2) = to_word(r.k, clamps);
        row.index(3) = to_word(r.l, clamps);
        row.e1_code() = to_word(NINT(100.0f * r.E1), clamps);
        row.e2_code() = to_word(r.restricted ? -NINT(100.0f * r.E2) : NINT(100.0f * r.E2), clamps);
        row.phase() = to_word(r.P1, clamps);
        row.weight_code() = to_word(NINT(1000.0f * r.W1), clamps);
        row.restriction() = to_word(r.IT, clamps);
        base += D.input_record_words;
    }
    D.input_last_base = base - D.input_record_words;
    D.NREFL1 = static_cast<int32_t>(refl.size());
    D.ESTART(1) = estart1;
    D.IICENT = test::gelmor_run().settings.treat_as_p1 ? 1 : CRYSA.ICENT;
    D.IDC = 0;
    D.IDC3 = 1;
    D.IPSQ = 0;
    D.NGN = static_cast<int32_t>(refl.size());
    D.NSP = 0;
    test::gelmor_run().settings.PSQ = 0.5f;
    for (int i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;
}

// The run values the tangent stages read besides their table: the unit slots, E000R 1, PSQ 0.5,
// records of 7 words, every reflection treated as acentric, no pseudo-centre, and the E limit
// 1.2 in all five cycles.
inline void set_tangent_run_values() {
    for (int i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;
    test::gelmor_run().settings.E000R = 1.0f;
    test::gelmor_run().settings.PSQ = 0.5f;
    DiftaRecord& D = gelmor_run().DIFTA;
    D.record_words = 7;
    D.IICENT = 1;
    D.IDC3 = 1;
    for (int i = 1; i <= 5; ++i) D.ESTART(i) = 1.2f;
}

// A record of the 7-word working table as the triplet pass leaves it: the packed index of
// h, k, l, then words 2 (100 E) and 3 (the phase), the sums A, B, F of the tangent estimate and
// word 7.
struct WorkingRecord {
    int32_t h, k, l;
    int32_t word2, phase, A, B, F, word7;
};

// The records from base MCT (7 words each, set first) and the working list of 4-word entries behind
// them, its top `used` words above its mark (what an earlier stage left in it).
inline void load_working_table(const std::vector<WorkingRecord>& rows, int32_t used = 0) {
    DiftaRecord& DIFTA = gelmor_run().DIFTA;
    WordClampCount& clamps = gelmor_run().clamps;
    DiftaRecord& D = DIFTA;
    int32_t K = D.MCT;
    for (const WorkingRecord& r : rows) {
        const FArray<int32_t, 3> H = {r.h, r.k, r.l};
        const WorkingRow row = working_row(D, K);
        row.packed_index() = to_word(INPACK(D, H), clamps);
        row.weighted_e() = to_word(r.word2, clamps);
        row.phase() = to_word(r.phase, clamps);
        const TripletRow sums = triplet_row(D, K);
        sums.cos_sum() = to_word(r.A, clamps);
        sums.sin_sum() = to_word(r.B, clamps);
        sums.weight_sum() = to_word(r.F, clamps);
        row.e1_code() = to_word(r.word7, clamps);
        K += D.record_words;
    }
    D.NCT = K - D.record_words;
    D.INCA4 = 4;
    D.MARKA4 = D.NCT + D.record_words - D.INCA4;
    D.ISTO4 = D.MARKA4 + used;
    D.MAXA4 = kItabWords - D.INCA4;
}

// BINDOP (unit 13) with the 9-word items h, k, l, E1, E2, P1, W1, IT, IREST of the reflections.
inline void write_bindop(const std::vector<FArray<float, 9>>& items) {
    ItemFileWriter bindop;
    bindop.open(13, "BINDOP", 9);
    for (const FArray<float, 9>& item : items) bindop.put(item);
    bindop.close();
}

}  // namespace tormex::test
