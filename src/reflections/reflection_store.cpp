/*
 * Keeps the reflection list in the shared record XBINX and guards the columns computed beside it.
 * Entries are put one by one, the store is closed with a count, and reads then go through
 * stored_reflection. Clearing, putting and closing each raise the record's generation. A column
 * copies that number when it is started and compares it on later appends and reads, so it has to
 * be started after the store is closed and used before the next change.
 */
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
    // Filling a separate array first lets from and to be the same object, as they are when the
    // store grows.
    HArray<T, 2> copy(3, entries);
    const int32_t kept = std::min(entries, from.extent(2));
    if (kept > 0) std::copy_n(from.data(), 3 * static_cast<std::size_t>(kept), copy.data());
    to = std::move(copy);
}

}  // namespace

XbinxRecord::XbinxRecord(const XbinxRecord& other) : NSTORED(other.NSTORED), generation(other.generation) {
    copy_entries(other.FBINX, FBINX, other.entries());
    copy_entries(other.IHKL, IHKL, other.entries());
}

XbinxRecord& XbinxRecord::operator=(const XbinxRecord& other) {
    if (this != &other) *this = XbinxRecord(other);
    return *this;
}

void clear_reflection_store() {
    // Saved first because the fresh record starts again at generation 0, where an old stamp could
    // match by chance.
    const uint64_t generation = XBINX.generation;
    XBINX = XbinxRecord();
    XBINX.generation = generation + 1;
}

void StoreStamp::take() {
    taken_ = true;
    generation_ = XBINX.generation;
}

void StoreStamp::check(const char* column) const {
    if (taken_ && generation_ != XBINX.generation) {
        throw InternalError(std::string(column) + " read after the reflection store changed");
    }
}

void CalculatedColumn::start() {
    *this = CalculatedColumn();
    // Stamped after the reset, which would otherwise wipe the stamp.
    stamp_.take();
}

void CalculatedColumn::append(float FP, float PHIP) {
    // Needs its own test, since check lets a stamp that was never taken pass.
    if (!stamp_.taken()) throw InternalError("calculated column filled without a start");
    stamp_.check("calculated column");
    FP_.push_back(FP);
    PHIP_.push_back(PHIP);
}

int32_t CalculatedColumn::count() const {
    stamp_.check("calculated column");
    return static_cast<int32_t>(FP_.size());
}

CalculatedValue CalculatedColumn::value(int32_t n) const {
    if (n < 1 || n > count()) {
        throw InternalError("calculated column entry " + std::to_string(n) + " of " + std::to_string(count()));
    }
    const auto i = static_cast<std::size_t>(n - 1);
    return {FP_[i], PHIP_[i]};
}

void ExpandedColumn::start(int32_t NIT) {
    if (NIT < 1 || NIT > 51) throw InternalError("expanded column item length " + std::to_string(NIT));
    *this = ExpandedColumn();
    NIT_ = NIT;
    stamp_.take();
}

void ExpandedColumn::append(FSpan<const float> item) {
    if (NIT_ < 1 || item.size() < NIT_) throw InternalError("expanded column item without its length");
    stamp_.check("expanded column");
    for (int32_t i = 1; i <= NIT_; ++i) values_.push_back(item(i));
}

int32_t ExpandedColumn::count() const {
    stamp_.check("expanded column");
    // The test on NIT_ avoids a division by zero before start.
    return NIT_ > 0 ? static_cast<int32_t>(values_.size() / static_cast<std::size_t>(NIT_)) : 0;
}

bool ExpandedColumn::item(int32_t n, FSpan<float> item) const {
    if (n < 1 || n > count()) return false;
    if (item.size() < NIT_) throw InternalError("expanded column item of " + std::to_string(NIT_) + " values");
    // Items lie end to end: with NIT_ 7, entry 3 starts at offset 14 and fills 14 to 20.
    const std::size_t first = static_cast<std::size_t>(n - 1) * static_cast<std::size_t>(NIT_);
    for (int32_t i = 1; i <= NIT_; ++i) item(i) = values_[first + static_cast<std::size_t>(i - 1)];
    return true;
}

void put_stored_reflection(int32_t n, float HCODE, float FOBS, float SIG) {
    if (n < 1) throw InternalError("reflection store entry " + std::to_string(n));
    XbinxRecord& s = XBINX;
    // From empty, entry 1 makes room for 1024 and entry 1025 for 2048; a jump to entry 5000 from
    // there gets exactly 5000.
    if (n > s.entries()) {
        // doubling keeps the copies of a growing merge to a fraction of what it stores
        const int32_t entries = std::max({n, 2 * s.entries(), kFirstEntries});
        copy_entries(s.FBINX, s.FBINX, entries);
        copy_entries(s.IHKL, s.IHKL, entries);
    }
    ++s.generation;
    s.FBINX(1, n) = HCODE;
    s.FBINX(2, n) = FOBS;
    s.FBINX(3, n) = SIG;
    Vec3f hkl;
    HKLC1U(HCODE, hkl);
    for (int32_t i = 1; i <= 3; ++i) s.IHKL(i, n) = static_cast<int32_t>(hkl(i));
}

void close_reflection_store(int32_t nref) {
    // The limit is the room, not the entries put: after a single put, 1024 would pass, so the
    // caller's count must be right.
    if (nref < 0 || nref > XBINX.entries()) {
        throw InternalError("reflection store closed after " + std::to_string(nref) + " of " +
                            std::to_string(XBINX.entries()) + " entries");
    }
    XBINX.NSTORED = nref;
    ++XBINX.generation;
}

int32_t stored_reflection_count() { return std::clamp(XBINX.NSTORED, 0, XBINX.entries()); }

StoredReflection stored_reflection(int32_t n) {
    StoredReflection r;
    r.n = n;
    // n is not compared with the count here; the walk keeps it in range.
    r.HCODE = XBINX.FBINX(1, n);
    r.FOBS = XBINX.FBINX(2, n);
    r.SIG = XBINX.FBINX(3, n);
    for (int32_t i = 1; i <= 3; ++i) {
        r.IHKL(i) = XBINX.IHKL(i, n);
        r.HKL(i) = static_cast<float>(r.IHKL(i));
    }
    // Worked out at each read from the indices just filled, so the store holds nothing that
    // depends on the cell.
    HKLSTL(r.HKL, r.STL, r.STL2);
    return r;
}

void StoredReflection::load_values(FcalcaRecord& f) const {
    f.HCODE = HCODE;
    f.FOBS = FOBS;
    f.SIG = SIG;
}

void StoredReflection::load_index(FcalcaRecord& f) const {
    // Only column 1 is set; the scale search has HKLEX1 work from it afterwards.
    for (int32_t i = 1; i <= 3; ++i) f.HKLX(i, 1) = HKL(i);
    f.STL = STL;
    f.STL2 = STL2;
}

}  // namespace tormex
