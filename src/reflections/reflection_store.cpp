#include "reflections/reflection_store.hpp"

#include "kernel/reflection_codes.hpp"
#include "kernel/reflection_symmetry.hpp"

namespace tormex {

void close_reflection_store(int32_t nref) {
    XBINX.NSTORED = nref;
    XBINX.FBINX(1, nref + 1) = 0.0f;
    XBINX.FBINX(2, nref + 1) = -1.0f;
    XBINX.FBINX(3, nref + 1) = 0.0f;
}

int32_t stored_reflection_count() {
    const int32_t n = XBINX.NSTORED;
    if (n < 0) return 0;
    return n < MBINX ? n : MBINX;
}

StoredReflection stored_reflection(int32_t n) {
    StoredReflection r;
    r.n = n;
    r.HCODE = XBINX.FBINX(1, n);
    r.FOBS = XBINX.FBINX(2, n);
    r.SIG = XBINX.FBINX(3, n);
    HKLC1U(r.HCODE, r.HKL);
    HKLSTL(r.HKL, r.STL, r.STL2);
    return r;
}

void StoredReflection::load_values(FcalcaRecord& f) const {
    f.HCODE = HCODE;
    f.FOBS = FOBS;
    f.SIG = SIG;
}

void StoredReflection::load_index(FcalcaRecord& f) const {
    for (int32_t i = 1; i <= 3; ++i) f.HKLX(i, 1) = HKL(i);
    f.STL = STL;
    f.STL2 = STL2;
}

}  // namespace tormex
