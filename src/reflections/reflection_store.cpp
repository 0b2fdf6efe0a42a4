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

void clear_reflection_store() {
    XBINX = XbinxRecord();
    start_calculated_column();
    expanded_column = ExpandedColumn();
}

void start_calculated_column() { fc_column = CalculatedColumn(); }

void append_calculated(float FP, float PHIP) {
    fc_column.FP.push_back(FP);
    fc_column.PHIP.push_back(PHIP);
}

int32_t calculated_count() { return static_cast<int32_t>(fc_column.FP.size()); }

CalculatedValue calculated_value(int32_t n) {
    if (n < 1 || n > calculated_count()) {
        throw InternalError("calculated column entry " + std::to_string(n) + " of " +
                            std::to_string(calculated_count()));
    }
    const auto i = static_cast<std::size_t>(n - 1);
    return {fc_column.FP[i], fc_column.PHIP[i]};
}

void start_expanded_column(int32_t NIT) {
    if (NIT < 1 || NIT > 51) throw InternalError("expanded column item length " + std::to_string(NIT));
    expanded_column = ExpandedColumn();
    expanded_column.NIT = NIT;
}

void append_expanded(FSpan<const float> item) {
    ExpandedColumn& c = expanded_column;
    if (c.NIT < 1 || item.size() < c.NIT) throw InternalError("expanded column item without its length");
    for (int32_t i = 1; i <= c.NIT; ++i) c.values.push_back(item(i));
}

int32_t expanded_count() {
    const ExpandedColumn& c = expanded_column;
    return c.NIT > 0 ? static_cast<int32_t>(c.values.size() / static_cast<std::size_t>(c.NIT)) : 0;
}

bool expanded_item(int32_t n, FSpan<float> item) {
    const ExpandedColumn& c = expanded_column;
    if (n < 1 || n > expanded_count()) return false;
    if (item.size() < c.NIT) throw InternalError("expanded column item of " + std::to_string(c.NIT) + " values");
    const std::size_t first = static_cast<std::size_t>(n - 1) * static_cast<std::size_t>(c.NIT);
    for (int32_t i = 1; i <= c.NIT; ++i) item(i) = c.values[first + static_cast<std::size_t>(i - 1)];
    return true;
}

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
    start_calculated_column();
    expanded_column = ExpandedColumn();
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
