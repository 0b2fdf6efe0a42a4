// The geometry step of a map interpretation: every atom's contacts with all symmetry images of the
// list (Table 315-1, with short contacts and atoms on or near symmetry elements), the angles
// between its first nine contacts (Table 315-2), both handed to the geometric check, and then the
// R2 refinement.
#include "interpretation/geometry_tables.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "fourier/fourier_records.hpp"
#include "interpretation/check_records.hpp"
#include "interpretation/cycle_atom_values.hpp"
#include "interpretation/interpretation_steps.hpp"
#include "interpretation/overlay_views.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/coordinates.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/lattice_geometry.hpp"
#include "kernel/peak_list.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// An atom's angles must fit in JBOND behind this slot: its length less one atom's worth (XXANG's 64).
constexpr int32_t kAngleSlots = OverlayWords::kBonds - 64;
constexpr int32_t kAngleContacts = 9;  // the contacts of an atom that get angles (VEC's columns)
constexpr int32_t kBondBlock = 10;     // words of IBOND per atom, holding those contacts
constexpr float kShortContact = 0.85f;  // Angstrom
constexpr float kShortestArm = 0.3f;    // Angstrom

// Items of a repeated group: the first `per_line` after the head, then continuation lines
// indented by `indent` columns, `per_line` items each; the line ends when the items run out.
void write_groups(int32_t unit, const std::string& head, const std::vector<std::string>& items, int per_line,
                  int indent) {
    std::string line = head;
    int on_line = 0;
    for (const std::string& item : items) {
        if (on_line == per_line) {
            put_line(unit, line);
            line = edit_X(indent);
            on_line = 0;
        }
        line += item;
        ++on_line;
    }
    put_line(unit, line);
}

void new_atoms_line(int32_t IPRY) {
    if (IPRY == 0) return;
    if (RECYXX.NRECYR <= 1) put_line(IPRY, " New atoms:");
    else put_line(IPRY, " New atoms, including those added  earlier (resorted/renamed):");
}

}  // namespace

int32_t angle_degrees(float D1, float D2, float D12sq, float D2R) {
    float c = (D1 * D1 + D2 * D2 - D12sq) / (2.00001f * D1 * D2);
    c = std::clamp(c, -1.0f, 1.0f);
    return NINT(std::acos(c) / D2R);
}

namespace {

// DISTSQ's per-axis bounds for DMAXB, made now as its first call would make them.
const DistanceBounds& distsq_bounds(float DMAXB) {
    Fractional X;
    FracDelta Z;
    float DIST2 = 0.0f;
    DISTSQ(X, X, DMAXB, Z, DIST2);
    return lattice_geometry_state.distsq;
}

// The longest contact any pair of atoms 1..NAT can have: twice the largest radius (in
// magnitude). bounded: the radii are finite and that length stays below 100 A, the only limit that
// would keep an image DISTSQ turns away (squared length 9999.9); otherwise every image is a
// candidate, as in an exhaustive search.
double longest_contact(int32_t NAT, bool& bounded) {
    float rmin = 0.0f, rmax = 0.0f;
    bool radii_finite = true;
    for (int32_t J = 1; J <= NAT; ++J) {
        // After an empty cycle, or without a cycle (a difference map), the input atoms' radii are
        // their file's B33 (stale, kept).
        const float r = cycle_atom_values.radius(J);
        if (!std::isfinite(r)) radii_finite = false;
        rmin = J == 1 ? r : std::min(rmin, r);
        rmax = J == 1 ? r : std::max(rmax, r);
    }
    const double R = std::max(std::fabs(2.0 * rmax), std::fabs(2.0 * rmin));
    bounded = radii_finite && R * R < 9999.0;
    return R;
}

// The reach of the contact search: the longest contact, and DISTSQ's bounds for DMAXB (a bound
// that is not a number turns nothing away).
CellReach contact_reach(int32_t NAT, float DMAXB) {
    const DistanceBounds& bounds = distsq_bounds(DMAXB);
    CellReach reach;
    for (int i = 0; i < 3; ++i) {
        reach.box[static_cast<std::size_t>(i)] = std::isnan(bounds.DM(i + 1))
                                                     ? std::numeric_limits<double>::infinity()
                                                     : std::max(0.0, static_cast<double>(bounds.DM(i + 1)));
    }
    reach.R = longest_contact(NAT, reach.bounded);
    return reach;
}

float contact_radius(int32_t J) { return cycle_atom_values.radius(J); }

}  // namespace

ContactSearch::ContactSearch(int32_t NAT, float DMAXB)
    : DMAXB_(DMAXB), cells_(NAT, contact_reach(NAT, DMAXB), &contact_radius) {}

// Image k measured from atom I at X as the exhaustive search measures it; kept when within the
// limit.
void ContactSearch::measure(const Fractional& X, int32_t I, int32_t k, float rI) {
    const ImageCells::Image& m = cells_.images()[static_cast<std::size_t>(k)];
    if (m.J == I && m.IS == 1 && m.IC == 1 && m.IL == 1) return;  // the atom itself
    const float rsum = rI + cycle_atom_values.radius(m.J);
    Contact c{m.J, m.IS, m.IC, m.IL, {}, 0.0f};
    DISTSQ(X, m.XST, DMAXB_, c.Z, c.DIST2);
    if (c.DIST2 > rsum * rsum) return;
    hits_.push_back({k, c});
}

void ContactSearch::find(int32_t I, std::vector<Contact>& out, int32_t& II) {
    out.clear();
    II = 0;
    hits_.clear();
    const float rI = cycle_atom_values.radius(I);
    const Fractional X = ConstAtomSites(ATOMX.ATXYZ).position(I);
    // The candidates met in any order, the contacts kept in the order of the images.
    cells_.visit(X, rI, [&](int32_t k) { measure(X, I, k, rI); });
    std::sort(hits_.begin(), hits_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& h : hits_) {
        if (h.second.J == I) {
            II = 1;
            if (h.second.DIST2 < 0.04f) continue;
            II = 2;
        }
        out.push_back(h.second);
    }
}

int32_t ContactSearch::contacts(int32_t I, FSpan<int32_t> IDUM, FSpan<float> DUM, FSpan2<float> VEC, int32_t& II) {
    find(I, found_, II);
    // One atom keeps at most as many contacts as a list has atoms.
    const int32_t N = std::min<int32_t>(static_cast<int32_t>(found_.size()), std::min(IDUM.size(), DUM.size()));
    for (int32_t n = 1; n <= N; ++n) {
        const Contact& c = found_[static_cast<std::size_t>(n - 1)];
        IDUM(n) = c.J;
        DUM(n) = std::sqrt(c.DIST2);
        if (n <= VEC.cols()) {
            for (int L = 1; L <= 3; ++L) VEC(L, n) = c.Z(L);
        }
    }
    return N;
}

namespace {

// The work arrays both tables share (the geometry view of the blank record, under the Fourier
// program's names) and the listing they go to.
struct GeometryRun {
    FSpan<int32_t> IFRAG, ISYM, IDUM, IBOND, JBOND;
    FSpan<float> DUM;
    int32_t NAT;
    int32_t IPRY;
    int32_t NATSN;
    bool wide;  // atom numbers above 99 take the wider columns of Table 315-2
};

void distance_table_heading(int32_t IPRY) {
    if (IPRY == 0) return;
    for (const char* l : {"", " Table 315-1  Interatomic bonding distances  (Angstrom)", "", "      Atom    peak",
                          "  No. name  integr N1 dist  N2 dist  N3 dist  ....", "              x100", ""}) {
        put_line(IPRY, l);
    }
}

// Atom I's lines of Table 315-1: its short contacts, a note when it lies on or near a symmetry
// element, then its contacts six to a line, or a "*" when it has none.
void distance_row(const GeometryRun& t, int32_t I, int32_t N, int32_t II) {
    if (t.IPRY == 0) return;
    for (int32_t n = 1; n <= N; ++n) {
        // No bond is that short: a doubled peak or a misplaced atom, an input error when both
        // atoms came with the input.
        if (t.DUM(n) >= kShortContact) continue;
        const int32_t J = t.IDUM(n);
        put_line(t.IPRY, edit_I(I, 5) + " short contact with No." + edit_I(J, 4));
        if (I <= t.NATSN && J <= t.NATSN) put_line(t.IPRY, "+" + edit_X(30) + "... possible input error ...");
    }
    // After an empty cycle, or without a cycle, an input atom's integral is its file's B23 (stale, kept).
    const float integral = cycle_atom_values.integral(I);
    const std::string head = edit_I(I, 5) + " " + edit_A(ATNAMA.ATNAME(I).view(), 6) + edit_F(integral, 6, 0);
    if (II == 1) {
        put_line(t.IPRY, "");
        put_line(t.IPRY, edit_I(I, 5) + " lies on a symmetry element");
    }
    if (II == 2) {
        put_line(t.IPRY, "");
        put_line(t.IPRY, edit_I(I, 5) + " is close to a symm. element");
    }
    if (N == 0) {
        put_line(t.IPRY, head + " *");
        return;
    }
    std::vector<std::string> items;
    for (int32_t n = 1; n <= N; ++n) items.push_back(edit_I(t.IDUM(n), 4) + edit_F(t.DUM(n), 5, 2));
    write_groups(t.IPRY, head, items, 6, 18);
}

// The angles at atom I between each pair of its first nine contacts, into JBOND from slot IANG
// on; those contacts are kept in the atom's block of IBOND for the angle table.
void store_bond_angles(const GeometryRun& t, int32_t I, int32_t N, const FArray<float, 3, 9>& VEC, int32_t& IANG) {
    N = std::min<int32_t>(N, kAngleContacts);
    t.IFRAG(I) = N;
    for (int32_t n = 1; n <= N; ++n) t.IBOND(kBondBlock * (I - 1) + n) = t.IDUM(n);
    t.ISYM(I) = IANG;
    for (int32_t K = 1; K <= N - 1; ++K) {
        for (int32_t L = K + 1; L <= N; ++L) {
            // A contact this short is a doubled site, not a bond: its angles mean nothing.
            if (t.DUM(K) < kShortestArm || t.DUM(L) < kShortestArm) {
                t.JBOND(IANG) = 0;
            } else {
                FracDelta D;
                for (int c = 1; c <= 3; ++c) D(c) = VEC(c, L) - VEC(c, K);
                t.JBOND(IANG) = angle_degrees(t.DUM(K), t.DUM(L), length2(D), SEARDA.D2R);
            }
            ++IANG;
        }
    }
}

// First pass: Table 315-1 and the contact-mode calls of the geometric check, atom by atom, with
// the angles of each atom's first nine contacts stored for the second pass.
void distance_pass(const GeometryRun& t) {
    distance_table_heading(t.IPRY);
    bool beyond_nine = false;
    int32_t IANG = 1;
    FArray<float, 3, 9> VEC;
    ContactSearch search(t.NAT, SEARDA.DMAXB);
    for (int32_t I = 1; I <= t.NAT; ++I) {
        if (I == t.NATSN + 1) new_atoms_line(t.IPRY);
        int32_t II = 0;
        const int32_t N = search.contacts(I, t.IDUM, t.DUM, VEC, II);
        if (N > kAngleContacts) beyond_nine = true;
        t.IFRAG(I) = N;
        t.ISYM(I) = 0;
        distance_row(t, I, N, II);
        if (N == 0) continue;
        GEOFOB(0, I, 0.0f);
        if (N < 2 || IANG >= kAngleSlots) continue;
        store_bond_angles(t, I, N, VEC, IANG);
    }
    if (t.IPRY != 0 && beyond_nine) {
        put_line(t.IPRY, "");
        put_line(t.IPRY, " Note: angles are calculated only for the first 9 contacts");
    }
}

void angle_table_heading(int32_t IPRY, bool wide) {
    if (IPRY == 0) return;
    if (!wide) {
        for (const char* l : {"", " Table 315-2    Interatomic bonding angles", "", "     Atom   peak",
                              "  No name integr  N1-No-N2 ang  N1-No-N3 ang  ......", "            x100", ""}) {
            put_line(IPRY, l);
        }
    } else {
        for (const char* l : {"", " Table 315-2    Interatomic bonding angles", "", "      Atom    peak",
                              "   No name  integr     N1-No-N2  ang      N1-No-N3 ang  ...", "             x100", ""}) {
            put_line(IPRY, l);
        }
    }
}

// Atom I's stored angles from JBOND (slot IANG on, in the pair order of the first pass) into
// XXANG, an angle of 0 (none computed) left out; returns how many were kept.
int32_t recall_bond_angles(const GeometryRun& t, int32_t I, int32_t& IANG) {
    int32_t M = 0;
    const int32_t N = t.IFRAG(I);
    for (int32_t n = 1; n <= N; ++n) t.IDUM(n) = t.IBOND(kBondBlock * (I - 1) + n);
    for (int32_t K = 1; K <= N - 1; ++K) {
        for (int32_t L = K + 1; L <= N; ++L) {
            if (t.JBOND(IANG) != 0) {
                ++M;
                XXANG.KANG(M) = t.IDUM(K);
                XXANG.LANG(M) = t.IDUM(L);
                XXANG.KLANG(M) = t.JBOND(IANG);
            }
            ++IANG;
        }
    }
    return M;
}

// Atom I's line of Table 315-2: its M angles four to a line, or a "*" when it has none.
void angle_row(const GeometryRun& t, int32_t I, int32_t M) {
    if (t.IPRY == 0) return;
    const std::string name = edit_A(ATNAMA.ATNAME(I).view(), 6);
    const float integral = cycle_atom_values.integral(I);
    if (M == 0) {
        if (!t.wide) put_line(t.IPRY, edit_I(I, 4) + " " + name + edit_F(integral, 5, 0) + " *");
        else put_line(t.IPRY, edit_I(I, 5) + "  " + name + edit_F(integral, 6, 0) + " *");
        return;
    }
    std::vector<std::string> items;
    for (int32_t m = 1; m <= M; ++m) {
        if (!t.wide) {
            items.push_back(edit_I(XXANG.KANG(m), 4) + edit_I(I, 3) + edit_I(XXANG.LANG(m), 3) + edit_I(XXANG.KLANG(m), 4));
        } else {
            items.push_back(edit_I(XXANG.KANG(m), 4) + edit_I(XXANG.LANG(m), 4) + edit_I(XXANG.KLANG(m), 4) + ".");
        }
    }
    if (!t.wide) write_groups(t.IPRY, edit_I(I, 4) + " " + name + edit_F(integral, 5, 0), items, 4, 16);
    else write_groups(t.IPRY, edit_I(I, 5) + "  " + name + edit_F(integral, 6, 0), items, 4, 19);
}

// Second pass: Table 315-2 and the angle-mode calls of the geometric check, consuming the slots
// of JBOND exactly as the first pass filled them.
void angle_pass(const GeometryRun& t) {
    angle_table_heading(t.IPRY, t.wide);
    int32_t IANG = 1;
    for (int32_t I = 1; I <= t.NAT; ++I) {
        if (I == t.NATSN + 1) new_atoms_line(t.IPRY);
        const int32_t M = t.ISYM(I) > 0 ? recall_bond_angles(t, I, IANG) : 0;
        angle_row(t, I, M);
        if (M == 0) continue;
        GEOFOB(M, I, 0.0f);
    }
}

}  // namespace

void geometry_tables() {
    const GeometryView v;
    const int32_t NAT = std::clamp<int32_t>(XDATX.NAT, 0, kMaxAtoms);
    const GeometryRun t{v.contact_counts, v.first_angle_slots, v.contact_atoms, v.contact_blocks, v.angles,
                        v.contact_distances, NAT, SEARDA.IPRY, SEARDA.NATSN, NAT > 99};
    WR24();
    aux("");
    aux(" ***** TORBB  *****" + edit_X(29) + "[cycle" + edit_I(RECYXX.NRECYR, 3) + " /" + edit_I(RECYXX.NRECYS, 3) +
        edit_I(RECYXX.NRECYT, 2) + "]");
    aux("");
    distance_pass(t);
    if (SYSTC.on(RunSwitch::NORECY)) aux(" For distances and angles,         plots and COORDINATES see lis1");
    angle_pass(t);
}

void TORBB() {
    geometry_tables();
    FCALR2();
}

}  // namespace tormex
