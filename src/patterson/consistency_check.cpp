/*
 * Tests the combination held in CONCOM from its break level up and finds the first level that
 * fails. MULSET and then NRATY limit how many levels are worth testing, the loop adds up atom
 * counts and looks up pair values for those, and TSTPKS types the levels that passed. Members
 * below IBRK must be the same as in the earlier call, because their running values are reused
 * unchecked.
 */
#include "patterson/consistency_check.hpp"

#include <algorithm>
#include <string>

#include "patterson/peak_typing.hpp"
#include "patterson/search_peak_table.hpp"
#include "patterson/vector_arithmetic.hpp"

namespace tormex {

void CHCKCO(const CheckedPeaks& checked, float& PSETVL, float& ATMSVL, bool& COOK, SetCheckWork& run, CrossTables& cross,
            const PassInputs& in) {
    const FSpan<const int32_t> ICANPK = checked.ICANPK;
    const int32_t NPKS = checked.NPKS;
    const FSpan<const int32_t> MULORD = checked.MULORD;
    const FSpan2<const float> XP = checked.XP;
    const PatdatRecord& PATDAT = in.PATDAT;
    const ElemaRecord& ELEMA = in.ELEMA;
    COOK = false;
    ConcomRecord& C = cross.CONCOM;
    const Cros2Record& CROS2 = cross.CROS2;
    const int32_t NEP = C.NEP;
    const int32_t IBRK = C.IBRK;
    if (NEP < 1 || NEP > kMaxSetSize || IBRK < 1 || IBRK > NEP || NPKS < 1 || NPKS > MXPKS || NPKS > CROS2.NPCT)
        throw InternalError("CHCKCO: break level " + std::to_string(IBRK) + " of a set of " + std::to_string(NEP) +
                            " over " + std::to_string(NPKS) + " peaks, cross table of " + std::to_string(CROS2.NPCT));
    for (int32_t L = 1; L <= NEP; ++L)
        if (C.NPSET(L) < 1 || C.NPSET(L) > NPKS)
            throw InternalError("CHCKCO: level " + std::to_string(L) + " holds peak " + std::to_string(C.NPSET(L)) +
                                " of " + std::to_string(NPKS));

    // Multiplicity order, then capacity of the levels before its break.
    const int32_t IBRK1 = MULSET(C.NPSET, NEP, MULORD, NPKS);
    // A set that starts with a repeated entry ends here; NRATY would otherwise get NPS = 0 and
    // read level 0.
    if (IBRK1 <= 1) return;
    int32_t LT = ELEMA.LTHV;
    const int32_t IBRK2 = NRATY(LT, ELEMA.NCONST, ELEMA.LTHV, C.NPSET, IBRK1 - 1, ICANPK, NPKS);
    // The levels below IBRK passed these tests before; a break there is no new failure.
    if (IBRK2 <= IBRK) return;

    // Atom count and pairs of the levels that changed, on the running values of those below.
    auto& ATMSV = run.running.ATMSV;
    auto& PSETV = run.running.PSETV;
    const float atom_limit = ELEMA.HEAVYN + 0.01f;
    const ConstSearchPeaks peaks(XP);
    int32_t IBRK3 = IBRK2;
    for (int32_t I = IBRK; I <= IBRK2 - 1 && IBRK3 == IBRK2; ++I) {
        const int32_t p = C.NPSET(I);
        const float w = std::min(peaks.multiplicity(p), 1.0f);
        if (I == 1) {
            ATMSV(1) = w;
            PSETV(1) = peaks.height(p);
        } else {
            ATMSV(I) = ATMSV(I - 1) + w;
            PSETV(I) = std::min(PSETV(I - 1), peaks.height(p));
        }
        // With HEAVYN = 1, weights 1.0 and 0.5 give 1.5 against a limit of 1.01, so level 2 fails.
        if (ATMSV(I) > atom_limit) {
            IBRK3 = I;
            break;
        }
        for (int32_t J = 1; J <= I - 1; ++J) {
            const float v = CROS2.P1X2(IPOIN1(C.NPSET(J), p, CROS2.NPCT));
            if (v < PATDAT.PLIM) {
                IBRK3 = I;
                break;
            }
            PSETV(I) = std::min(PSETV(I), v);
        }
    }
    // Holds only if no test shortened the set: for NEP = 4, IBRK2 must be 5.
    if (IBRK3 == IBRK2 && IBRK2 - 1 == NEP) {
        PSETVL = PSETV(NEP);
        ATMSVL = ATMSV(NEP);
    }

    // If the first changed level already failed, typing is skipped and COOK stays false.
    if (IBRK3 != IBRK) TSTPKS(IBRK3 - 1, ICANPK, NPKS, COOK, run.typing, cross, in);
}

}  // namespace tormex
