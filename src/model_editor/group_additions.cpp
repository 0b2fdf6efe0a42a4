#include "model_editor/group_additions.hpp"

#include <cmath>
#include <string>

#include "kernel/shared_records.hpp"
#include "model_editor/atom_placement.hpp"
#include "model_editor/bond_scheme.hpp"
#include "model_editor/editor_state.hpp"
#include "model_editor/vector_geometry.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

constexpr float kCarbonylCO = 1.23f;
constexpr float kNitroCN = 1.47f;
constexpr float kNitroNO = 1.22f;
constexpr float kCyanoCC = 1.5f;
constexpr float kCyanoCN = 1.16f;
// A direction shorter than this part of the bond it is measured against is none.
constexpr float kNoDirection = 1.0E-4f;

// The first atom of a group on the target, by the target's hybridisation; false (with the line
// that says so) when the hybridisation is unknown.
bool place_first_atom(EditFragment& frag, CfcomRecord& c, const NewAtoms& add) {
    switch (c.IHTYP(add.target)) {
        case hybrid::sp: ADDSP1(frag, c, add); return true;
        case hybrid::sp2: ADDSP2(frag, c, add, 1); return true;
        case hybrid::sp3: ADDSP3(frag, c, add, 1); return true;
        default: return false;
    }
}

// The two oxygens of a nitro group on its nitrogen N, whose only neighbour P is the target: for a
// planar P with three neighbours parallel to P's other bonds (in P's plane); otherwise in the
// plane of P-N and P's first other bond, at 120 degrees to P-N, the first oxygen trans to that
// bond, as the planar case puts them.
void place_nitro_oxygens(EditFragment& frag, CfcomRecord& c, int32_t N) {
    const NewAtoms oxygens{N, kOxygen, kNitroNO, FStr<6>("O")};
    const int32_t P = c.NBATOM(N) == 1 ? c.neighbour(N, 1) : 0;
    if (P == 0 || (c.NBATOM(P) == 3 && c.IHTYP(P) == hybrid::sp2)) {
        ADDSP2(frag, c, oxygens, 2);
        return;
    }
    int32_t Q = 0;
    for (int32_t k = 1; k <= c.NBATOM(P) && Q == 0; ++k) {
        if (c.neighbour(P, k) != N) Q = c.neighbour(P, k);
    }
    if (Q == 0) {
        ADDSP2(frag, c, oxygens, 2);  // refuses: no plane is fixed
        return;
    }
    // e1 along P->N, e2 the part of P->Q normal to it
    Vec3f e1;
    Vec3f w;
    VECAMB(xyz(frag, N), xyz(frag, P), e1);
    VECAMB(xyz(frag, Q), xyz(frag, P), w);
    float l1 = 0.0f;
    float lw = 0.0f;
    VECLEN(e1, l1);
    VECLEN(w, lw);
    if (l1 <= 0.0f || lw <= 0.0f) {
        ADDSP2(frag, c, oxygens, 2);
        return;
    }
    VECSCL(e1, 1.0f / l1);
    float along = 0.0f;
    VECDOT(w, e1, along);
    Vec3f e2;
    for (int32_t k = 1; k <= 3; ++k) e2(k) = w(k) - along * e1(k);
    float l2 = 0.0f;
    VECLEN(e2, l2);
    if (l2 < kNoDirection * lw) {
        ADDSP2(frag, c, oxygens, 2);  // P-Q on the line of P-N: no plane
        return;
    }
    VECSCL(e2, 1.0f / l2);
    const float sin60 = std::sqrt(3.0f) / 2.0f;
    Vec3f D1;
    Vec3f D2;
    for (int32_t k = 1; k <= 3; ++k) {
        D1(k) = 0.5f * e1(k) - sin60 * e2(k);
        D2(k) = 0.5f * e1(k) + sin60 * e2(k);
    }
    append_planar_pair(frag, c, oxygens, D1, D2);
}

}  // namespace

void ADDO(EditFragment& frag, CfcomRecord& c, int32_t NATADD) {
    if (frag.IZAT(NATADD) != kCarbon) screen(" Warning: addition of =O to a non-carbon atom !");
    if (c.NHADD(NATADD) < 2) {
        screen(" No addition: =O requires at least 2 'free' orbitals");
        question_asked_again();
        return;
    }
    if (c.NHADD(NATADD) > 2) {
        screen(" Indeterminate position for =O, no addition");
        question_asked_again();
        return;
    }
    const NewAtoms oxygen{NATADD, kOxygen, kCarbonylCO, FStr<6>("O")};
    switch (c.IHTYP(NATADD)) {
        case hybrid::sp: ADDSP1(frag, c, oxygen); break;
        case hybrid::sp2:
        case hybrid::sp3: ADDSP2(frag, c, oxygen, 1); break;
        default: screen(" Atom has undetermined hybridization, no addition");
    }
}

void ADDNO2(EditFragment& frag, CfcomRecord& c, int32_t& NATADD) {
    if (frag.IZAT(NATADD) != kCarbon) screen(" Warning: addition of -NO2 to a non-carbon atom !");
    if (c.NHADD(NATADD) < 1) {
        screen(" No addition of -NO2: it requires at least 1 'free' orbital");
        question_asked_again();
        return;
    }
    if (c.NHADD(NATADD) > 1) {
        screen(" Indeterminate position for -NO2, no addition");
        question_asked_again();
        return;
    }
    const int32_t before = frag.NAT;
    if (!place_first_atom(frag, c, NewAtoms{NATADD, kNitrogen, kNitroCN, FStr<6>("N")})) {
        screen(" Atom has undetermined hybridization, no addition");
        question_asked_again();
        return;
    }
    c.RINGED = false;
    BSCHEM(frag, c);
    if (frag.NAT == before) return;

    NATADD = frag.NAT;
    const int32_t with_nitrogen = frag.NAT;
    place_nitro_oxygens(frag, c, NATADD);
    c.RINGED = false;
    if (frag.NAT == with_nitrogen) {
        // a nitrogen without its oxygens is no nitro group: it goes again
        frag.NAT = before;
        BSCHEM(frag, c);
        screen(" Undetermined oxygen positions, nothing added");
    } else {
        screen(" Oxygens added to nitrogen in planar configuration");
    }
}

void ADDCN(EditFragment& frag, CfcomRecord& c, int32_t& NATADD) {
    if (frag.IZAT(NATADD) != kCarbon) screen("Warning: addition of -CN to a non-carbon atom !");
    if (c.NHADD(NATADD) < 1) {
        screen(" No addition of -CN: it requires at least 1 'free' orbital");
        question_asked_again();
        return;
    }
    if (c.NHADD(NATADD) > 1) {
        screen(" Indeterminate position for -CN, no addition");
        question_asked_again();
        return;
    }
    const NewAtoms carbon{NATADD, kCarbon, kCyanoCC, FStr<6>("C")};
    const int32_t before = frag.NAT;
    if (!place_first_atom(frag, c, carbon)) {
        screen(" " + carbon.proposal.str() + ": undetermined hybridization, no addition");
        question_asked_again();
        return;
    }
    c.RINGED = false;
    BSCHEM(frag, c);
    if (frag.NAT == before) return;

    NATADD = frag.NAT;
    ADDSP1(frag, c, NewAtoms{NATADD, kNitrogen, kCyanoCN, FStr<6>("N")});
    c.RINGED = false;
}

}  // namespace tormex
