// The geometry step of a map interpretation: every atom's contacts with all symmetry images of the
// list (Table 315-1, with short contacts and atoms on or near symmetry elements), the angles
// between its first nine contacts (Table 315-2), both handed to the geometric check, and then the
// R2 refinement.
#include "interpretation/geometry_tables.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fourier/fourier_records.hpp"
#include "interpretation/check_records.hpp"
#include "interpretation/interpretation_steps.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/fortran_edit.hpp"
#include "kernel/intrinsics.hpp"
#include "kernel/lattice_geometry.hpp"
#include "kernel/matrix_vector.hpp"
#include "kernel/registers.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/spool.hpp"

namespace tormex {

namespace {

constexpr int kNorecy = 8;
constexpr int32_t kAngleSlots = 10200 - 64;  // an atom's angles must fit behind this slot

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

int32_t atom_contacts(int32_t I, int32_t NAT, float DMAXB, FSpan<int32_t> IDUM, FSpan<float> DUM, FSpan2<float> VEC,
                      int32_t& II) {
    FArray<float, 3> XS, XST, Z;
    int32_t N = 0;
    II = 0;
    for (int32_t J = 1; J <= NAT; ++J) {
        const float rsum = ATOMX.ATXYZ(7, I) + ATOMX.ATXYZ(7, J);
        const float limit = rsum * rsum;
        for (int32_t IS = 1; IS <= CRYSA.NSYMM; ++IS) {
            SYMOP1(IS, ATOMX.ATX4.col(J), XS);
            for (int32_t IC = 1; IC <= CRYSA.ICENT; ++IC) {
                for (int32_t IL = 1; IL <= CRYSA.NLATT; ++IL) {
                    if (J == I && IS == 1 && IC == 1 && IL == 1) continue;  // the atom itself
                    SYMOP2(IC, IL, XS, XST);
                    float DIST2 = 0.0f;
                    DISTSQ(ATOMX.ATXYZ.col(I), XST, DMAXB, Z, DIST2);
                    if (DIST2 > limit) continue;
                    if (J == I) {
                        II = 1;
                        if (DIST2 < 0.04f) continue;
                        II = 2;
                    }
                    // One atom keeps at most as many contacts as a list has atoms.
                    if (N >= std::min(IDUM.size(), DUM.size())) continue;
                    ++N;
                    IDUM(N) = J;
                    DUM(N) = std::sqrt(DIST2);
                    if (N <= VEC.cols()) {
                        for (int L = 1; L <= 3; ++L) VEC(L, N) = Z(L);
                    }
                }
            }
        }
    }
    return N;
}

void geometry_tables() {
    const FourierOverlay o = fourier_overlay();
    FSpan<int32_t> IFRAG = o.IFRAG, ISYM = o.ISYM, IDUM = o.IDUM, IBOND = o.IBOND, JBOND = o.JBOND;
    FSpan<float> DUM = o.DUM;
    const int32_t NAT = std::clamp<int32_t>(XDATX.NAT, 0, kMaxAtoms);
    const int32_t IPRY = SEARDA.IPRY;
    const int32_t NATSN = SEARDA.NATSN;
    const bool wide = NAT > 99;

    WR24();
    aux("");
    aux(" ***** TORBB  *****" + edit_X(29) + "[cycle" + edit_I(RECYXX.NRECYR, 3) + " /" + edit_I(RECYXX.NRECYS, 3) +
        edit_I(RECYXX.NRECYT, 2) + "]");
    aux("");
    if (IPRY != 0) {
        for (const char* l : {"", " Table 315-1  Interatomic bonding distances  (Angstrom)", "", "      Atom    peak",
                              "  No. name  integr N1 dist  N2 dist  N3 dist  ....", "              x100", ""}) {
            put_line(IPRY, l);
        }
    }
    int32_t NMAX = 0;
    int32_t IANG = 1;
    FArray<float, 3, 9> VEC;
    for (int32_t I = 1; I <= NAT; ++I) {
        if (I == NATSN + 1) new_atoms_line(IPRY);
        int32_t II = 0;
        int32_t N = atom_contacts(I, NAT, SEARDA.DMAXB, IDUM, DUM, VEC, II);
        if (N > 9) NMAX = 10;
        if (IPRY != 0) {
            for (int32_t n = 1; n <= N; ++n) {
                if (DUM(n) >= 0.85f) continue;
                const int32_t J = IDUM(n);
                put_line(IPRY, edit_I(I, 5) + " short contact with No." + edit_I(J, 4));
                if (I <= NATSN && J <= NATSN) put_line(IPRY, "+" + edit_X(30) + "... possible input error ...");
            }
        }
        IFRAG(I) = N;
        ISYM(I) = 0;
        const std::string head =
            edit_I(I, 5) + " " + edit_A(ATNAMA.ATNAME(I).view(), 6) + edit_F(ATOMX.ATXYZ(8, I), 6, 0);
        if (IPRY != 0) {
            if (II == 1) {
                put_line(IPRY, "");
                put_line(IPRY, edit_I(I, 5) + " lies on a symmetry element");
            }
            if (II == 2) {
                put_line(IPRY, "");
                put_line(IPRY, edit_I(I, 5) + " is close to a symm. element");
            }
            if (N == 0) put_line(IPRY, head + " *");
        }
        if (N == 0) continue;
        if (IPRY != 0) {
            std::vector<std::string> items;
            for (int32_t n = 1; n <= N; ++n) items.push_back(edit_I(IDUM(n), 4) + edit_F(DUM(n), 5, 2));
            write_groups(IPRY, head, items, 6, 18);
        }
        GEOFOB(0, I, 0.0f);
        if (N < 2 || IANG >= kAngleSlots) continue;
        N = std::min<int32_t>(N, 9);
        IFRAG(I) = N;
        for (int32_t n = 1; n <= N; ++n) IBOND(10 * (I - 1) + n) = IDUM(n);
        ISYM(I) = IANG;
        for (int32_t K = 1; K <= N - 1; ++K) {
            for (int32_t L = K + 1; L <= N; ++L) {
                if (DUM(K) < 0.3f || DUM(L) < 0.3f) {
                    JBOND(IANG) = 0;
                } else {
                    FArray<float, 3> D;
                    for (int c = 1; c <= 3; ++c) D(c) = VEC(c, L) - VEC(c, K);
                    float Q = 0.0f;
                    VMATV1(D, CRYSA.RRMAT, D, Q);
                    JBOND(IANG) = angle_degrees(DUM(K), DUM(L), Q, SEARDA.D2R);
                }
                ++IANG;
            }
        }
    }
    if (IPRY != 0 && NMAX > 9) {
        put_line(IPRY, "");
        put_line(IPRY, " Note: angles are calculated only for the first 9 contacts");
    }
    IANG = 1;
    if (SYSTC.on(kNorecy)) aux(" For distances and angles,         plots and COORDINATES see LIS1");
    if (IPRY != 0) {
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
    for (int32_t I = 1; I <= NAT; ++I) {
        if (I == NATSN + 1) new_atoms_line(IPRY);
        int32_t M = 0;
        if (ISYM(I) > 0) {
            const int32_t N = IFRAG(I);
            for (int32_t n = 1; n <= N; ++n) IDUM(n) = IBOND(10 * (I - 1) + n);
            for (int32_t K = 1; K <= N - 1; ++K) {
                for (int32_t L = K + 1; L <= N; ++L) {
                    if (JBOND(IANG) != 0) {
                        ++M;
                        XXANG.KANG(M) = IDUM(K);
                        XXANG.LANG(M) = IDUM(L);
                        XXANG.KLANG(M) = JBOND(IANG);
                    }
                    ++IANG;
                }
            }
        }
        const std::string name = edit_A(ATNAMA.ATNAME(I).view(), 6);
        if (M == 0) {
            if (IPRY != 0) {
                if (!wide) put_line(IPRY, edit_I(I, 4) + " " + name + edit_F(ATOMX.ATXYZ(8, I), 5, 0) + " *");
                else put_line(IPRY, edit_I(I, 5) + "  " + name + edit_F(ATOMX.ATXYZ(8, I), 6, 0) + " *");
            }
            continue;
        }
        if (IPRY != 0) {
            std::vector<std::string> items;
            for (int32_t m = 1; m <= M; ++m) {
                if (!wide) {
                    items.push_back(edit_I(XXANG.KANG(m), 4) + edit_I(I, 3) + edit_I(XXANG.LANG(m), 3) +
                                    edit_I(XXANG.KLANG(m), 4));
                } else {
                    items.push_back(edit_I(XXANG.KANG(m), 4) + edit_I(XXANG.LANG(m), 4) + edit_I(XXANG.KLANG(m), 4) + ".");
                }
            }
            if (!wide) write_groups(IPRY, edit_I(I, 4) + " " + name + edit_F(ATOMX.ATXYZ(8, I), 5, 0), items, 4, 16);
            else write_groups(IPRY, edit_I(I, 5) + "  " + name + edit_F(ATOMX.ATXYZ(8, I), 6, 0), items, 4, 19);
        }
        GEOFOB(M, I, 0.0f);
    }
}

void TORBB() {
    geometry_tables();
    FCALR2();
}

}  // namespace tormex
