/*
 * Turns one coded field of a space-group symbol into a rotation and translation in the caller's
 * work slot RT. build_field_generator bundles its arguments in a Rules object, and apply picks a
 * rule by field type. The rule finds the direction of the axis or plane from the field's position
 * and its neighbours, and build writes the operator. The offsets that place the operators relative
 * to one another depend on D, LAUENO and ID, which SGLATC sets, so that analysis has to run first.
 */
#include "crystal_data/space_group_generators.hpp"

#include "crystal_data/space_group_operators.hpp"

namespace tormex {

namespace sc = symbol_code;

namespace {

// Digit d has type d + 6 here but code d + 11 in L: a fourfold is type 10 while its character is
// 15, so the two must not be compared with each other.
constexpr int32_t kTypeA = 1, kTypeB = 2, kTypeC = 3, kTypeM = 4, kTypeN = 5, kTypeD = 6;

// Rotation parts: rows 1, 2, 3 of the matrix, one after the other.
using Rotation = FArray<int32_t, 9>;
constexpr Rotation kMirrorA = {-1, 0, 0, 0, 1, 0, 0, 0, 1};      // (-x, y, z)
constexpr Rotation kMirrorB = {1, 0, 0, 0, -1, 0, 0, 0, 1};      // (x, -y, z)
constexpr Rotation kMirrorC = {1, 0, 0, 0, 1, 0, 0, 0, -1};      // (x, y, -z)
constexpr Rotation kMirrorDiag = {0, 1, 0, 1, 0, 0, 0, 0, 1};    // (y, x, z)
constexpr Rotation kMirrorHex = {-1, 1, 0, 0, 1, 0, 0, 0, 1};    // (-x+y, y, z)
constexpr Rotation kTwoA = {1, 0, 0, 0, -1, 0, 0, 0, -1};        // (x, -y, -z)
constexpr Rotation kTwoB = {-1, 0, 0, 0, 1, 0, 0, 0, -1};        // (-x, y, -z)
constexpr Rotation kTwoC = {-1, 0, 0, 0, -1, 0, 0, 0, 1};        // (-x, -y, z)
constexpr Rotation kTwo110 = {0, 1, 0, 1, 0, 0, 0, 0, -1};       // (y, x, -z)
constexpr Rotation kTwo1m10 = {0, -1, 0, -1, 0, 0, 0, 0, -1};    // (-y, -x, -z)
constexpr Rotation kTwoHex100 = {1, -1, 0, 0, -1, 0, 0, 0, -1};  // (x-y, -y, -z)
constexpr Rotation kTwoHex210 = {1, 0, 0, 1, -1, 0, 0, 0, -1};   // (x, x-y, -z)
constexpr Rotation kThreeC = {0, -1, 0, 1, -1, 0, 0, 0, 1};      // (-y, x-y, z)
constexpr Rotation kFourC = {0, -1, 0, 1, 0, 0, 0, 0, 1};        // (-y, x, z)
// kBarFourC and kBarSixC are the negatives of kFourC and kSixC. The matrix carries the bar and
// NCENT is left alone, because neither -4 nor -6 contains the inversion.
constexpr Rotation kBarFourC = {0, 1, 0, -1, 0, 0, 0, 0, -1};    // (y, -x, -z)
constexpr Rotation kSixC = {1, -1, 0, 1, 0, 0, 0, 0, 1};         // (x-y, x, z)
constexpr Rotation kBarSixC = {-1, 1, 0, -1, 0, 0, 0, 0, -1};    // (-x+y, -x, -z)

void build(FSpan2<float> RT, const Rotation& r, float t1, float t2, float t3) {
    SGRMAT(RT, r(1), r(2), r(3), r(4), r(5), r(6), r(7), r(8), r(9));
    RT(1, 4) = t1;
    RT(2, 4) = t2;
    RT(3, 4) = t3;
}

struct Rules {
    int32_t I, M, K;
    FSpan2<const int32_t> L;
    int32_t LAUENO, LCENT;
    FSpan2<const float> D;
    int32_t ID;
    FSpan2<float> RT;
    int32_t& NCENT;
    int32_t& IER;

    bool begins_digit(int k, int d) const { return L(1, k) == sc::digit(d); }
    bool begins(int k, int32_t code) const { return L(1, k) == code; }
    int32_t second() const { return L(2, M); }
    bool bar() const { return second() == sc::BAR; }
    float half_if(bool c) const { return c ? 0.5f : 0.0f; }

    FieldRule reject(int32_t err) {
        IER = err;
        return FieldRule::Rejected;
    }
    FieldRule no_operator() {
        if (bar()) NCENT = 1;
        return FieldRule::NoOperator;
    }

    FieldRule plane();
    FieldRule diamond();
    FieldRule twofold();
    FieldRule threefold();
    FieldRule fourfold();
    FieldRule sixfold();

    FieldRule plane_normal_a();
    FieldRule plane_normal_b();
    FieldRule plane_normal_c();
    FieldRule plane_diagonal();
    FieldRule plane_hexagonal();
    FieldRule twofold_a();
    FieldRule twofold_b();
    FieldRule twofold_c();
    FieldRule twofold_110();
    FieldRule twofold_trigonal();

    FieldRule apply();
};

FieldRule Rules::apply() {
    switch (I) {
        case kTypeA: case kTypeB: case kTypeC: case kTypeM: case kTypeN: return plane();
        case kTypeD: return diamond();
        case 7: return no_operator();  // a one-fold
        case 8: return twofold();
        case 9: return threefold();
        case 10: return fourfold();
        case 11: return reject(0);     // a fivefold
        case 12: return sixfold();
        default: return reject(7);     // "-", "/" or H start no operator
    }
}

// The position of the letter decides the normal of the plane. K counts the lattice letter as a
// field: "P C" has K = 2 and its plane is normal to b, like that of "P 1 C 1", where the letter
// stands in field 3.
FieldRule Rules::plane() {
    const bool f2_six_or_three = begins_digit(2, 6) || begins_digit(2, 3);
    if (M == 2) {
        if (LAUENO > 3) return plane_normal_c();
        if (K == 2) return plane_normal_b();
        return plane_normal_a();
    }
    if (M == 3) {
        if (f2_six_or_three && LAUENO == 7) return plane_diagonal();
        if (f2_six_or_three) return plane_hexagonal();
        if (begins_digit(2, 4)) return plane_normal_a();
        return plane_normal_b();
    }
    if (begins_digit(2, 4) || f2_six_or_three || begins_digit(3, 3)) return plane_diagonal();
    return plane_normal_c();
}

// D(1, 1) shifts the plane along its normal; the letter adds the glide within it. For the n of "P
// N M A" SGLATC sets D(1, 1) = 1/2 because of the a in field 4, which gives (1/2-x, 1/2+y, 1/2+z).
FieldRule Rules::plane_normal_a() {
    if (I == kTypeA) return reject(8);
    build(RT, kMirrorA, D(1, 1), half_if(I == kTypeB || I == kTypeN),
          half_if(I == kTypeC || I == kTypeN));
    return FieldRule::Candidate;
}

FieldRule Rules::plane_normal_b() {
    if (I == kTypeB) return reject(9);
    build(RT, kMirrorB, half_if(I == kTypeA || I == kTypeN), D(2, 2),
          half_if(I == kTypeC || I == kTypeN));
    return FieldRule::Candidate;
}

FieldRule Rules::plane_normal_c() {
    if (I == kTypeC) return reject(10);
    float t3 = D(3, 3);
    // the mirror of 63/M lies at z = 1/4
    if (M == 2 && begins_digit(2, 6) && L(2, 2) == sc::digit(3)) t3 = 0.5f;
    build(RT, kMirrorC, half_if(I == kTypeA || I == kTypeN), half_if(I == kTypeB || I == kTypeN),
          t3);
    return FieldRule::Candidate;
}

// Opposite shifts in t1 and t2 move the plane along its normal, equal ones glide within it. On C
// and F lattices (LCENT 4 and 6) (1/2, 1/2, 0) is already a lattice translation, so the glide is
// half of that. With D(2, 2) = 1/4, an n on a primitive lattice gives (3/4, 1/4, 1/2).
FieldRule Rules::plane_diagonal() {
    float t1 = D(2, 2);
    float t2 = -D(2, 2);
    const float t3 = half_if(I == kTypeC || I == kTypeN);
    if (I == kTypeA || I == kTypeB || I == kTypeN || (I == kTypeC && LAUENO == 7)) {
        const float inc = (LCENT == 4 || LCENT == 6) ? 0.25f : 0.5f;
        t1 = t1 + inc;
        t2 = t2 + inc;
    }
    build(RT, kMirrorDiag, t1, t2, t3);
    return FieldRule::Candidate;
}

FieldRule Rules::plane_hexagonal() {
    build(RT, kMirrorHex, 0.0f, 0.0f, half_if(I == kTypeC));
    return FieldRule::Candidate;
}

FieldRule Rules::diamond() {
    // A d glide applied twice must be a lattice translation: (0, 1/4, 1/4) gives (0, 1/2, 1/2),
    // which a primitive lattice does not have.
    if (LCENT == 1) return reject(11);
    // For an orthorhombic symbol ID is its number of d planes. "F D D 2" has two, and its field 2
    // becomes (1/4-x, 1/4+y, 1/4+z); "F D D D" has three and gets no such shift.
    const float quarter_if_two = ID == 2 ? 0.25f : 0.0f;
    if (M == 2 || M == 3) {
        if (M == 2 && LAUENO > 3) {
            build(RT, kMirrorC, 0.25f, 0.25f, quarter_if_two);
        } else if (M == 2 && K != 2) {
            build(RT, kMirrorA, quarter_if_two, 0.25f, 0.25f);
        } else {
            // normal to b: field 3, or field 2 of a one-field symbol
            const float t2 = LAUENO == 5 ? D(2, 1) : quarter_if_two;
            build(RT, kMirrorB, 0.25f, t2, 0.25f);
        }
        return FieldRule::Candidate;
    }
    if (begins_digit(3, 3) || begins_digit(2, 4)) {
        if (begins_digit(3, 2)) {
            build(RT, kMirrorDiag, 0.0f, 0.5f, 0.25f);
        } else {
            build(RT, kMirrorDiag, 0.25f, 0.25f, 0.25f);
        }
    } else {
        build(RT, kMirrorC, 0.25f, 0.25f, quarter_if_two);
    }
    return FieldRule::Candidate;
}

FieldRule Rules::twofold() {
    if (bar()) return reject(19);
    if (M == 2) return K == 2 ? twofold_b() : twofold_a();
    if (M == 3) {
        if (begins_digit(2, 3)) return twofold_trigonal();
        if (begins_digit(2, 6) && begins_digit(4, 1)) return twofold_trigonal();
        if (begins_digit(2, 6)) {
            build(RT, kTwoHex100, 0.0f, 0.0f, 0.0f);
            return FieldRule::Candidate;
        }
        return twofold_b();
    }
    if (begins_digit(2, 4)) return twofold_110();
    // 14 is the code of the digit 3; a 4 in field 2 has returned above, so this takes the
    // threefold and sixfold axes, as in "P 3 1 2".
    if (L(1, 2) >= 14 || begins_digit(3, 3)) {
        build(RT, kTwoHex210, 0.0f, 0.0f, 0.0f);
        return FieldRule::Candidate;
    }
    return twofold_c();
}

FieldRule Rules::twofold_a() {
    const int32_t s = second();
    build(RT, kTwoA, half_if(s == sc::digit(1) || s == sc::digit(3)), D(2, 1), D(3, 1));
    return FieldRule::Candidate;
}

// For "P 21/C" SGLATC sets D(2, 2) and D(3, 2) to 1/2, so the axis is (-x, 1/2+y, 1/2-z) and the
// glide (x, 1/2-y, 1/2+z). Their product is the inversion at the origin; changing one offset alone
// would move that centre.
FieldRule Rules::twofold_b() {
    build(RT, kTwoB, D(1, 2), half_if(second() == sc::digit(1)), D(3, 2));
    return FieldRule::Candidate;
}

FieldRule Rules::twofold_c() {
    const int32_t s = second();
    build(RT, kTwoC, D(1, 3), D(2, 3),
          half_if(s == sc::digit(1) || s == sc::digit(3) || s == sc::digit(5)));
    return FieldRule::Candidate;
}

// For "P 41 2 2" SGLATC sets D(3, 1) = -1/4, so field 4 gives (y, x, -z-1/4), which is -z+3/4 once
// reduced.
FieldRule Rules::twofold_110() {
    build(RT, kTwo110, D(2, 1) + half_if(second() == sc::digit(1)), -D(2, 1), D(3, 1));
    return FieldRule::Candidate;
}

FieldRule Rules::twofold_trigonal() {
    if (LAUENO == 7) {
        build(RT, kTwo1m10, 0.0f, 0.0f, 0.0f);
        return FieldRule::Candidate;
    }
    return twofold_110();
}

FieldRule Rules::threefold() {
    if (M == 4) return reject(0);
    if (M == 3 || LAUENO <= 7) return no_operator();
    // Unlike -4, a -3 contains the inversion, so it is built as the plain threefold and the centre
    // is recorded in NCENT.
    if (bar()) NCENT = 1;
    float t3 = 0.0f;
    if (second() == sc::digit(1)) t3 = 1.0f / 3.0f;
    if (second() == sc::digit(2)) t3 = 2.0f / 3.0f;
    build(RT, kThreeC, 0.0f, 0.0f, t3);
    return FieldRule::Candidate;
}

FieldRule Rules::fourfold() {
    if (M != 2) return reject(12);
    if (bar()) {
        build(RT, kBarFourC, D(1, 3), D(2, 3), D(3, 3));
        return FieldRule::Candidate;
    }
    float t3 = 0.0f;
    if (second() == sc::digit(1)) t3 = 0.25f;
    if (second() == sc::digit(2)) t3 = 0.5f;
    if (second() == sc::digit(3)) t3 = 0.75f;
    build(RT, kFourC, D(1, 3), D(2, 3), t3);
    return FieldRule::Candidate;
}

FieldRule Rules::sixfold() {
    if (M != 2) return reject(13);
    if (bar()) {
        // The cube of -6 is a mirror normal to c. A c glide in field 3 or 4 puts that mirror at z
        // = 1/4, hence the 1/2 here.
        build(RT, kBarSixC, 0.0f, 0.0f, half_if(begins(3, sc::C) || begins(4, sc::C)));
        return FieldRule::Candidate;
    }
    const int32_t s = second();
    const float t3 = (s >= 12 && s <= 17) ? static_cast<float>(s - 11) / 6.0f : 0.0f;
    build(RT, kSixC, 0.0f, 0.0f, t3);
    return FieldRule::Candidate;
}

}  // namespace

FieldRule build_field_generator(int32_t I, int32_t M, int32_t K, FSpan2<const int32_t> L,
                                int32_t LAUENO, int32_t LCENT, FSpan2<const float> D,
                                int32_t ID, FSpan2<float> RT, int32_t& NCENT, int32_t& IER) {
    // The values must follow the order in which Rules declares its members: several neighbours are
    // int32_t, so swapping two of them would still compile.
    Rules r{I, M, K, L, LAUENO, LCENT, D, ID, RT, NCENT, IER};
    return r.apply();
}

}  // namespace tormex
