#include "model_editor/ring_fusion.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "kernel/shared_records.hpp"
#include "model_editor/bond_scheme.hpp"
#include "model_editor/editor_state.hpp"
#include "model_editor/fragment_screen.hpp"
#include "model_editor/new_atom_names.hpp"
#include "model_editor/vector_geometry.hpp"
#include "runtime/angles.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// Ideal aromatic bonds of a five- and a six-membered ring.
constexpr float DIST5 = 1.42f;
constexpr float DIST6 = 1.395f;
// A planned position this close to an atom merges with it; a new atom this close to one is warned.
constexpr float kMerge = 0.4f;
constexpr float kNearContact = 0.9f;
// Names of the added atoms a report line lists.
constexpr int32_t kFusionNamesPerLine = 6;

// " " + the six characters of the name + the text from its colon.
void named_line(const FStr<6>& name, const char* text) { screen(" " + name.str() + text); }

// The fused ring from its planned positions (in ring order, z = 0), ideal bond d.
void fuse(EditFragment& frag, int32_t NR1, int32_t NR2, float DIST, float d, const std::vector<Vec3f>& planned, const char* report) {
    const int32_t NATOLD = frag.NAT;
    const auto a = fragment_sites(frag);
    // the whole fragment moves along the bond until its midpoint lies at d/2, then each bond atom
    // goes halfway towards its ideal place
    const float SHIFT = (d - DIST) / 2.0f;
    for (int32_t I = 1; I <= NATOLD; ++I) a.x(I) = a.x(I) + SHIFT;
    a.x(NR1) = a.x(NR1) / 2.0f;
    a.x(NR2) = (a.x(NR2) + d) / 2.0f;

    std::vector<FStr<6>> NEWATS;
    for (const Vec3f& P : planned) {
        int32_t merged = 0;
        float nearest = -1.0f;
        for (int32_t I = 1; I <= NATOLD && merged == 0; ++I) {
            float D = 0.0f;
            CARDIS(P, xyz(frag, I), D);
            if (D < kMerge) merged = I;
            if (nearest < 0.0f || D < nearest) nearest = D;
        }
        if (merged != 0) {
            const FSpan<float> X = xyz(frag, merged);
            for (int32_t k = 1; k <= 3; ++k) X(k) = (X(k) + P(k)) / 2.0f;
            screen(" Warning, at least one original atom merged with new one");
            continue;
        }
        FStr<6> proposal = "C";
        FStr<6> name;
        ATN4A(proposal, frag.ATNAME, frag.NAT, name);
        frag.NAT = frag.NAT + 1;
        const int32_t n = frag.NAT;
        const FSpan<float> all = atom_row(frag, n);
        for (int32_t k = 1; k <= kAtomParams; ++k) all(k) = 0.0f;
        frag.ITAT(n) = 0;
        for (int32_t k = 1; k <= 3; ++k) all(k) = P(k);
        frag.IZAT(n) = kCarbon;
        frag.ATNAME(n) = name;
        NEWATS.push_back(name);
        if (nearest >= 0.0f && nearest < kNearContact) {
            screen(" Warning, at least one atom added with some distance .LT. 0.9");
        }
    }

    if (NEWATS.empty()) {
        screen(" All (new) atoms will overlap, no atoms added");
        question_asked_again();
        return;
    }
    std::string line = std::string(report) + "  new atoms:";
    screen(line);
    line.clear();
    for (std::size_t k = 0; k < NEWATS.size(); ++k) {
        line += " " + NEWATS[k].str();
        if ((k + 1) % kFusionNamesPerLine == 0 || k + 1 == NEWATS.size()) {
            screen(line);
            line.clear();
        }
    }
}

Vec3f point(float x, float y) {
    Vec3f p;
    p(1) = x;
    p(2) = y;
    p(3) = 0.0f;
    return p;
}

// What a fusion works on: the ring size, the two atoms of the shared bond, a third atom of their
// ring, and the bond's length.
struct FusionBond {
    int32_t ISIZE = 0;
    int32_t NR1 = 0;
    int32_t NR2 = 0;
    int32_t NR3 = 0;
    float DAB = 0.0f;
};

// The bond of the list that joins atoms NR1 and NR2; 0 when none does.
int32_t joining_bond(const CfcomRecord& c, int32_t NR1, int32_t NR2) {
    for (int32_t J = 1; J <= c.NBATOM(NR1); ++J) {
        if (c.neighbour(NR1, J) == NR2) return c.neighbour_bond(NR1, J);
    }
    return 0;
}

// The first recorded ring that holds both atoms; 0 when none does.
int32_t ring_of_both(const CfcomRecord& c, int32_t NR1, int32_t NR2) {
    for (int32_t K = 1; K <= c.NRING; ++K) {
        bool has1 = false;
        bool has2 = false;
        const int32_t size = c.ring_size(K);
        for (int32_t J = 1; J <= size; ++J) {
            const int32_t atom = c.ring_atom(K, J);
            has1 = has1 || atom == NR1;
            has2 = has2 || atom == NR2;
        }
        if (has1 && has2) return K;
    }
    return 0;
}

// The first atom of ring K other than NR1 and NR2; 0 when there is none.
int32_t third_ring_atom(const CfcomRecord& c, int32_t K, int32_t NR1, int32_t NR2) {
    const int32_t size = c.ring_size(K);
    for (int32_t J = 1; J <= size; ++J) {
        const int32_t atom = c.ring_atom(K, J);
        if (atom != NR1 && atom != NR2) return atom;
    }
    return 0;
}

// The checks of the command, in their order; false, with the line that says why, at the first
// that fails.
bool fusion_bond(const EditCommand& t, const EditFragment& frag, const CfcomRecord& c, FusionBond& f) {
    if (t.line.NFNUM != 1 || t.AT2.is_blank() || t.AT3.is_blank() || !t.AT4.is_blank()) {
        screen(" F must be followed by two atom names and one number");
        question_asked_again();
        return false;
    }
    f.ISIZE = static_cast<int32_t>(t.line.FNUM(command_item::number) + 0.01f);
    if (f.ISIZE != 5 && f.ISIZE != 6) {
        screen(" Nothing done. Ring size must be 5 or 6");
        question_asked_again();
        return false;
    }
    f.NR1 = find_atom(frag, t.AT2);
    if (f.NR1 == 0) {
        named_line(t.AT2, ": Unknown first atom identification");
        question_asked_again();
        return false;
    }
    f.NR2 = find_atom(frag, t.AT3);
    if (f.NR2 == 0) {
        named_line(t.AT3, ": Unknown second atom identification");
        question_asked_again();
        return false;
    }
    if (c.IATYP(f.NR1) != atom_type::aromatic) {
        named_line(t.AT2, ": first atom is not in an aromatic ring");
        question_asked_again();
        return false;
    }
    if (c.IATYP(f.NR2) != atom_type::aromatic) {
        named_line(t.AT3, ": second atom is not in an aromatic ring");
        question_asked_again();
        return false;
    }
    if (f.NR1 == f.NR2) {
        screen(" The two atoms are identical");
        question_asked_again();
        return false;
    }
    const int32_t bond = joining_bond(c, f.NR1, f.NR2);
    if (bond == 0) {
        screen(" The two atoms are not bonded to each other");
        question_asked_again();
        return false;
    }
    if (c.IBTYP(bond) != bond_type::aromatic) {
        screen(" The bond between these two atoms is not aromatic");
        question_asked_again();
        return false;
    }
    f.DAB = c.BONDIS(bond);
    const int32_t ring = ring_of_both(c, f.NR1, f.NR2);
    if (ring == 0) {
        screen(" No aromatic ring found with these two atoms in it");
        question_asked_again();
        return false;
    }
    f.NR3 = third_ring_atom(c, ring, f.NR1, f.NR2);
    if (f.NR3 == 0) {
        screen(" No suitable third atom found in the same ring");
        question_asked_again();
        return false;
    }
    return true;
}

}  // namespace

void FUSE5(EditFragment& frag, int32_t NR1, int32_t NR2, float DIST) {
    const float d = DIST5;
    // the pentagon of side d: its angles from the ideal bond, as the hexagon's are, so the new
    // ring is regular whatever the bond measured before the adjustment
    const float P = d * std::sin(18.0f / kDegreesPerRadian);
    const float Q = d * std::cos(18.0f / kDegreesPerRadian);
    const float R = d * std::sin(36.0f / kDegreesPerRadian);
    fuse(frag, NR1, NR2, DIST, d, {point(-P, -Q), point(d / 2.0f, -(Q + R)), point(d + P, -Q)},
         " 5-membered aromatic ring added, ");
}

void FUSE6(EditFragment& frag, int32_t NR1, int32_t NR2, float DIST) {
    const float d = DIST6;
    const float root3 = std::sqrt(3.0f);
    fuse(frag, NR1, NR2, DIST, d,
         {point(-d / 2.0f, -d * root3 / 2.0f), point(0.0f, -d * root3), point(d, -d * root3),
          point(3.0f * d / 2.0f, -d * root3 / 2.0f)},
         " 6-membered aromatic ring added, ");
}

void CFFUSE(const EditCommand& cmd, EditFragment& frag, CfcomRecord& c, EditScreen& scr) {
    FusionBond f;
    if (!fusion_bond(cmd, frag, c, f)) return;

    // the fusion frame: NR1 at the origin, NR2 on +x, NR3 towards +y
    const auto a = fragment_sites(frag);
    Vec3f DELTA;
    for (int32_t k = 1; k <= 3; ++k) DELTA(k) = xyz(frag, f.NR1)(k);
    for (int32_t I = 1; I <= frag.NAT; ++I) VECAMB(xyz(frag, I), DELTA, xyz(frag, I));
    edit_echo(cmd.line.CHIN);
    float ANG1 = 0.0f;
    DETANG(a.y(f.NR2), a.x(f.NR2), ANG1);
    ROTATE('Z', ANG1, a, frag.NAT);
    float ANG2 = 0.0f;
    DETANG(a.x(f.NR2), a.z(f.NR2), ANG2);
    ROTATE('Y', ANG2 - kHalfPi, a, frag.NAT);
    float ANG3 = 0.0f;
    DETANG(a.z(f.NR3), a.y(f.NR3), ANG3);
    ROTATE('X', ANG3, a, frag.NAT);

    if (f.ISIZE == 5) {
        FUSE5(frag, f.NR1, f.NR2, f.DAB);
    } else {
        FUSE6(frag, f.NR1, f.NR2, f.DAB);
    }

    ROTATE('X', -ANG3, a, frag.NAT);
    ROTATE('Y', kHalfPi - ANG2, a, frag.NAT);
    ROTATE('Z', -ANG1, a, frag.NAT);
    for (int32_t I = 1; I <= frag.NAT; ++I) VECAPB(xyz(frag, I), DELTA, xyz(frag, I));
    scr.SCALED = false;
    c.RINGED = false;
    BSCHEM(frag, c);
    SCFRAG(frag, scr);
}

}  // namespace tormex
