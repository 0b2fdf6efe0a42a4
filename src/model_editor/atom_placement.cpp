#include "model_editor/atom_placement.hpp"

#include <string>

#include "kernel/matrix_vector.hpp"
#include "kernel/shared_records.hpp"
#include "model_editor/delete_replace.hpp"
#include "model_editor/editor_state.hpp"
#include "model_editor/new_atom_names.hpp"
#include "model_editor/vector_geometry.hpp"
#include "runtime/conversions.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// A distance asked for below this counts as none given.
constexpr float kNoDistance = 0.1f;
// A new atom closer than this to its target is taken out again.
constexpr float kRejection = 0.1f;
// A direction of this length or shorter is not scaled.
constexpr float kShortest = 0.0001f;
// Both bonds of a carbon longer than this: the new planar bond is a double bond.
constexpr float kSingleBondLimit = 1.43f;
// Double-bond distances from a carbon to a new C, N and O.
constexpr float DBDIST[3] = {1.33f, 1.30f, 1.23f};
// Two tetrahedral atoms: the normal is 1/0.7132923 times the bisector, which puts each new bond
// 54.5 degrees off the bisector.
constexpr float kBisectorToNormal = 0.7132923f;
// Two bonds whose cross product is shorter than this part of the product of their lengths lie
// on one line.
constexpr float kCollinear = 1.0E-4f;

const char* const kRejected = " No!! Error: new atom rejected because of bad geometry !";

// The distance asked for, or the default of the pair.
float bond_distance(const EditFragment& frag, const CfcomRecord& c, const NewAtoms& add) {
    float d = add.BONDLN;
    if (d < kNoDistance) NEWDIS(frag, c, add.target, add.IZT, d);
    return d;
}

// D scaled to the length d, when it has a direction.
void scale_to(FSpan<float> D, float d) {
    float L = 0.0f;
    VECLEN(D, L);
    if (L > kShortest) VECSCL(D, d / L);
}

// Appends one atom at the target plus D, named from the proposal; the other values of its slot
// are cleared, so nothing of an earlier atom stays with it. Its list index.
int32_t append_atom(EditFragment& frag, NewAtoms& add, FSpan<const float> D) {
    FStr<6> name;
    ATN4A(add.proposal, frag.ATNAME, frag.NAT, name);
    frag.NAT = frag.NAT + 1;
    const int32_t n = frag.NAT;
    const FSpan<float> all = atom_row(frag, n);
    for (int32_t k = 1; k <= kAtomParams; ++k) all(k) = 0.0f;
    frag.ITAT(n) = 0;
    VECAPB(xyz(frag, add.target), D, xyz(frag, n));
    frag.IZAT(n) = add.IZT;
    frag.ATNAME(n) = name;
    return n;
}

// The distance of atom n from the target, as stored.
float reported(const EditFragment& frag, int32_t NATADD, int32_t n) {
    float D = 0.0f;
    CARDIS(xyz(frag, NATADD), xyz(frag, n), D);
    return D;
}

std::string placed_atom_name(const EditFragment& frag, int32_t i) { return frag.ATNAME(i).str(); }
std::string dist_of(float D) { return edit_F(D, 6, 3); }

// Takes the atoms appended after `before` out again when one of them lies on the target.
void reject_if_on_target(EditFragment& frag, int32_t NATADD, int32_t before) {
    for (int32_t n = before + 1; n <= frag.NAT; ++n) {
        if (reported(frag, NATADD, n) < kRejection) {
            frag.NAT = before;
            screen(kRejected);
            question_asked_again();
            return;
        }
    }
}

// One atom at the target plus D, reported with its geometry ("in sp3; dist = ..."), and taken out
// again when it lies on the target.
void place_one(EditFragment& frag, NewAtoms& add, FSpan<const float> D, const char* geometry) {
    const int32_t T = add.target;
    const int32_t before = frag.NAT;
    const int32_t n = append_atom(frag, add, D);
    screen(" Atom " + placed_atom_name(frag, n) + "added to " + placed_atom_name(frag, T) + "in " + geometry +
           "; dist =" + dist_of(reported(frag, T, n)));
    reject_if_on_target(frag, T, before);
}

// The `which`-th neighbour of P other than `not_this`; 0 for none.
int32_t other_neighbour(const CfcomRecord& c, int32_t P, int32_t not_this, int32_t which) {
    int32_t found = 0;
    for (int32_t k = 1; k <= c.NBATOM(P); ++k) {
        const int32_t Q = c.neighbour(P, k);
        if (Q == not_this) continue;
        if (++found == which) return Q;
    }
    return 0;
}

void one_tetrahedral(EditFragment& frag, const CfcomRecord& c, NewAtoms& add) {
    const int32_t T = add.target;
    if (c.NBATOM(T) < 3) {
        screen(" Undetermined sp3 orientation, no addition");
        question_asked_again();
        return;
    }
    Vec3f D;
    KERNZA(0.0f, D, 3);
    for (int32_t k = 1; k <= 3; ++k) {
        Vec3f V;
        VECAMB(xyz(frag, T), xyz(frag, c.neighbour(T, k)), V);
        VECAPB(D, V, D);
    }
    scale_to(D, bond_distance(frag, c, add));
    place_one(frag, add, D, "sp3");
}

void two_tetrahedral(EditFragment& frag, const CfcomRecord& c, NewAtoms& add) {
    const int32_t T = add.target;
    if (c.NBATOM(T) < 2) {
        screen(" Undetermined sp3 orientation, no addition");
        question_asked_again();
        return;
    }
    Vec3f V1;
    Vec3f V2;
    VECAMB(xyz(frag, T), xyz(frag, c.neighbour(T, 1)), V1);
    VECAMB(xyz(frag, T), xyz(frag, c.neighbour(T, 2)), V2);
    Vec3f B;
    VECAPB(V1, V2, B);
    float LB = 0.0f;
    VECLEN(B, LB);
    Vec3f C;
    VECAXB(V1, V2, C);
    float LC = 0.0f;
    VECLEN(C, LC);
    float L1 = 0.0f;
    float L2 = 0.0f;
    VECLEN(V1, L1);
    VECLEN(V2, L2);
    // two bonds on one line span no plane to stand the new bonds on
    if (!(LC >= kCollinear * L1 * L2) || LC <= 0.0f) {
        screen(" Undetermined sp3 orientation, no addition");
        question_asked_again();
        return;
    }
    VECSCL(C, LB / (LC * kBisectorToNormal));
    Vec3f D1;
    Vec3f D2;
    VECAPB(B, C, D1);
    VECAMB(B, C, D2);
    const float d = bond_distance(frag, c, add);
    float L = 0.0f;
    VECLEN(D1, L);
    if (L > kShortest) {
        VECSCL(D1, d / L);
        VECSCL(D2, d / L);
    }
    const int32_t before = frag.NAT;
    const int32_t n1 = append_atom(frag, add, D1);
    const int32_t n2 = append_atom(frag, add, D2);
    screen(" Atoms " + placed_atom_name(frag, n1) + "and " + placed_atom_name(frag, n2) + "added to " + placed_atom_name(frag, T) + " in sp3; dist =" +
           dist_of(reported(frag, T, n2)));
    reject_if_on_target(frag, T, before);
}

void three_staggered(EditFragment& frag, const CfcomRecord& c, NewAtoms& add) {
    const int32_t T = add.target;
    const int32_t P = c.NBATOM(T) >= 1 ? c.neighbour(T, 1) : 0;
    if (P == 0 || c.NBATOM(P) != 4 || c.IHTYP(P) != hybrid::sp3 || c.NBATOM(T) != 1) {
        screen(" Undetermined sp3 orientation, no addition");
        question_asked_again();
        return;
    }
    const int32_t before = frag.NAT;
    FArray<int32_t, 3> added;
    for (int32_t k = 1; k <= 3; ++k) {
        Vec3f D;
        VECAMB(xyz(frag, P), xyz(frag, other_neighbour(c, P, T, k)), D);
        scale_to(D, bond_distance(frag, c, add));
        added(k) = append_atom(frag, add, D);
    }
    screen(" Atoms " + placed_atom_name(frag, added(1)) + ", " + placed_atom_name(frag, added(2)) + "and " + placed_atom_name(frag, added(3)) + "added to " +
           placed_atom_name(frag, T));
    screen(" Atoms added in staggered conformation at dist =" + dist_of(reported(frag, T, added(3))));
    reject_if_on_target(frag, T, before);
}

void one_planar(EditFragment& frag, const CfcomRecord& c, NewAtoms& add) {
    const int32_t T = add.target;
    Vec3f D;
    const int32_t IZT = add.IZT;
    float d = add.BONDLN;
    if (c.NBATOM(T) >= 2) {
        Vec3f V1;
        Vec3f V2;
        VECAMB(xyz(frag, T), xyz(frag, c.neighbour(T, 1)), V1);
        VECAMB(xyz(frag, T), xyz(frag, c.neighbour(T, 2)), V2);
        VECAPB(V1, V2, D);
        float L1 = 0.0f;
        float L2 = 0.0f;
        VECLEN(V1, L1);
        VECLEN(V2, L2);
        if (d < kNoDistance && frag.IZAT(T) == kCarbon && IZT >= kCarbon && IZT <= kOxygen &&
            L1 > kSingleBondLimit && L2 > kSingleBondLimit) {
            d = DBDIST[IZT - kCarbon];
        }
    } else {
        // an end atom: in the plane of its neighbour P and P's first other neighbour Q, at 120
        // degrees to P for a regular P, trans to Q
        const int32_t P = c.NBATOM(T) == 1 ? c.neighbour(T, 1) : 0;
        const int32_t Q = P != 0 ? other_neighbour(c, P, T, 1) : 0;
        if (Q == 0) {
            screen(" Undetermined sp2 orientation, no addition");
            question_asked_again();
            return;
        }
        VECAMB(xyz(frag, P), xyz(frag, Q), D);
    }
    if (d < kNoDistance) NEWDIS(frag, c, T, IZT, d);
    scale_to(D, d);
    place_one(frag, add, D, "sp2");
}

void two_planar(EditFragment& frag, const CfcomRecord& c, NewAtoms& add) {
    const int32_t T = add.target;
    const int32_t P = c.NBATOM(T) >= 1 ? c.neighbour(T, 1) : 0;
    if (P == 0 || c.NBATOM(P) != 3 || c.IHTYP(P) != hybrid::sp2 || c.NBATOM(T) != 1) {
        screen(" Undetermined sp2 orientation, no addition");
        question_asked_again();
        return;
    }
    Vec3f D1;
    Vec3f D2;
    VECAMB(xyz(frag, P), xyz(frag, other_neighbour(c, P, T, 1)), D1);
    VECAMB(xyz(frag, P), xyz(frag, other_neighbour(c, P, T, 2)), D2);
    append_planar_pair(frag, c, add, D1, D2);
}

}  // namespace

void append_planar_pair(EditFragment& frag, const CfcomRecord& c, NewAtoms add, FSpan<const float> D1, FSpan<const float> D2) {
    const int32_t NATADD = add.target;
    const int32_t before = frag.NAT;
    Vec3f E1;
    Vec3f E2;
    for (int32_t k = 1; k <= 3; ++k) {
        E1(k) = D1(k);
        E2(k) = D2(k);
    }
    scale_to(E1, bond_distance(frag, c, add));
    const int32_t n1 = append_atom(frag, add, E1);
    scale_to(E2, bond_distance(frag, c, add));
    const int32_t n2 = append_atom(frag, add, E2);
    // one report in two lines: a spooled line carries 72 characters, the distance would be cut
    screen(" Atoms " + placed_atom_name(frag, n1) + "and " + placed_atom_name(frag, n2) + "added to " + placed_atom_name(frag, NATADD));
    screen(" Atoms added in planar conformation, dist =" + dist_of(reported(frag, NATADD, n2)));
    reject_if_on_target(frag, NATADD, before);
}

void ADDSP3(EditFragment& frag, CfcomRecord& c, NewAtoms add, int32_t NADD) {
    if (NADD == 1) one_tetrahedral(frag, c, add);
    if (NADD == 2) two_tetrahedral(frag, c, add);
    if (NADD == 3) three_staggered(frag, c, add);
    c.RINGED = false;
}

void ADDSP2(EditFragment& frag, CfcomRecord& c, NewAtoms add, int32_t NADD) {
    if (NADD == 1) one_planar(frag, c, add);
    if (NADD == 2) two_planar(frag, c, add);
    c.RINGED = false;
}

void ADDSP1(EditFragment& frag, const CfcomRecord& c, NewAtoms add) {
    const int32_t NATADD = add.target;
    if (c.NBATOM(NATADD) < 1) {
        screen(" Undetermined linear orientation, no addition");
        question_asked_again();
        return;
    }
    Vec3f D;
    VECAMB(xyz(frag, NATADD), xyz(frag, c.neighbour(NATADD, 1)), D);
    scale_to(D, bond_distance(frag, c, add));
    place_one(frag, add, D, "linear conformation");
}

}  // namespace tormex
