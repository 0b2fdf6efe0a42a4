// The reflection store: the one in-memory list of observed reflections that every step works on
// after the merge, and the one walk over it.
//
// Entry i is FBINX(1..6, i). Slots 1 to 3 hold the merged reflections: the packed code of the
// unique representative (Friedel mates and all rotation equivalents share it), F and sigma(F),
// in strictly ascending code, closed by the sentinel (0, -1, 0); so at most 99999 unique
// reflections. Slots 4 to 6 are free work values: the merge keeps its list of accepted input
// reflections in a list of its own that grows with the file, since the files of current
// diffractometers hold far more records than unique reflections. The merge fills the store once
// per process and closes it with close_reflection_store, which keeps the count beside the store
// and writes the sentinel for whoever reads the raw columns.
#pragma once

#include <cstdint>

#include "kernel/structure_factor_tables.hpp"
#include "runtime/farray.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

inline constexpr int32_t MBINX = 100000;

struct XbinxRecord {
    FArray<float, 6, MBINX> FBINX;
    int32_t NSTORED = 0;  // merged reflections in FBINX(., 1..NSTORED); the sentinel follows them
};

TORMEX_SAVED(XbinxRecord, XBINX);

// Ends the store after its first nref entries (0 <= nref < MBINX): the count that the walk
// reads and the sentinel (0, -1, 0) in entry nref + 1.
void close_reflection_store(int32_t nref);

// The number of stored reflections the walk visits: the count the store was closed with, never
// more than the store holds.
int32_t stored_reflection_count();

// One stored reflection as the walk yields it: its entry n in the store, the stored code, F and
// sigma(F), and the decoded indices with sin(theta)/lambda and its square.
struct StoredReflection {
    int32_t n = 0;
    float HCODE = 0.0f;
    float FOBS = 0.0f;
    float SIG = 0.0f;
    Vec3f HKL;
    float STL = 0.0f;
    float STL2 = 0.0f;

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

// Entry n (1 <= n <= stored_reflection_count()) decoded.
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
