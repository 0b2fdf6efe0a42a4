// The reflection store: the one in-memory list of observed reflections that every step works on
// after the merge, and the one walk over it.
//
// Stored reflection n (1 <= n <= NSTORED) is FBINX(1..3, n), the packed code of the unique
// representative (Friedel mates and all rotation equivalents share it), F and sigma(F), with
// IHKL(1..3, n) beside it: the indices h k l, decoded from the code once when the reflection is
// stored, so that no reader unpacks a code again. The merge empties the store, puts its merged
// reflections in strictly ascending code and closes the store with their count; the store grows
// as it is filled, so the number of unique reflections is bounded only by the indices the merge
// accepts. Entries beyond the count are no reflections, whatever they hold.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/structure_factor_tables.hpp"
#include "runtime/farray.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

struct XbinxRecord {
    HArray<float, 2> FBINX;   // FBINX(1..3, n): packed code, F, sigma(F)
    HArray<int32_t, 2> IHKL;  // IHKL(1..3, n): h, k, l
    int32_t NSTORED = 0;      // stored reflections: entries 1..NSTORED
    uint64_t generation = 0;  // changes of the store so far: what a column beside it is tied to

    XbinxRecord() = default;
    // A copy holds its own entries (a test keeps the store of one job for the next).
    XbinxRecord(const XbinxRecord& other);
    XbinxRecord& operator=(const XbinxRecord& other);
    XbinxRecord(XbinxRecord&&) noexcept = default;
    XbinxRecord& operator=(XbinxRecord&&) noexcept = default;

    // Entries the store holds room for: the stored reflections and whatever lies beyond them.
    int32_t entries() const { return IHKL.extent(2); }
};

TORMEX_SAVED(XbinxRecord, XBINX);

// What a column beside the store was computed for: the store as it stood when the column was
// started. Every change of the store (emptied, an entry put, closed) counts up its generation; a
// column that started at another generation holds values of reflections the store no longer
// holds, and a read of it is a fault of the program, never a value.
class StoreStamp {
public:
    // Ties the stamp to the store as it now stands.
    void take();
    // Whether the stamp was taken (a column never started holds nothing to check).
    bool taken() const { return taken_; }
    // Throws InternalError, naming `column`, when the store has changed since the stamp was taken.
    void check(const char* column) const;

private:
    bool taken_ = false;
    uint64_t generation_ = 0;
};

// The value of one entry of the calculated column.
struct CalculatedValue {
    float FP = 0.0f;
    float PHIP = 0.0f;
};

// The calculated column beside the store: for stored reflection n the amplitude FP and the phase
// PHIP (degrees) of the model that the structure-factor pass of the run computed, an amplitude
// below -990 for a reflection the pass left out. The pass fills it in the store's order; the
// steps of the same run that follow the pass (the scale search, the difference pass) read it by
// entry instead of reading the pass's item file back. The run that makes the pass owns the column
// and ends before the store can change; the column keeps the store's generation besides, so that
// it never serves reflections other than those it was computed for.
class CalculatedColumn {
public:
    // Empties the column and ties it to the store as it stands: the pass that fills it starts here.
    void start();
    // Appends the value of the next stored reflection (entry n = the entries so far + 1).
    void append(float FP, float PHIP);
    // The entries the column holds (0 for a column never started).
    int32_t count() const;
    // The value of entry n (1 <= n <= count()).
    CalculatedValue value(int32_t n) const;

private:
    StoreStamp stamp_;
    std::vector<float> FP_;
    std::vector<float> PHIP_;
};

// The expanded column beside the store: for data expanded to P1, entry n holds the item of
// stored reflection n of NIT values (the epsilon factor, the summed f^2 of the cell and of the
// model, one amplitude and phase per symmetry copy), as the structure factors of the fragment or
// of the expanded pass leave it for the steps of the same run. Entries are taken in order; a
// step may end its walk before the store's end. Owned by the run that fills and reads it, tied
// to the store's generation as the calculated column is.
class ExpandedColumn {
public:
    // Empties the column, sets its item length (1..51) and ties it to the store as it stands.
    void start(int32_t NIT);
    // Appends the first NIT values of item as the next entry.
    void append(FSpan<const float> item);
    // The entries the column holds (0 for a column never started).
    int32_t count() const;
    // Entry n into the first NIT values of item; false (item untouched) when n is beyond the
    // entries.
    bool item(int32_t n, FSpan<float> item) const;
    // The item length the column was started with (0 before).
    int32_t NIT() const { return NIT_; }

private:
    StoreStamp stamp_;
    int32_t NIT_ = 0;
    std::vector<float> values_;
};

// Empties the store: no reflection and no room, as in a fresh process.
void clear_reflection_store();

// Puts entry n (n >= 1): the packed code, F and sigma(F), and the indices decoded from the code.
// The store grows to take entry n; the count is left as it is.
void put_stored_reflection(int32_t n, float HCODE, float FOBS, float SIG);

// Ends the store after its first nref entries (0 <= nref <= the entries put): the count that
// the walk reads.
void close_reflection_store(int32_t nref);

// The number of stored reflections the walk visits: the count the store was closed with, never
// more than the store holds.
int32_t stored_reflection_count();

// One stored reflection as the walk yields it: its entry n in the store, the stored code, F and
// sigma(F), and the indices (as integers and as reals) with sin(theta)/lambda and its square.
struct StoredReflection {
    int32_t n = 0;
    float HCODE = 0.0f;
    float FOBS = 0.0f;
    float SIG = 0.0f;
    Vec3f HKL;
    float STL = 0.0f;
    float STL2 = 0.0f;
    Vec3i IHKL;

    // Stored values into the reflection record: HCODE, FOBS, SIG.
    void load_values(FcalcaRecord& f) const;
    // Decoded reflection into the reflection record: HKLX(., 1), STL, STL2.
    void load_index(FcalcaRecord& f) const;
    void load(FcalcaRecord& f) const {
        load_values(f);
        load_index(f);
    }
    // Whether its look-ups stay inside the tables filled up to grid point ismax.
    bool inside_tables(int32_t ismax) const { return tormex::inside_tables(STL, ismax); }
};

// Entry n (1 <= n <= stored_reflection_count()) with its sin(theta)/lambda in the current cell.
StoredReflection stored_reflection(int32_t n);

// The walk: every stored reflection once, in the store's order, the count taken when the walk
// starts.   for (const StoredReflection& r : stored_reflections()) { ... }
class StoredReflections {
public:
    class iterator {
    public:
        explicit iterator(int32_t n) : n_(n) {}
        StoredReflection operator*() const { return stored_reflection(n_); }
        iterator& operator++() {
            ++n_;
            return *this;
        }
        bool operator!=(const iterator& other) const { return n_ != other.n_; }

    private:
        int32_t n_;
    };

    StoredReflections() : count_(stored_reflection_count()) {}
    iterator begin() const { return iterator(1); }
    iterator end() const { return iterator(count_ + 1); }
    int32_t size() const { return count_; }

private:
    int32_t count_;
};

inline StoredReflections stored_reflections() { return StoredReflections(); }

}  // namespace tormex
