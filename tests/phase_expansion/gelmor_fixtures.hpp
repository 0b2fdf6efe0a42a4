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
#include "runtime/intrinsics.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"

namespace tormex::test {

// The listings lis1 and lis2 as the supervisor opens them, so a stage's report can be read back
// from the working folder.
inline void open_listings() {
    WR24();
    int32_t KINQ = 0;
    FILINQ(7, "LIS1", Form::Formatted, Access::Output, KINQ);
    FILINQ(8, "LIS2", Form::Formatted, Access::Output, KINQ);
}

// Crystal data of three groups, stored operators only (inversion and centring are not stored).
inline void load_gelmor_group(const std::vector<std::string>& ops, int icent, int ilaue, int iuniq, int isyst) {
    set_group(ops, icent, 1);
    CRYSA.ILAUE = ilaue;
    CRYSA.IUNIQ = iuniq;
    CRYSA.ISYST = isyst;
}
inline void load_gelmor_p1() {
    load_gelmor_group({"x,y,z"}, 1, 1, 0, 1);
    set_cell(7.0, 8.0, 9.0, 90.0, 90.0, 90.0);
}
inline void load_gelmor_p21() {
    load_gelmor_group({"x,y,z", "-x,y+1/2,-z"}, 1, 2, 2, 2);
    set_cell(7.0, 8.0, 9.0, 90.0, 100.0, 90.0);
}
inline void load_gelmor_p21c() {
    load_gelmor_group({"x,y,z", "-x,y+1/2,-z+1/2"}, 2, 2, 2, 2);
    set_cell(7.0, 8.0, 9.0, 90.0, 100.0, 90.0);
}

// A primitive index box (no lattice compression) and its packing constants.
inline void set_primitive_box(int32_t maxh, int32_t maxk, int32_t maxl) {
    DIFTA.MAXHKL(1) = maxh;
    DIFTA.MAXHKL(2) = maxk;
    DIFTA.MAXHKL(3) = maxl;
    DIFTA.MCTLAT = 1;
    set_packing_constants();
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

// The table of the input stage behind the address table (records from base MCT, ICR 8) and the
// run values the later stages read: the first-cycle E limit, the symmetry kind, the reflection
// counts of the whole data set and no origin fixation. The packing box must be set first.
inline void load_input_table(const std::vector<InputReflection>& refl, float estart1 = 1.3f) {
    DiftaRecord& D = DIFTA;
    D.ICR = 8;
    int32_t base = D.MCT;
    for (const InputReflection& r : refl) {
        D.ITAB(base + 1) = to_word(r.h);
        D.ITAB(base + 2) = to_word(r.k);
        D.ITAB(base + 3) = to_word(r.l);
        D.ITAB(base + 4) = to_word(NINT(100.0f * r.E1));
        D.ITAB(base + 5) = to_word(r.restricted ? -NINT(100.0f * r.E2) : NINT(100.0f * r.E2));
        D.ITAB(base + 6) = to_word(r.P1);
        D.ITAB(base + 7) = to_word(NINT(1000.0f * r.W1));
        D.ITAB(base + 8) = to_word(r.IT);
        base += D.ICR;
    }
    D.NCT = base - D.ICR;
    D.NR = static_cast<int32_t>(refl.size());
    D.ESTART(1) = estart1;
    D.IICENT = SYSTC.on(RunSwitch::EXPAND) ? 1 : CRYSA.ICENT;
    D.IDC = 0;
    D.IDC3 = 1;
    D.IPSQ = 0;
    D.NGN = static_cast<int32_t>(refl.size());
    D.NSP = 0;
    XDATX.PSQ = 0.5f;
    // What the calculation chain's set-up gives the item files before the phase expansion runs.
    BUFBUF.NITDOP = 9;
    BUFBUF.NITDIF = 4;
    for (int i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;
}

}  // namespace tormex::test
