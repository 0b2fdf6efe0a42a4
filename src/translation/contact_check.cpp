#include "translation/contact_check.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/angles.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "translation/translation_records.hpp"

namespace tormex {

namespace {

constexpr const char* kDischkName = "DISCHK";
constexpr float kBadContact = 2.4f;    // different atoms at most this far apart collide
constexpr float kSearchLimit = 3.0f;   // contacts beyond this are neither counted nor listed
constexpr float kCoincide = 0.63f;     // an atom closer than this to an image coincides with it
constexpr float kOwnImageLow = 0.43f;  // an atom this far from its own image collides with it;
constexpr float kOwnImageHigh = 0.83f; // closer than the lower bound it sits on the symmetry element
constexpr float kNoContact = 999.0f;
constexpr float kCutMark = -1.0f;      // height of an entry cut by the height rules

// A fractional component taken to its nearest lattice translate: [-0.5, 0.5) for v above -4.5.
float reduce(float v) { return std::fmod(v + 4.5f, 1.0f) - 0.5f; }

// The lattice translations of the cell, one per column, by the lattice type P, A, B, C, I, F, R.
FArray<float, 3, 4> lattice_translations(int32_t ILATT) {
    FArray<float, 3, 4> TL;
    auto put = [&TL](int col, float x, float y, float z) {
        TL(1, col) = x;
        TL(2, col) = y;
        TL(3, col) = z;
    };
    const float third = 0.33333334f;
    switch (ILATT) {
        case 2: put(2, 0.0f, 0.5f, 0.5f); break;
        case 3: put(2, 0.5f, 0.0f, 0.5f); break;
        case 4: put(2, 0.5f, 0.5f, 0.0f); break;
        case 5: put(2, 0.5f, 0.5f, 0.5f); break;
        case 6:
            put(2, 0.0f, 0.5f, 0.5f);
            put(3, 0.5f, 0.0f, 0.5f);
            put(4, 0.5f, 0.5f, 0.0f);
            break;
        case 7:
            put(2, third, 2.0f * third, 2.0f * third);
            put(3, 2.0f * third, third, third);
            break;
        default: break;
    }
    return TL;
}

std::string entry_line(const PiekRecord& P, int32_t IS) {
    std::string line = edit_I(IS, 4) + edit_F(P.RHO(IS), 7, 0);
    for (int i = 1; i <= 3; ++i) line += edit_F(P.SH(i, IS), 8, 4);
    return line;
}

std::string limit_line(float DMAX) { return edit_X(63) + "max: " + edit_F(DMAX, 4, 2); }

std::string contact_line(const FragmentAtoms& atoms, int32_t N, int32_t M, int32_t ISS, int32_t IL, int32_t NLATT,
                         float D) {
    const std::string first = edit_X(35) + edit_A(atoms.ATNAME(N).view(), 6);
    const std::string second = edit_A(atoms.ATNAME(M).view(), 6);
    if (NLATT == 1) return first + " ---- " + second + "  (Sym." + edit_I(ISS, 2) + ")  =" + edit_F(D, 6, 2);
    return first + " --- " + second + " (Sym." + edit_I(ISS, 2) + edit_I(IL, 2) + ")  =" + edit_F(D, 6, 2);
}

// The images of the unshifted fragment under every operator but the identity (NSYMC of them with
// the identity), each combined with every lattice translation (NLATT), brought into the cell:
// operator slowest, then translation, then atom.
void build_image_table(const CotraRecord& T, const FArray<float, 3, 4>& TL, int32_t NSYMC, int32_t NLATT,
                       const FragmentAtoms& atoms, HArray<float, 2>& WORK) {
    const int32_t NAT = atoms.NAT;
    int32_t K = 0;
    for (int32_t ISS = 2; ISS <= NSYMC; ++ISS) {
        for (int32_t IL = 1; IL <= NLATT; ++IL) {
            for (int32_t N = 1; N <= NAT; ++N) {
                ++K;
                for (int I = 1; I <= 3; ++I) {
                    float w = TL(I, IL) + T.TT(I, ISS);
                    for (int J = 1; J <= 3; ++J) w += static_cast<float>(T.IRR(I, J, ISS)) * atoms.ATXYZ(J, N);
                    WORK(I, K) = std::fmod(w + 4.0f, 1.0f);
                }
            }
        }
    }
}

// What the contact test of one call carries from shift to shift.
struct ContactListing {
    int32_t NPRINT = 0;  // contact lines listed in the call
    int32_t NBADX = 0;   // warned shifts among 1..5; -99 once a colliding shift from 6 on was met
};

// The images of the unshifted fragment (build_image_table) with the frame that takes their
// differences to Angstrom (contact_frame) and the operators and lattice translations they are made
// under.
struct ImageTable {
    Mat33f Q;
    HArray<float, 2> WORK;
    int32_t NSYMC = 0;
    int32_t NLATT = 0;
    ImageTable(const Mat33f& frame, int64_t images, int32_t nsymc, int32_t nlatt)
        : Q(frame), WORK(3, images), NSYMC(nsymc), NLATT(nlatt) {}
};

// The atoms of the fragment moved by shift IS against the images of the table: the count of atoms
// with a bad contact (each atom charged once, at its first bad contact, to the lower-numbered atom
// of the pair), the shortest distance and the coinciding pairs, with the contact lines.
void test_shift(const FragmentAtoms& atoms, const CotraRecord& T, PiekRecord& P, int32_t IS, const ImageTable& images,
                FSpan<int32_t> ISAME, ContactListing& L) {
    const Mat33f& Q = images.Q;
    const HArray<float, 2>& WORK = images.WORK;
    const int32_t NAT = atoms.NAT;
    const int32_t NLATT = images.NLATT;
    float DMAX = kSearchLimit;
    float DMAX2 = kSearchLimit * kSearchLimit;
    int32_t NPRIN = 0;
    for (int32_t N = 1; N <= NAT; ++N) {
        Vec3f XY;
        for (int I = 1; I <= 3; ++I) XY(I) = atoms.ATXYZ(I, N) + P.SH(I, IS);
        bool bad = false;
        for (int32_t ISS = 2; ISS <= images.NSYMC && !bad; ++ISS) {
            Vec3f SSH;
            for (int I = 1; I <= 3; ++I) {
                float s = 0.0f;
                for (int J = 1; J <= 3; ++J) s += static_cast<float>(T.IRR(I, J, ISS)) * P.SH(J, IS);
                SSH(I) = reduce(s);
            }
            for (int32_t IL = 1; IL <= NLATT && !bad; ++IL) {
                const int32_t block = ((ISS - 2) * NLATT + (IL - 1)) * NAT;
                for (int32_t M = N; M <= NAT; ++M) {
                    Vec3f d;
                    for (int I = 1; I <= 3; ++I) d(I) = reduce(WORK(I, block + M) + SSH(I) - XY(I));
                    const float D = contact_distance(Q, d, DMAX, DMAX2);
                    if (D < 0.0f) continue;
                    P.BOTS(IS) = std::min(P.BOTS(IS), D);
                    // A crowded call lists fewer contacts: the limit falls, never the counts, as it
                    // never falls below the bad-contact distance.
                    const bool crowded = (NPRIN == 12 && L.NPRINT > 70) || (NPRIN == 8 && L.NPRINT > 50);
                    const bool very_crowded = NPRIN == 3 && L.NPRINT > 99;
                    if (crowded || very_crowded) {
                        DMAX = very_crowded ? kBadContact : std::max(kBadContact, P.BOTS(IS));
                        DMAX2 = DMAX * DMAX;
                        aux(limit_line(DMAX));
                        if (D > DMAX) continue;
                    }
                    ++L.NPRINT;
                    ++NPRIN;
                    aux(contact_line(atoms, N, M, ISS, IL, NLATT, D));
                    if (D < kCoincide) ++ISAME(IS);
                    const bool own = M == N;
                    const bool collides = own ? (D >= kOwnImageLow && D <= kOwnImageHigh) : D <= kBadContact;
                    if (own && !collides) aux(edit_X(63) + "symmetry?");
                    if (!collides) continue;
                    ++P.IBOTS(IS);
                    bad = true;
                    break;
                }
            }
        }
    }
    if (P.IBOTS(IS) == 0) return;
    aux(edit_X(66) + "? skip");
    if (IS <= 5) {
        ++L.NBADX;
        listing(" Warning: shift nr." + edit_I(IS, 3) + " (pk =" + edit_F(P.RHO(IS), 5, 0) + ")  leads to bad contacts");
        if (ISAME(IS) > 2) {
            listing(" Note for shift nr." + edit_I(IS, 3) + ":" + edit_I(ISAME(IS), 4) +
                    " atom pairs coincide by symmetry !");
        }
    } else {
        if (L.NBADX > 0) listing(edit_X(9) + "Also for others ..");
        L.NBADX = -99;
    }
}

}  // namespace

Mat33f contact_frame(FSpan<const float> CELL) {
    Vec3f COSA;
    Vec3f SINA;
    for (int I = 1; I <= 3; ++I) {
        COSA(I) = std::cos(CELL(I + 3) * kRadiansPerDegree);
        SINA(I) = std::sqrt(1.0f - COSA(I) * COSA(I));
    }
    const float COSGS = (COSA(1) * COSA(2) - COSA(3)) / (SINA(1) * SINA(2));
    const float SINGS = std::sqrt(1.0f - COSGS * COSGS);
    Mat33f Q;
    Q(1, 1) = CELL(1) * SINA(2) * SINGS;
    Q(2, 1) = -CELL(1) * SINA(2) * COSGS;
    Q(2, 2) = CELL(2) * SINA(1);
    Q(3, 1) = CELL(1) * COSA(2);
    Q(3, 2) = CELL(2) * COSA(1);
    Q(3, 3) = CELL(3);
    return Q;
}

float contact_distance(const Mat33f& Q, const Vec3f& d, float DMAX, float DMAX2) {
    const float X = Q(1, 1) * d(1);
    if (std::fabs(X) > DMAX) return -1.0f;
    const float Y = Q(2, 1) * d(1) + Q(2, 2) * d(2);
    if (std::fabs(Y) > DMAX) return -1.0f;
    const float Z = Q(3, 1) * d(1) + Q(3, 2) * d(2) + Q(3, 3) * d(3);
    if (std::fabs(Z) > DMAX) return -1.0f;
    const float S = X * X + Y * Y + Z * Z;
    if (S > DMAX2) return -1.0f;
    return std::sqrt(S);
}

namespace {

// The fragment of the pass from ATOMS into the atom list; gives its centroid (fractional).
Vec3f fragment_centroid(int32_t IATOMS, FragmentAtoms& atoms) {
    int32_t KINQ = 0;
    FILINQ(IATOMS, "ATOMS", Form::Formatted, Access::Input, KINQ);
    if (KINQ == -1) KERROR(" No ATOMS file found", 0, kDischkName);
    ATOMIN(IATOMS, atoms.ATXYZ, atoms.ATNAME, atoms.IZAT, kMaxAtoms, atoms.NAT, atoms.KEYT);
    const int32_t NAT = atoms.NAT;
    Vec3f XGRAV;
    for (int I = 1; I <= 3; ++I) {
        for (int32_t N = 1; N <= NAT; ++N) XGRAV(I) += atoms.ATXYZ(I, N);
        XGRAV(I) = XGRAV(I) / static_cast<float>(NAT);
    }
    return XGRAV;
}

// The gap rules compare the heights of the shifts free of bad contacts only: a shift that puts
// the fragment against its own images (on a centre of symmetry, say) can stand high above the
// true shift, and a drop after it would end the list before the true shift is tested. Where no
// shift collides, these are the heights of the whole list.
struct HeightGaps {
    float RHOMIN = 0.0f;          // entries below this height are cut
    FArray<float, MAXSHF> RATIO;  // of the contact-free heights, by their count K
    FArray<float, MAXSHF> FREE;   // those heights
    int32_t K = 0;

    // The next contact-free height: a marked drop keeps this entry and cuts every later one
    // below 0.99 of it.
    void take(float height) {
        FREE(++K) = height;
        RATIO(K) = 1.0f;
        if (K > 1) {
            RATIO(K) = FREE(K - 1) / FREE(K);
            if (RATIO(K) > 1.25f) RHOMIN = 0.99f * FREE(K);
        }
        float RATI2 = 0.0f;
        if (K > 2) RATI2 = FREE(K - 2) / FREE(K);
        if (RATI2 > 1.3f) RHOMIN = 0.99f * FREE(K);
        RATIO(1) = std::max(RATIO(1), RATIO(K));
        if (K >= 5) {
            const float TQ = RATIO(K) + RATIO(K - 1) + RATIO(K - 2) - 3.0f;
            if (K <= 10 && FREE(K) < 0.7f * FREE(1) && 4.0f * TQ < RATIO(1) - 1.0f) RHOMIN = 0.99f * FREE(K);
        }
    }
};

}  // namespace

void DISCHK(const KimbraSettings& settings, const CrysaRecord& C, FragmentAtoms& atoms, const CotraRecord& COTRA,
            PiekRecord& PIEK, FSpan<int32_t> ISAME, int32_t MXP2) {
    PiekRecord& P = PIEK;
    const FArray<float, 3, 4> TL = lattice_translations(C.ILATT);
    const Vec3f XGRAV = fragment_centroid(settings.units.fragment, atoms);
    const int32_t NAT = atoms.NAT;

    // A shift that would put the centroid beyond the cell is moved back by one cell.
    const int32_t NPK = P.NPK;
    if (NPK > MXP2) KERROR("More shift vectors than the contact check holds", -4, kDischkName);
    for (int32_t IS = 1; IS <= NPK; ++IS) {
        for (int I = 1; I <= 3; ++I) {
            if (XGRAV(I) + P.SH(I, IS) > 1.0f) P.SH(I, IS) = P.SH(I, IS) - 1.0f;
        }
    }

    aux("");
    aux(" Shifts, with distance check");
    aux(" Peak height " + edit_X(3) + "Tx" + edit_X(6) + "Ty" + edit_X(6) + "Tz" + edit_X(8) +
        "contacts by symmetry: Angstrom");
    aux(limit_line(kSearchLimit));

    // A model with more images than the table holds is not checked; its shifts stay as free of
    // contacts, and the height cuts still apply.
    const int64_t NIMAGE = static_cast<int64_t>(C.NSYMC - 1) * C.NLATT * NAT;
    const bool checked = NIMAGE <= kContactImages;
    ImageTable images(contact_frame(C.CELL), checked ? std::max<int64_t>(NIMAGE, 1) : 1, C.NSYMC, C.NLATT);
    if (checked) {
        build_image_table(COTRA, TL, C.NSYMC, C.NLATT, atoms, images.WORK);
    } else {
        listing(" Contacts not checked:" + edit_I(NIMAGE, 8) + " images of the model, at most" +
                edit_I(kContactImages, 6));
        screen(" Warning: the contacts of the shifted model are not checked");
    }

    HeightGaps gaps;
    gaps.RHOMIN = 0.5f * P.RHO(1);
    int32_t ISAVE = 0;
    bool cut = false;
    ContactListing L;
    for (int32_t IS = 1; IS <= NPK; ++IS) {
        P.IBOTS(IS) = 0;
        P.BOTS(IS) = kNoContact;
        ISAME(IS) = 0;
        // The list is highest first: once an entry is cut, every later one goes too. An entry
        // without height is cut before any ratio is formed with it.
        if (cut || P.RHO(IS) < gaps.RHOMIN || P.RHO(IS) <= 0.0f) {
            if (!cut) {
                ISAVE = IS - 1;
                cut = true;
                aux("");
                aux(" The following shift(s) are rejected:");
                aux("");
            }
            aux(entry_line(P, IS));
            P.RHO(IS) = kCutMark;
            continue;
        }
        if (IS > 1 && P.RHO(IS) > P.RHO(IS - 1)) P.RHO(IS) = P.RHO(IS - 1);
        aux(entry_line(P, IS));
        if (checked) test_shift(atoms, COTRA, P, IS, images, ISAME, L);
        if (P.IBOTS(IS) > 0) continue;
        gaps.take(P.RHO(IS));
    }
    if (cut) P.NPK = ISAVE;
}

}  // namespace tormex
