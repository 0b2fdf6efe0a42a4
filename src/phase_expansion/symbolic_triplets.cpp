#include "phase_expansion/symbolic_triplets.hpp"

#include <cstdint>
#include <string>

#include "phase_expansion/difta.hpp"
#include "phase_expansion/gelmor_settings.hpp"
#include "phase_expansion/packed_index.hpp"
#include "phase_expansion/sign_routines.hpp"
#include "phase_expansion/sine_table.hpp"
#include "phase_expansion/symbol_codes.hpp"
#include "phase_expansion/symbolic_store.hpp"
#include "phase_expansion/symmetry_equivalents.hpp"
#include "phase_expansion/table_rows.hpp"
#include "phase_expansion/triplets.hpp"
#include "runtime/farray.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// The indices h, k, l of the working-list entry at base e.
FArray<int32_t, 3> entry_indices(const DiftaRecord& DIFTA, int32_t e) { return list_entry(DIFTA, e).indices(); }

// Base of the record of the working-list entry at base e.
int32_t entry_record(const DiftaRecord& D, int32_t e) { return list_entry(D, e).record_offset() + D.MCT; }

// The symbolic phase code of the reflection whose record is at base K: word 5 of the head of its
// chain, 0 (no letter) when it has none.
int32_t code_of_record(const DiftaRecord& DIFTA, const DiftbRecord& DIFTB, int32_t K) {
    const int32_t head = symbolic_row(DIFTA, K).chain_head();
    return head == 0 ? 0 : store_entry(DIFTB, head * DIFTB.INCA5).code();
}

// The sums of the store entries while one generation runs: words 1..3 of entry e carried in 32
// bits, taken from the store at the first touch and written back through the clamp at the end, so
// that a busy entry is clamped once and never wraps into the marker of a symbol's own entry.
class EntrySums {
public:
    EntrySums() : sum_(3, kStoreEntryLimit), touched_(kStoreEntryLimit) {}

    // A new entry at base pos holding the first relation.
    void start(const DiftbRecord& DIFTB, int32_t pos, const TripletContribution& c) {
        const int32_t e = pos / DIFTB.INCA5;
        touched_(e) = 1;
        sum_(1, e) = c.A;
        sum_(2, e) = c.B;
        sum_(3, e) = c.F;
    }

    // One more relation for the entry at base pos.
    void add(const DiftbRecord& DIFTB, int32_t pos, const TripletContribution& c) {
        const int32_t e = pos / DIFTB.INCA5;
        if (touched_(e) == 0) {
            touched_(e) = 1;
            const auto entry = store_entry(DIFTB, pos);
            sum_(1, e) = entry.cos_sum();
            sum_(2, e) = entry.sin_sum();
            sum_(3, e) = entry.weight_sum();
        }
        sum_(1, e) += c.A;
        sum_(2, e) += c.B;
        sum_(3, e) += c.F;
    }

    void store(DiftbRecord& DIFTB, WordClampCount& clamps) const {
        for (int32_t e = 1; e <= kStoreEntryLimit; ++e) {
            if (touched_(e) == 0) continue;
            const StoreEntry entry = store_entry(DIFTB, e * DIFTB.INCA5);
            entry.cos_sum() = to_word(sum_(1, e), clamps);
            entry.sin_sum() = to_word(sum_(2, e), clamps);
            entry.weight_sum() = to_word(sum_(3, e), clamps);
        }
    }

private:
    HArray<int32_t, 2> sum_;
    HArray<uint8_t, 1> touched_;
};

// The limits of the store, from the entry length: the highest base of an entry, the most entries,
// and the highest ISTO5 after which one more entry fits.
// The parts of the run one GENERC call works on: the working list (word 6 of a third reflection's
// record), the store, the count of the pass and the count of clamped words written; the settings and
// the crystal data read.
struct GenercParts {
    const GelmorSettings& settings;
    const CrysaRecord& crystal;
    DiftaRecord& DIFTA;
    DiftbRecord& DIFTB;
    GenercState& state;
    WordClampCount& clamps;
};

struct StoreLimits {
    int32_t MAXA5, NUMBM, MAX5;
};
StoreLimits store_limits(const DiftbRecord& DIFTB) {
    const int32_t INCA5 = DIFTB.INCA5;
    const int32_t MAXA5 = INCA5 * (kStoreEntryLimit + 1) - INCA5;
    return {MAXA5, MAXA5 / INCA5, MAXA5 - INCA5};
}

// Outcome of storing one relation.
enum class Stored { Done, StoreFull };

// Appends a new entry of code ICOL3 holding relation c after ISTO5; Stored::StoreFull (nothing
// written) when the store has no room for it.
Stored new_entry(int32_t ICOL3, const TripletContribution& c, EntrySums& sums, GenercParts& parts) {
    DiftbRecord& B = parts.DIFTB;
    const StoreLimits lim = store_limits(B);
    int32_t& NUMB = parts.state.NUMB;
    if (NUMB + B.JSYMB >= lim.NUMBM || B.ISTO5 > lim.MAX5) return Stored::StoreFull;
    B.ISTO5 += B.INCA5;
    const int32_t pos = B.ISTO5;
    const StoreEntry entry = store_entry(B, pos);
    entry.cos_sum() = 0;
    entry.sin_sum() = 0;
    entry.weight_sum() = 0;
    entry.link() = 0;
    entry.code() = to_word(ICOL3, parts.clamps);
    sums.start(B, pos, c);
    ++NUMB;
    return Stored::Done;
}

// Adds the relation c of code ICOL3 to the chain of the reflection whose record is at base IR3:
// to the entry of that code, or to a new entry at the end of the chain. A relation that only
// repeats the code of a symbol's own entry at the head is dropped.
Stored store_relation(int32_t IR3, int32_t ICOL3, const TripletContribution& c, EntrySums& sums, GenercParts& parts) {
    DiftaRecord& DIFTA = parts.DIFTA;
    DiftaRecord& D = DIFTA;
    DiftbRecord& B = parts.DIFTB;
    const SymbolicRow third = symbolic_row(D, IR3);
    const int32_t K53 = third.chain_head();
    if (K53 == 0) {
        if (new_entry(ICOL3, c, sums, parts) == Stored::StoreFull) return Stored::StoreFull;
        third.chain_head() = to_word(B.ISTO5 / B.INCA5, parts.clamps);
        return Stored::Done;
    }
    int32_t I53 = K53 * B.INCA5;
    if (store_entry(B, I53).code() == ICOL3) {
        if (!store_entry(B, I53).is_symbols_own()) sums.add(B, I53, c);
        return Stored::Done;
    }
    int32_t next = I53;
    while (IITAB5(B, I53, next) != 0) {
        I53 = next;
        if (store_entry(B, I53).code() == ICOL3) {
            sums.add(B, I53, c);
            return Stored::Done;
        }
    }
    if (new_entry(ICOL3, c, sums, parts) == Stored::StoreFull) return Stored::StoreFull;
    store_entry(B, I53).link() = to_word((B.ISTO5 - I53) / B.INCA5, parts.clamps);
    return Stored::Done;
}

// The lines that end a generation stopped by a full store: h1 is the first reflection of the pair
// at hand, the position-th of the stretch.
void report_full_store(const FArray<int32_t, 3>& h1, int32_t position, GenercParts parts) {
    const StoreLimits lim = store_limits(parts.DIFTB);
    aux("");
    aux(" There is not enough storage (subr. GENERC):");
    aux(" Number of relations (" + edit_I(parts.state.NUMB + parts.DIFTB.JSYMB, 5) + ") .GE. max. number of" +
        " relations (" + edit_I(lim.NUMBM, 5) + ")");
    aux(" Generation is stopped at reflection : " + edit_I(h1(1), 4) + edit_I(h1(2), 4) + edit_I(h1(3), 4) +
        "   (=" + edit_I(position, 4) + ". refl. in secondary set)");
}

}  // namespace

void GENERB(const GelmorSettings& settings, const CrysaRecord& crystal, const DiftaRecord& DIFTA, const DiftbRecord& DIFTB,
            FSpan<const int32_t> IHKL, int32_t IR1, int32_t& ISW) {
    const DiftaRecord& D = DIFTA;
    const DiftbRecord& B = DIFTB;
    KladRecord klad;
    int32_t NEQ = 2;
    SYMEQ(D, symmetry_operators(crystal, settings.treat_as_p1), IHKL, NEQ, klad);
    const int32_t NEQ2 = 2 * NEQ;
    for (int32_t I42 = B.ISTA4; I42 <= D.ISTO4; I42 += D.INCA4) {
        const FArray<int32_t, 3> H2 = entry_indices(D, I42);
        const int32_t IR2 = entry_record(D, I42);
        const int32_t J = symbolic_row(D, IR2).packed_index();
        for (int32_t I11 = 1; I11 <= NEQ2; ++I11) {
            const AddressLookup hit = third_reflection(D, klad, I11, H2, J);
            if (!hit.found) continue;
            const int32_t IR3 = record_base(D, hit.row);
            if (IR3 == IR1) {
                ISW = -1;
                return;
            }
            for (int32_t I = B.ISTA4; I <= D.ISTO4; I += D.INCA4) {
                if (IR3 - D.MCT == list_entry(D, I).record_offset()) {
                    ISW = -1;
                    return;
                }
            }
        }
    }
    ISW = 0;
}

namespace {

// What the steps of one generation hand on to each other: the bounds of the stretch, the sums,
// and the first reflection of the pairs at hand with its equivalents and codes.
struct GenercWork {
    int32_t ISTR1 = 0;   // first entry of the stretch
    int32_t ISTR2 = 0;   // first entry of the working list
    int32_t ICENTR = 0;  // -1 non-centrosymmetric, +1 centrosymmetric
    EntrySums sums;
    KladRecord klad;
    FArray<bool, kMaxEquivalents> usable;
    FArray<int32_t, kMaxEquivalents> LHIT;
    FArray<int32_t, 4> LET1{}, LET1R{}, LET2{};
    FArray<int32_t, 3> IHKL;  // h1
    int32_t NEQ = 0;
    int32_t IR1 = 0;
    int32_t IE1 = 0;
    int32_t ICOL1 = 0;
    int32_t ICOL1R = 0;
};

// The first reflection of the entry at base I41: its equivalents with their phases, its code and
// that of its Friedel mate.
void take_first_reflection(GenercParts parts, const DiftaRecord& D, GenercWork& g, int32_t I41) {
    g.IHKL = entry_indices(D, I41);
    g.NEQ = 2;
    SYMEQ(D, symmetry_operators(parts.crystal, parts.settings.treat_as_p1), g.IHKL, g.NEQ, g.klad);
    g.IR1 = entry_record(D, I41);
    const auto first = symbolic_row(D, g.IR1);
    g.IE1 = first.weighted_e();
    equivalent_phases(g.klad, g.NEQ, first.phase(), g.usable);
    g.ICOL1 = code_of_record(D, parts.DIFTB, g.IR1);
    g.ICOL1R = g.ICENTR * g.ICOL1;
    DECOL2(g.ICOL1, g.LET1);
    g.LET1R(1) = g.ICENTR * g.LET1(1);
    g.LET1R(2) = g.ICENTR * g.LET1(2);
}

// The relations of the first reflection with the entry at base I42 into the store: the
// equivalents of h1 with the code of h1 + h2, then their Friedel mates with the code of -h1 + h2;
// a third reflection counts once per pair, for the first column reaching it. Stored::StoreFull
// when the store took no more.
Stored store_pair_relations(DiftaRecord& D, DiftbRecord& B, GenercWork& g, int32_t I42, GenercParts& parts) {
    const FArray<int32_t, 3> H2 = entry_indices(D, I42);
    const int32_t IR2 = entry_record(D, I42);
    int32_t ICOL = g.ICOL1;
    int32_t ICOLR = g.ICOL1R;
    if (I42 >= B.ISTA4) {
        DECOL2(code_of_record(D, B, IR2), g.LET2);
        COLAD(g.LET1, g.LET2, ICOL, D.IICENT);
        COLAD(g.LET1R, g.LET2, ICOLR, D.IICENT);
    }
    if (ICOL == 0 && ICOLR == 0) return Stored::Done;
    const auto second = symbolic_row(D, IR2);
    const int32_t IPH2 = second.phase();
    const int32_t IWEE = g.IE1 * second.weighted_e();
    const int32_t J = second.packed_index();

    int32_t NHIT = 0;
    const int32_t NEQ2 = 2 * g.NEQ;
    for (int32_t half = 1; half <= 2; ++half) {
        const int32_t code = half == 1 ? ICOL : ICOLR;
        if (code == 0) continue;
        const int32_t NQQ1 = half == 1 ? 1 : g.NEQ + 1;
        const int32_t NQQ2 = half == 1 ? g.NEQ : NEQ2;
        for (int32_t I11 = NQQ1; I11 <= NQQ2; ++I11) {
            if (!g.usable(I11)) continue;
            const AddressLookup hit = third_reflection(D, g.klad, I11, H2, J);
            if (!hit.found) continue;
            const int32_t IR3 = record_base(D, hit.row);
            if (IR3 == g.IR1 || IR3 == IR2) continue;
            bool seen = false;
            for (int32_t h = 1; h <= NHIT && !seen; ++h) seen = g.LHIT(h) == IR3;
            if (seen) continue;
            g.LHIT(++NHIT) = IR3;

            const int32_t ISS = hit.sign;
            const int32_t IPH3 = triplet_phase(g.klad.ISHIFT(I11), IPH2, ISS, SINCOS.phase_shift(hit.code));
            const int32_t ICOL3 = ISS == 1 ? code : g.ICENTR * code;
            const TripletContribution c = triplet_contribution(IWEE, IPH3, SINCOS);
            if (store_relation(IR3, ICOL3, c, g.sums, parts) == Stored::StoreFull) return Stored::StoreFull;
        }
    }
    return Stored::Done;
}

}  // namespace

void GENERC(const GelmorSettings& settings, const CrysaRecord& crystal, DiftaRecord& DIFTA, DiftbRecord& DIFTB,
            GenercState& state, WordClampCount& clamps) {
    GenercParts parts{settings, crystal, DIFTA, DIFTB, state, clamps};
    DiftaRecord& D = DIFTA;
    DiftbRecord& B = DIFTB;
    int32_t& NUMB = parts.state.NUMB;
    if (B.ISTA4 == B.ISTA42) NUMB = 0;
    GenercWork g;
    g.ISTR1 = B.ISTA42;
    g.ISTR2 = D.MARKA4 + D.INCA4;
    g.ICENTR = 2 * D.IICENT - 3;

    bool full = false;
    for (int32_t I41 = g.ISTR1; I41 <= D.ISTO4 && !full; I41 += D.INCA4) {
        take_first_reflection(parts, D, g, I41);
        const int32_t ISTOP = I41 - D.INCA4;
        for (int32_t I42 = g.ISTR2; I42 <= ISTOP && !full; I42 += D.INCA4) {
            full = store_pair_relations(D, B, g, I42, parts) == Stored::StoreFull;
        }
        if (full) report_full_store(g.IHKL, (I41 - g.ISTR1) / D.INCA4 + 1, parts);
    }
    g.sums.store(B, parts.clamps);

    const std::string total = " Total number of phases with symbols:" + edit_I(B.JSYMB + NUMB, 21);
    listing(total);
    aux(total);
    report_clamped_words(parts.clamps, "GENERC");
}

}  // namespace tormex
