#include "reflections/reflection_store.hpp"

#include <algorithm>
#include <string>

#include "kernel/reflection_codes.hpp"
#include "kernel/reflection_symmetry.hpp"

namespace tormex {

namespace {

// Room of a store that grows from empty: enough for a small structure at the first step.
constexpr int32_t kFirstEntries = 1024;

// to becomes a store column array of the given number of entries holding the first entries of
// from (the rest zero).
template <typename T>
void copy_entries(const HArray<T, 2>& from, HArray<T, 2>& to, int32_t entries) {
    HArray<T, 2> copy(3, entries);
    const int32_t kept = std::min(entries, from.extent(2));
    if (kept > 0) std::copy_n(from.data(), 3 * static_cast<std::size_t>(kept), copy.data());
    to = std::move(copy);
}

}  // namespace

XbinxRecord::XbinxRecord(const XbinxRecord& other) : NSTORED(other.NSTORED) {
    copy_entries(other.FBINX, FBINX, other.entries());
    copy_entries(other.IHKL, IHKL, other.entries());
}

XbinxRecord& XbinxRecord::operator=(const XbinxRecord& other) {
    if (this != &other) *this = XbinxRecord(other);
    return *this;
}

void clear_reflection_store() { XBINX = XbinxRecord(); }

void put_stored_reflection(int32_t n, float HCODE, float FOBS, float SIG) {
    if (n < 1) throw InternalError("reflection store entry " + std::to_string(n));
    XbinxRecord& s = XBINX;
    if (n > s.entries()) {
        // doubling keeps the copies of a growing merge to a fraction of what it stores
        const int32_t entries = std::max({n, 2 * s.entries(), kFirstEntries});
        copy_entries(s.FBINX, s.FBINX, entries);
        copy_entries(s.IHKL, s.IHKL, entries);
    }
    s.FBINX(1, n) = HCODE;
    s.FBINX(2, n) = FOBS;
    s.FBINX(3, n) = SIG;
    Vec3f hkl;
    HKLC1U(HCODE, hkl);
    for (int32_t i = 1; i <= 3; ++i) s.IHKL(i, n) = static_cast<int32_t>(hkl(i));
}

void close_reflection_store(int32_t nref) {
    if (nref < 0 || nref > XBINX.entries()) {
        throw InternalError("reflection store closed after " + std::to_string(nref) + " of " +
                            std::to_string(XBINX.entries()) + " entries");
    }
    XBINX.NSTORED = nref;
}

int32_t stored_reflection_count() { return std::clamp(XBINX.NSTORED, 0, XBINX.entries()); }

StoredReflection stored_reflection(int32_t n) {
    StoredReflection r;
    r.n = n;
    r.HCODE = XBINX.FBINX(1, n);
    r.FOBS = XBINX.FBINX(2, n);
    r.SIG = XBINX.FBINX(3, n);
    for (int32_t i = 1; i <= 3; ++i) {
        r.IHKL(i) = XBINX.IHKL(i, n);
        r.HKL(i) = static_cast<float>(r.IHKL(i));
    }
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
