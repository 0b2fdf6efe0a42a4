#include "translation/verification_program.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "calculation/patterson_coefficients.hpp"
#include "kernel/program_frame.hpp"
#include "kernel/record_reader.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/text_copy.hpp"
#include "patterson/patterson_heights.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "translation/model_evaluation.hpp"
#include "translation/verification_control.hpp"
#include "translation/verification_map.hpp"
#include "translation/verification_model.hpp"
#include "translation/verification_ranking.hpp"
#include "translation/verification_records.hpp"

namespace tormex {

namespace {

constexpr const char* kDunselName = "DUNSEL";
constexpr int32_t kLowestLimit = 50;   // the lowest acceptance limit of the weighted figure of merit
constexpr float XXFRAC = 0.9f;         // the R2 window: this fraction of the range above R2MIN
constexpr float kNoWindow = 0.999f;    // a lowest R2 from here on leaves no window
constexpr float kQ2Limit = 0.01f;      // sets of a smaller R2 factor are not verified
constexpr int32_t kBypassSets = 20;    // sets the chain expands after a bypass

// The set numbers of a header in the listing's brackets.
std::string set_numbers(int32_t m) {
    const ConvarRecord& c = CONVAR;
    return " [" + edit_I(c.ifomx(ModelRow::MOD, m), 3) + edit_I(c.ifomx(ModelRow::OR, m), 3) +
           edit_I(c.ifomx(ModelRow::TR, m), 3) + " ]";
}

// A header that is not verified: its numbers and why, so that no placement leaves without a line.
void skip_line(int32_t NMOD, int32_t NNOR, int32_t NNTR, const std::string& why) {
    aux("");
    aux(" skip atoms set" + edit_X(8) + "MOD=" + edit_I(NMOD, 4) + " OR=" + edit_I(NNOR, 3) + " TR=" + edit_I(NNTR, 3) +
        why);
}

// The bypass: the sets of attra, unranked and in their order, replace ATVEC and ATOMS.
void bypass(int32_t IATTRA, int32_t IATOMS) {
    listing(" File ATTRA copied to ATVEC and ATOMS");
    listing("");
    FILCLO(IATOMS, Disposition::Keep);
    KERASE("ATVEC");
    COPY80(IATTRA, "ATTRA", IATOMS, "ATVEC");
    KERASE("ATOMS");
    COPY80(IATTRA, "ATTRA", IATOMS, "ATOMS");
    XDATX.MORIE = kBypassSets;
}

}  // namespace

void DUNSEL() {
    int32_t LLMOD = 0;
    KEPROG(kDunselName);
    XDATX.IORIE = -999;

    const int32_t IATTRA = SYSTA.IFILE(unit::kPlacedSets);
    const int32_t IATOMS = SYSTA.IFILE(unit::kVerifiedSets);
    const int32_t IKLAD = SYSTA.IFILE(unit::kScoredSets);
    // the translation search may have left attra open on unit 10
    FILCLO(unit::kSlot10, Disposition::Keep);
    // the copy appends to an ATOMS that exists: this one must be fresh
    KERASE("ATOMS");
    COPY80(IATTRA, "ATTRA", IATOMS, "ATOMS");

    PRETRA();
    SYSTA.set_key_real(KeyWord::origin_peak_real, SINGP.ORIGIN);
    PPROFI(SINGP.PATP);
    CONTRA();

    // the end of every path but the error stop
    const auto finish = [&] {
        FILCLO(IATOMS, Disposition::Keep);
        FILCLO(IKLAD, Disposition::Delete);
        WR24();
        KEPROX();
    };

    int32_t KSTOP = 0;
    TRADEK(KSTOP);
    if (KSTOP != 0) {
        bypass(IATTRA, IATOMS);
        finish();
        return;
    }

    int32_t KINQ = 0;
    FILINQ(IATOMS, "ATOMS", Form::Formatted, Access::Input, KINQ);
    if (KINQ != 0) KERROR("Error on file ATOMS", -1, kDunselName);
    FILINQ(IKLAD, "ATOMK", Form::Formatted, Access::Scratch, KINQ);

    ConvarRecord& C = CONVAR;
    int32_t MMMOD = 0;
    float FSUMZ1 = -1.0f;
    int32_t MASUMZ = 0, MISUMZ = 99999;

    int32_t& IFOLIM = SYSTA.kstat(StatusWord::IFOMAX);
    if (IFOLIM <= kLowestLimit) IFOLIM = kLowestLimit;
    listing(" Limit for acceptance of input sets: IFOLIM =" + edit_I(IFOLIM, 4));
    listing("");
    int32_t IFOMM = 2 * IFOLIM;

    const float R2KAP = static_cast<float>(SYSTA.kstat(StatusWord::IR2MIN)) / 1000.0f;
    listing(" R2MIN from KIMBRA:  R2KAP =" + edit_F(R2KAP, 6, 3));
    const float XXXADD = XXFRAC * (1.0f - R2KAP);
    const float XXX = R2KAP + XXXADD;
    // No R2 of the translation search below 1: the R2 says nothing, every set keeps its FOM.
    const bool no_window = R2KAP >= kNoWindow;
    if (no_window) listing(" No R2 window above R2KAP: the R2 factor Q2 is 1 for every set");
    WR24();
    aux(" Table 901-1  Input sets");
    aux("");

    const FArray<FStr<6>, 1> LAT = {FStr<6>("ATOMS")};
    FArray<float, 3, MAXAA> CARXIN;
    FArray<float, 3> XYZTIN;
    FArray<int32_t, MMODH> INHVAM;
    bool bypassed = false;
    int32_t LEND = 0;
    for (;;) {
        KERIFF(IATOMS, LAT, 1, LEND);
        if (LEND >= 5 || LEND == -1) break;
        if (SYSTA.NLUSER(1) <= 0) continue;

        // a set header: model, orientation, translation, R2, FOM and the collision penalty, in
        // the order in which they stand; a number the record lacks reads as 0
        const int32_t NMOD = NINT(SYSTA.FNUM(1));
        const int32_t NNOR = NINT(SYSTA.FNUM(2));
        const int32_t NNTR = NINT(SYSTA.FNUM(3));
        XDATX.R2X = SYSTA.FNUM(4);
        const float FOM = SYSTA.FNUM(5);
        const int32_t IBOTS = NINT(SYSTA.FNUM(6));

        const float Q2 = no_window ? 1.0f : (XXX - XDATX.R2X) / XXXADD;
        if (Q2 <= kQ2Limit) {
            skip_line(NMOD, NNOR, NNTR, " R2=" + edit_F(XDATX.R2X, 6, 3) + " beyond the R2 window");
            continue;
        }
        const int32_t IFOM = NINT(static_cast<double>(FOM) * std::sqrt(static_cast<double>(Q2)));
        if (IFOM < IFOLIM) {
            skip_line(NMOD, NNOR, NNTR, " FOM=" + edit_I(IFOM, 4) + " below IFOLIM");
            continue;
        }
        if (MMMOD > 1 && IFOM < IFOMM / 2) {
            skip_line(NMOD, NNOR, NNTR, " FOM=" + edit_I(IFOM, 3));
            continue;
        }

        // chosen
        IFOMM = std::max(IFOMM, IFOM);
        const int32_t m = MMMOD + 1;
        C.ifomx(ModelRow::IFOM, m) = IFOM;
        C.ifomx(ModelRow::IBOTS, m) = IBOTS;
        C.ifomx(ModelRow::R2, m) = NINT(static_cast<double>(XDATX.R2X) * 1000.0);
        C.ifomx(ModelRow::MOD, m) = NMOD;
        C.ifomx(ModelRow::OR, m) = NNOR;
        C.ifomx(ModelRow::TR, m) = NNTR;
        aux(" input: set" + edit_I(m, 3) + set_numbers(m) + " R2=" + edit_F(XDATX.R2X, 6, 3) + " FOM=" +
            edit_I(C.ifomx(ModelRow::IFOM, m), 4));

        // the set again from its header
        Units::instance().backspace(IATOMS);
        int32_t ISUMZ = 0;
        MODSIN(IATOMS, XDATX.NAT, CARXIN, XYZTIN.flat(), CARATP.IZATOM.flat(), ISUMZ);
        if (XDATX.NAT > MAXAA || XDATX.NAT <= 1 || ISUMZ <= 0) {
            bypassed = true;
            break;
        }
        if (FSUMZ1 < 0.0f) FSUMZ1 = static_cast<float>(ISUMZ);
        C.ifomx(ModelRow::SUMZ, m) = NINT(1000.0 * static_cast<double>(ISUMZ) / static_cast<double>(FSUMZ1));
        MASUMZ = std::max(MASUMZ, ISUMZ);
        MISUMZ = std::min(MISUMZ, ISUMZ);

        DUNSDA.MM = m;
        aux("        set" + edit_I(m, 3) + set_numbers(m) + " R2=" + edit_F(XDATX.R2X, 6, 3) + " FOM=" +
            edit_I(C.ifomx(ModelRow::IFOM, m), 4) + " p?=" + edit_I(C.ifomx(ModelRow::SUMZ, m), 6));
        REFMOD(DUNSDA.MM, std::as_const(CARXIN), std::as_const(XYZTIN).flat(), LLMOD);
        if (DUNSDA.MM < 0) {
            bypassed = true;
            break;
        }

        MMMOD = MMMOD + 1;
        if (MMMOD < MMODH) continue;
        // the tables are full: the sets behind are counted and named in one line
        screen(" DUNSEL on last  set ..=" + edit_I(MMMOD, 3) + " completed");
        int32_t ignored = 0;
        for (;;) {
            KERIFF(IATOMS, LAT, 1, LEND);
            if (LEND >= 5 || LEND == -1) break;
            if (SYSTA.NLUSER(1) > 0) ++ignored;
        }
        if (ignored > 0) {
            listing("");
            listing(" Remaining atoms sets on input ATOMS file ignored");
            listing(" Sets not verified:" + edit_I(ignored, 5));
            listing("");
        }
        break;
    }

    if (!bypassed) {
        if (LLMOD != MMMOD) screen(" DUNSEL on atom set ..=" + edit_I(MMMOD, 3) + " completed");
        WR24();
        listing("");
        listing(" Nr of input models:" + edit_I(MMMOD, 4));
        listing("");
        WR24();
    }
    if (bypassed || MMMOD == 0) {
        bypass(IATTRA, IATOMS);
        finish();
        return;
    }

    SQMODL(INHVAM.flat(), MMMOD);
    // the largest atomic-number sum over that of the first model (row 7 of the first column is
    // 1000 by construction)
    const float SUMZQX = std::sqrt(static_cast<float>(MASUMZ) / static_cast<float>(C.ifomx(ModelRow::SUMZ, 1)));
    listing("");
    listing(" MISUMZ, MASUMZ, SUMZQX =" + edit_I(MISUMZ, 6) + edit_I(MASUMZ, 6) + edit_F(SUMZQX, 6, 3));
    listing("");
    finish();
}

}  // namespace tormex
