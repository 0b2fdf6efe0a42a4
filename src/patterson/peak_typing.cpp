#include "patterson/peak_typing.hpp"

namespace tormex {

bool typing_search_cut() { return TYPWRK.cut; }

void SELCPK(FSpan2<const float> /*XP2*/, int32_t /*NPKS*/, FSpan<int32_t> /*ICANPK*/) {}

void TSTPKS(int32_t /*NP2*/, FSpan<const int32_t> /*ICANPK*/, int32_t /*NPKS*/, bool& COOK) { COOK = false; }

void ATYPKS(int32_t /*N*/, int32_t /*I*/, int32_t /*NPKS*/, FSpan<const int32_t> /*ICANPK*/, int32_t /*NCYCLE*/,
            FSpan<int32_t> /*ICCPK*/, int32_t& NHT) {
    NHT = 0;
}

void TSTATY(int32_t /*N*/, int32_t /*I*/, int32_t /*NP*/, FSpan<const int32_t> /*ICANPK*/, FSpan<int32_t> /*ICCPK*/,
            int32_t& NHT) {
    NHT = 0;
}

int32_t NATYOK(int32_t /*N*/, int32_t /*I*/, FSpan<const int32_t> /*ICANPK*/, int32_t /*NP*/,
               FSpan<const int32_t> /*NCONST*/, int32_t /*LT*/) {
    return 0;
}

}  // namespace tormex
