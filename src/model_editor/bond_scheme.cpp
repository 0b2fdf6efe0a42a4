/*
 * Works out the chemistry of the fragment from its elements and coordinates alone. Pairs close
 * enough for their covalent radii become bonds with a type by length, and the bonds fill the
 * neighbour tables. Stripping end atoms one by one then separates side chains from the cyclic
 * core, before RING looks at the rings. Hybridisation and lacking hydrogens come last, because
 * they are read from the sum of the bond types as RING leaves them. All results go into the shared
 * CfcomRecord, which BSCHEM resets for the current atoms at the start of each run.
 */
#include "model_editor/bond_scheme.hpp"

#include <cmath>
#include <string>

#include "crystal_data/element_tables.hpp"
#include "kernel/shared_records.hpp"
#include "model_editor/editor_state.hpp"
#include "model_editor/ring_perception.hpp"
#include "runtime/conversions.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/process_state.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// Runs of the bond scheme in this process; only the first writes the tables.
struct BondSchemeRuns {
    int32_t count = 0;
};
TORMEX_SAVED_LOCAL(BondSchemeRuns, bond_scheme_runs);

// A pair is bonded up to 1.15 times the sum of its radii: a sum of 1.50 gives a limit of 1.725.
constexpr float kBondTolerance = 1.15f;
// Must stay below kEditorBonds, because the check for a full bond table sits inside the branch
// that this limit opens.
constexpr int32_t kBondWarning = 301;  // from this many bonds on, each new one is warned

// One row of the hybridisation table: element, neighbours, sum of the bond codes, hybridisation,
// hydrogens lacking.
struct HybridRow {
    int32_t element;
    int32_t neighbours;
    // The sum has a meaning only together with the neighbour count: 3 is a triple bond for one
    // neighbour, a single and a double for two, and three singles for three.
    int32_t sum;
    int32_t hybrid;
    // Copied to NHADD, where 0 makes the add command refuse unless a hybridisation word is given.
    int32_t lacking;
};
// The sums 10, 11 and 15: two aromatic bonds, two aromatic and one single, three aromatic (for
// nitrogen also a nitro group: one single and two delocalized N:O bonds).
constexpr HybridRow kHybridTable[] = {
    {kCarbon, 1, 1, hybrid::sp3, 3},    {kCarbon, 1, 2, hybrid::sp2, 2},    {kCarbon, 1, 3, hybrid::sp, 1},
    {kCarbon, 2, 2, hybrid::sp3, 2},    {kCarbon, 2, 3, hybrid::sp2, 1},    {kCarbon, 2, 10, hybrid::sp2, 1},
    {kCarbon, 3, 3, hybrid::sp3, 1},    {kCarbon, 3, 4, hybrid::sp2, 0},    {kCarbon, 3, 11, hybrid::sp2, 0},
    {kCarbon, 3, 15, hybrid::sp2, 0},   {kCarbon, 4, 4, hybrid::sp3, 0},    {kNitrogen, 1, 1, hybrid::sp2, 2},
    {kNitrogen, 1, 2, hybrid::sp, 1},   {kNitrogen, 1, 3, hybrid::sp, 0},   {kNitrogen, 2, 2, hybrid::sp2, 1},
    {kNitrogen, 2, 3, hybrid::sp, 0},   {kNitrogen, 2, 10, hybrid::sp2, 1}, {kNitrogen, 3, 3, hybrid::sp2, 0},
    {kNitrogen, 3, 11, hybrid::sp2, 0}, {kNitrogen, 3, 15, hybrid::sp2, 0}, {kNitrogen, 4, 4, hybrid::sp3, 0},
    {kOxygen, 1, 1, hybrid::sp2, 1},    {kOxygen, 1, 2, hybrid::sp, 0},     {kOxygen, 1, 7, hybrid::sp, 0},
    {kOxygen, 2, 2, hybrid::sp2, 0},
};

bool has_radius(int32_t IZ) { return IZ >= 1 && IZ <= 102; }

// Bond type from the stored length.
int32_t bond_type_of(int32_t Z1, int32_t Z2, float D) {
    const auto pair = [&](int32_t a, int32_t b) { return (Z1 == a && Z2 == b) || (Z1 == b && Z2 == a); };
    if (pair(kCarbon, kCarbon)) {
        // A carbon pair at 1.39 becomes double, at 1.20 triple, and at 1.40 or more falls through
        // to single. No length gives the aromatic type here, so an aromatic ring starts out with
        // double or single bonds.
        if (D >= 1.25f && D < 1.40f) return bond_type::double_bond;
        if (D < 1.25f) return bond_type::triple;
    } else if (pair(kCarbon, kNitrogen)) {
        if (D < 1.25f) return bond_type::triple;
    } else if (pair(kCarbon, kOxygen)) {
        if (D < 1.30f) return bond_type::double_bond;
    } else if (pair(kNitrogen, kOxygen)) {
        if (D < 1.25f) return bond_type::delocalized_no;
    }
    return bond_type::single;
}

// Step 2: the bonds of every pair, in pair order.
void find_bonds(const EditFragment& frag, CfcomRecord& c) {
    const int32_t NAT = frag.NAT;
    const auto a = fragment_sites(frag);
    for (int32_t I = 1; I <= NAT; ++I) {
        if (!has_radius(frag.IZAT(I))) {
            screen(" " + frag.ATNAME(I).str() + ": no covalent radius for this element, no bonds");
        }
    }
    // Taking I1 below I2 visits a pair once and sorts the bonds by atom index. The neighbour table
    // inherits this order, and the placement routines depend on it when they use an atom's first,
    // second or third neighbour.
    for (int32_t I1 = 1; I1 <= NAT - 1; ++I1) {
        if (!has_radius(frag.IZAT(I1))) continue;
        for (int32_t I2 = I1 + 1; I2 <= NAT; ++I2) {
            if (!has_radius(frag.IZAT(I2))) continue;
            float DIST = 0.0f;
            ZZDIST(frag.IZAT(I1), frag.IZAT(I2), DIST);
            const float limit = kBondTolerance * DIST;
            // Comparing squares leaves the square root to the pairs that turn out bonded.
            const float SB = limit * limit;
            // the squared distance term by term, leaving the pair as soon as it is too far
            float S = 0.0f;
            bool bonded = true;
            for (int32_t K = 1; K <= 3 && bonded; ++K) {
                const float D = a.xyz(I1)(K) - a.xyz(I2)(K);
                S = S + D * D;
                if (S > SB) bonded = false;
            }
            if (!bonded) continue;
            // The count is tested before the new bond is added. With the table full the pair is
            // dropped and the search goes on.
            if (c.NBONDS > kBondWarning) {
                screen(" Too many bonds....., TRY TO CONTINUE !");
                if (c.NBONDS >= kEditorBonds) continue;
            }
            c.NBONDS = c.NBONDS + 1;
            const int32_t N = c.NBONDS;
            c.IBOND(N, 1) = I1;
            c.IBOND(N, 2) = I2;
            c.BONDIS(N) = std::sqrt(S);
            c.IBTYP(N) = bond_type_of(frag.IZAT(I1), frag.IZAT(I2), c.BONDIS(N));
        }
    }
}

// Step 3: the neighbour table; the full counts of bonds per atom come back in `bonds`.
void fill_neighbours(CfcomRecord& c, FArray<int32_t, kEditorAtoms>& bonds) {
    // Counts are added to what is there, so both `bonds` and NBATOM must be zero on entry.
    for (int32_t N = 1; N <= c.NBONDS; ++N) {
        const int32_t A = c.IBOND(N, 1);
        const int32_t B = c.IBOND(N, 2);
        bonds(A) = bonds(A) + 1;
        bonds(B) = bonds(B) + 1;
        // If either end is over the limit, the bond is entered at neither, so A lists B exactly
        // when B lists A. The bond stays in the bond list and in `bonds`, which can therefore
        // exceed NBATOM.
        if (bonds(A) > kMaxNeighbours || bonds(B) > kMaxNeighbours) {
            screen(" Too many bonds on a single atom (continue anyhow..)");
            continue;
        }
        c.NBATOM(A) = c.NBATOM(A) + 1;
        c.neighbour(A, c.NBATOM(A)) = B;
        c.neighbour_bond(A, c.NBATOM(A)) = N;
        c.NBATOM(B) = c.NBATOM(B) + 1;
        c.neighbour(B, c.NBATOM(B)) = A;
        c.neighbour_bond(B, c.NBATOM(B)) = N;
    }
}

// Step 5: side chains are pruned off one end atom at a time; what keeps two or more bonds is the
// cyclic core (rings and the chains between ring systems).
void prune_side_chains(const EditFragment& frag, CfcomRecord& c) {
    const int32_t NAT = frag.NAT;
    // Pruning eats up its bond list, so it works on a copy and leaves IBOND whole.
    FArray<int32_t, kEditorBonds, 2> work;
    int32_t NW = c.NBONDS;
    for (int32_t N = 1; N <= NW; ++N) {
        work(N, 1) = c.IBOND(N, 1);
        work(N, 2) = c.IBOND(N, 2);
    }
    FArray<int32_t, kEditorAtoms> count;
    for (;;) {
        // Removing a bond can turn the next atom of the chain into an end atom, so the counts are
        // made afresh in each pass. Each pass takes out one bond, which bounds the number of
        // passes by NBONDS.
        KERNZI(0, count, NAT);
        for (int32_t N = 1; N <= NW; ++N) {
            count(work(N, 1)) = count(work(N, 1)) + 1;
            count(work(N, 2)) = count(work(N, 2)) + 1;
        }
        int32_t end = 0;
        for (int32_t I = 1; I <= NAT && end == 0; ++I) {
            if (count(I) == 1) end = I;
        }
        if (end == 0) return;
        int32_t found = 0;
        for (int32_t N = 1; N <= NW && found == 0; ++N) {
            if (work(N, 1) == end || work(N, 2) == end) found = N;
        }
        // The end atom's count of 1 came from this same list, so a miss means the list and the
        // counts disagree.
        if (found == 0) {
            screen(" Program error, stop. Bond not found for atom " + edit_I(end, 3));
            KERROR("Prog.error: Can not .. ", 250, "BSCHEM");
        }
        for (int32_t N = found; N < NW; ++N) {
            work(N, 1) = work(N + 1, 1);
            work(N, 2) = work(N + 1, 2);
        }
        NW = NW - 1;
        // The outermost atom keeps its end type. For a chain A-B-C hanging by A on a ring, C stays
        // end_of_chain, then B and A become side_chain, and the ring atom still has two bonds and
        // stops the pruning.
        if (c.IATYP(end) != atom_type::end_of_chain) c.IATYP(end) = atom_type::side_chain;
    }
}

// Step 7: hybridisation and hydrogens lacking, for C, N and O.
void classify_hybridisation(const EditFragment& frag, CfcomRecord& c) {
    for (int32_t I = 1; I <= frag.NAT; ++I) {
        // -1 means not known, as opposed to 0 for nothing lacking. It stays for elements other
        // than C, N and O and for bond patterns without a table row; the latter also keep the
        // default hybridisation set below.
        c.NHADD(I) = -1;
        const int32_t Z = frag.IZAT(I);
        if (Z == kCarbon) {
            c.IHTYP(I) = hybrid::sp3;
        } else if (Z == kNitrogen) {
            c.IHTYP(I) = hybrid::sp2;
        } else if (Z == kOxygen) {
            c.IHTYP(I) = hybrid::sp;
        } else {
            continue;
        }
        int32_t NBTOT = 0;
        // A carbon with one single and one double bond sums to 1 + 2 = 3 over two neighbours,
        // which finds the row for sp2 with one hydrogen lacking.
        for (int32_t J = 1; J <= c.NBATOM(I); ++J) NBTOT = NBTOT + c.IBTYP(c.neighbour_bond(I, J));
        for (const HybridRow& row : kHybridTable) {
            if (row.element == Z && row.neighbours == c.NBATOM(I) && row.sum == NBTOT) {
                c.IHTYP(I) = row.hybrid;
                c.NHADD(I) = row.lacking;
                break;
            }
        }
    }
}

// Step 8: the connectivity and bond tables, straight into the auxiliary listing.
void write_tables(const EditFragment& frag, const CfcomRecord& c, const FArray<int32_t, kEditorAtoms>& bonds) {
    aux(" ");
    aux(" Atomic connectivity of the input atoms");
    aux(" Atom    Atom-type      Hybr.  H?  NB  Z  Bonds:");
    for (int32_t I = 1; I <= frag.NAT; ++I) {
        // The NB column prints the full bond count, so it can be larger than the number of
        // neighbours listed after it.
        std::string line = " " + edit_A(frag.ATNAME(I).view(), 6) + "  " +
                           edit_A(ATOM_TYPE_NAMES(c.IATYP(I)).view(), 15) + " " +
                           edit_A(HYBRID_NAMES(c.IHTYP(I)).view(), 3) + edit_I(c.NHADD(I), 5) + edit_I(bonds(I), 4);
        if (c.NBATOM(I) > 0) {
            line += edit_I(frag.IZAT(I), 3) + " ";
            for (int32_t J = 1; J <= c.NBATOM(I); ++J) {
                const std::string name = " " + edit_A(frag.ATNAME(c.neighbour(I, J)).view(), 6);
                // Ten names fit on the atom's own line. From the eleventh on, the pending line is
                // written first and the name starts a new one; the last pending line goes out
                // after the loop.
                if (J <= 10) {
                    line += name;
                } else {
                    aux(line);
                    line = name;
                }
            }
        }
        aux(line);
    }
    aux(" ");
    aux(" Table of bonds");
    aux(" Atom    Atom    Dist   Bond-type");
    for (int32_t N = 1; N <= c.NBONDS; ++N) {
        aux(" " + edit_A(frag.ATNAME(c.IBOND(N, 1)).view(), 6) + "  " + edit_A(frag.ATNAME(c.IBOND(N, 2)).view(), 6) +
            "  " + edit_F(c.BONDIS(N), 5, 3) + "  " + edit_A(BOND_TYPE_NAMES(c.IBTYP(N)).view(), 15));
    }
}

}  // namespace

void ZZDIST(int32_t IZAT1, int32_t IZAT2, float& DIST) {
    // An element outside the radius table gives distance 0 instead of a read past its end.
    if (!has_radius(IZAT1) || !has_radius(IZAT2)) {
        DIST = 0.0f;
        return;
    }
    DIST = element_data::COVR(IZAT1) + element_data::COVR(IZAT2);
}

void BSCHEM(const EditFragment& frag, CfcomRecord& c) {
    const int32_t NAT = frag.NAT;
    // The work arrays hold kEditorAtoms entries, so the check comes before anything is written.
    if (NAT > kEditorAtoms) throw InternalError("BSCHEM: more atoms than the editor holds");
    bond_scheme_runs.count = bond_scheme_runs.count + 1;
    c.RINGED = false;
    KERNZI(0, c.NBATOM, NAT);
    KERNZI(atom_type::undetermined, c.IATYP, NAT);
    KERNZI(hybrid::none, c.IHTYP, NAT);
    c.NBONDS = 0;

    find_bonds(frag, c);
    FArray<int32_t, kEditorAtoms> bonds;
    fill_neighbours(c, bonds);

    for (int32_t I = 1; I <= NAT; ++I) {
        if (bonds(I) == 0) {
            c.IATYP(I) = atom_type::isolated;
        } else if (bonds(I) == 1) {
            c.IATYP(I) = atom_type::end_of_chain;
        } else {
            // Provisional: two or more bonds count as cyclic until the pruning finds the atom in a
            // side chain. The end_of_chain marks must be set before that, because the pruning
            // preserves them.
            c.IATYP(I) = atom_type::aliph_cyclic;
        }
    }
    prune_side_chains(frag, c);
    RING(frag, c);
    classify_hybridisation(frag, c);
    if (bond_scheme_runs.count == 1) write_tables(frag, c, bonds);
}

}  // namespace tormex
