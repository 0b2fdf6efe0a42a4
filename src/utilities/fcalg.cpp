// The option FCALG of the utility program: the calculated reflection file FREFG.
#include "utilities/fcalg.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "calculation/structure_factor.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/atom_print.hpp"
#include "kernel/crystal_data_loader.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/end_of_run.hpp"
#include "kernel/reflection_symmetry.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "reflections/merge_log.hpp"
#include "reflections/reflection_reader.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/fstr.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "utilities/zebo.hpp"

namespace tormex {

namespace {

constexpr float kSigmaScale = 2.0f;  // SSC: the deviations of the stored cycle from 1 are doubled
// The test against this limit is >=, so a reflection with STL of exactly 0.9 is left out as well.
constexpr float kStlMax = 0.9f;

// Doubles the stored deviation from 1: 1.005 gives 1.01 and 0.980 gives 0.96, so the factors lie
// between 0.96 and 1.04. The position must be 1 to 28.
float factor(int32_t position) { return kSigmaScale * (FCALG_SIK(position) - 1.0f) + 1.0f; }

}  // namespace

// FStr<6> gives the code a fixed width of six, so the note starts in the same column for a shorter
// code.
std::string fcalg_header(const std::string& ccode) {
    return "FREF  " + FStr<6>(ccode).str() + " CALCULATED DATA (FCALG model amplitudes, not measured)";
}

// KK climbs from 1 with n and picks the factor of the amplitude; LL steps down from 4 and picks
// the deviation, and the pairs repeat after 28 records. For n = 1 and FP = 120, KK = 1 gives 120 *
// 1.01 / 1.2 = 101.000, and LL = 4 gives 101 * 0.02 = 2.020.
std::string fcalg_record(int32_t n, int32_t h, int32_t k, int32_t l, float FP) {
    const int32_t KK = ((n - 1) % 28) + 1;
    // C++ keeps the sign of a negative remainder, so 28 is added before the second %: n = 4 gives
    // 1 and n = 5 wraps to 28.
    const int32_t LL = (((4 - n) % 28) + 28) % 28 + 1;
    float FOBSS = FP * factor(KK) / kFcalgScale;
    // A value the field would show as 100000.000 or more is written as the largest the field
    // holds (99999.999 has no single-precision value of its own: the text is written as it is).
    const bool too_large = !(FOBSS < 100000.0f);
    float SOBS = too_large ? 999.999f : FOBSS * std::fabs(factor(LL) - 1.0f);
    if (SOBS > 999.998f) SOBS = 999.999f;
    // A zero amplitude would otherwise get a zero deviation.
    if (SOBS < 0.002f) SOBS = 0.002f;
    const std::string amplitude = too_large ? std::string("99999.999") : edit_F(FOBSS, 9, 3);
    return edit_I(h, 4) + edit_I(k, 3) + edit_I(l, 3) + "  " + amplitude + edit_F(SOBS, 7, 3);
}

// Loads the crystal data and the model first, then passes the reflections one by one through the
// filters, FCALC1 and fcalg_record, and writes the collected records in one go.
void FCALG() {
    XDATX.BR = 2.0f;
    XDATX.STLMAX = kStlMax;
    XDATX.SCALE = kFcalgScale;
    RDCRYS(SYSTA.IFILE(unit::kCrystalData));
    aux(" SUBROUTINE FCALG");
    listing(edit_X(66) + edit_A(SYSTB.CCODE.view(), 6));
    listing(" Wavelength of radiation" + edit_X(41) + edit_F(CRYSA.WAVE, 7, 5));
    std::string celall;
    for (int i = 1; i <= 6; ++i) celall += edit_F(CRYSA.CELALL(i), 6, 0);
    listing(" CELALL" + celall);
    listing(" CELCON" + celall);
    listing(" FCALG: amplitudes calculated from the model atoms, changed by 1 to 4 %,");
    listing("        are written to the file frefg: calculated, not measured data");
    int32_t NREF = 0;
    IndicesBeyondStore beyond_store;

    const int32_t IATOMS = SYSTA.IFILE(unit::kAtomSets);
    int32_t KINQ = 0;
    FILINQ(IATOMS, "ATOMS", Form::Formatted, Access::Input, KINQ);
    if (KINQ < 0) KERROR(" No atoms file", 0, "FCALG");
    ATOMIN(IATOMS, ATOMX.ATXYZ, ATNAMA.ATNAME, ATOMX.IZAT, kMaxAtoms, XDATX.NAT, XDATX.KEYT);
    ATOMPR(unit::kListingSpool, 7, ATOMX.ATXYZ, ATNAMA.ATNAME, ATOMX.IZAT, XDATX.NAT);
    FILCLO(IATOMS, Disposition::Keep);
    listing(" Number of atoms from input file" + edit_I(XDATX.NAT, 40));
    if (XDATX.KEYT == 1) KERROR("No temp.factors given: no further calculations", 0, "FCALG");
    if (XDATX.KEYT == 2) listing(" " + std::string("   Atoms have individual isotropic temperature factors"));
    WR24();
    FCALCI(ATOMX.ATXYZ, ATOMX.IZAT, ATOMX.ITAT, kMaxAtoms);

    // The records are kept until the observed file has been read to its end: a run that stops on
    // the way leaves no FREFG that could pass for a complete one (nor the file of an earlier run).
    KERASE("FREFG");
    std::vector<std::string> records;
    records.push_back(fcalg_header(SYSTB.CCODE.str()));

    // FCALC1 is given no indices as arguments and its amplitude is picked up from C.FP, so HKLX
    // and STL are set in this shared record before the call.
    FcalcaRecord& C = FCALCA;
    int32_t IEND = 1;
    int32_t JC = 0;
    int32_t KEND = 0;
    int32_t written = 0;
    FArray<float, 3> HKL;
    for (;;) {
        MEREAD(HKL, JC, C.FOBS, C.SIG, IEND);
        if (IEND < 0) break;
        HKLAXT(HKL, KEND);
        if (KEND < 0) continue;
        HKLEXT(HKL, KEND);
        if (KEND < 0) continue;
        if (beyond_store.beyond(HKL)) continue;
        // Counted before the STL limit is tested, so the total listed at the end can exceed the
        // number of reflections in FREFG.
        ++NREF;
        for (int i = 1; i <= 3; ++i) C.HKLX(i, 1) = HKL(i);
        HKLSTL(C.HKLX.col(1), C.STL, C.STL2);
        if (C.STL >= XDATX.STLMAX) continue;
        FCALC1(ATOMX.ATXYZ, ATOMX.ITAT, XDATX.NAT);
        // A NaN would fail the < comparison in fcalg_record and be written as 99999.999, like a
        // genuine large amplitude.
        if (!std::isfinite(C.FP)) {
            SYSTB.CHOUT = " reflection" + edit_I(NINT(HKL(1)), 4) + edit_I(NINT(HKL(2)), 4) + edit_I(NINT(HKL(3)), 4);
            KERROR("Calculated amplitude is not a number", 0, "FCALG");
        }
        // Only written reflections advance n, so skipped ones leave no gap in the cycle of
        // factors.
        ++written;
        records.push_back(fcalg_record(written, NINT(HKL(1)), NINT(HKL(2)), NINT(HKL(3)), C.FP));
    }
    records.push_back("E");
    FILINQ(unit::kCalculatedReflections, "FREFG", Form::Formatted, Access::Output, KINQ);
    for (const std::string& r : records) Units::instance().write_record(unit::kCalculatedReflections, r);
    FILCLO(unit::kCalculatedReflections, Disposition::Keep);

    const std::string count = " Number of reflections from input file " + edit_X(27) + edit_I(NREF, 6);
    listing(count);
    aux(count);
    beyond_store.report();
    QMEXIT();
}

}  // namespace tormex
