#include "crystal_data/space_group_lattice.hpp"

#include <cmath>

namespace tormex {

namespace sc = symbol_code;

void SGLPAK(FSpan<int32_t> L, int32_t& IER) {
    if (L(2) < 12 || L(2) > 17) IER = 4;
    L(1) = L(2);
    L(2) = sc::BAR;
}

namespace {

// Lattice codes of the space-group record.
constexpr int32_t kP = 1, kA = 2, kB = 3, kC = 4, kI = 5, kF = 6;

// The glide letter along axis j (1 a, 2 b, 3 c).
constexpr FArray<int32_t, 3> kAxisLetter = {sc::A, sc::B, sc::C};
// The weight of a screw axis along axis j in the orthorhombic screw pattern I21.
constexpr FArray<int32_t, 3> kScrewWeight = {4, 2, 1};

// What the three symmetry fields of an orthorhombic symbol hold: IM the weights of the mirror
// fields, IR the number of plane fields, IA, IB, IC the glides along an axis other than the
// field's own, I21 the weights of the screw-axis fields.
struct OrthorhombicFields {
    int32_t IM = 0, IR = 0, IA = 0, IB = 0, IC = 0, I21 = 0;
};

struct Analysis {
    int32_t K;
    FSpan2<const int32_t> L;
    FSpan2<float> D;
    int32_t LCENT;
    int32_t& LAUENO;
    int32_t& NAXIS;
    int32_t& IER;
    int32_t& I209;
    int32_t& ID;

    bool begins(int k, int32_t code) const { return L(1, k) == code; }
    bool begins_digit(int k, int d) const { return L(1, k) == sc::digit(d); }
    bool is_21(int k) const { return begins_digit(k, 2) && L(2, k) == sc::digit(1); }
    bool char_is(int m, int k, int32_t code) const { return L(m, k) == code; }
    // Field 2 has a second character and its code is at most 15.
    bool screw_like_second() const { return L(2, 2) != 0 && L(2, 2) <= 15; }

    void one_field_tetragonal();
    void three_field_cubic();
    void four_field_cubic();
    void four_field_tetragonal();
    void tetragonal_bar_rules();
    void orthorhombic();
    OrthorhombicFields orthorhombic_fields();
    void centred_planes_offsets(const OrthorhombicFields& f);
    void screw_axes_offsets(int32_t I21);
    void mirror_through_origin(const OrthorhombicFields& f);
    void monoclinic(int32_t axis, int field);
    void choose();
};

void Analysis::choose() {
    if (K == 2) {
        if (begins_digit(2, 6)) {
            LAUENO = 11;
        } else if (begins_digit(2, 3)) {
            LAUENO = 8;
        } else if (begins_digit(2, 4)) {
            one_field_tetragonal();
        } else if (begins_digit(2, 1)) {
            LAUENO = 1;
        } else {
            monoclinic(2, 2);
        }
        return;
    }
    if (K == 3) {
        if (begins_digit(3, 3)) {
            three_field_cubic();
        } else {
            IER = 20;
        }
        return;
    }
    // four fields
    const bool one3 = begins_digit(3, 1);
    const bool one4 = begins_digit(4, 1);
    if (begins_digit(3, 3)) {
        four_field_cubic();
    } else if (begins_digit(2, 6)) {
        LAUENO = (one3 && one4) ? 11 : 12;
    } else if (begins_digit(2, 3)) {
        if (one3 && one4) {
            LAUENO = 8;
        } else if (one3) {
            LAUENO = 10;
        } else if (one4) {
            LAUENO = 9;
        } else {
            LAUENO = 12;
        }
    } else if (begins_digit(2, 4)) {
        four_field_tetragonal();
    } else if (begins_digit(2, 1)) {
        if (one3 && one4) {
            LAUENO = 1;
        } else if (one3) {
            monoclinic(3, 4);
        } else if (one4) {
            monoclinic(2, 3);
        } else {
            orthorhombic();
        }
    } else if (one3) {
        if (one4) {
            monoclinic(1, 2);
        } else {
            orthorhombic();
        }
    } else {
        orthorhombic();
    }
}

void Analysis::one_field_tetragonal() {
    LAUENO = 4;
    if (LCENT == kP || LCENT == kA || LCENT == kB) {
        if (char_is(3, 2, sc::N)) {
            D(1, 3) = 0.5f;
        } else if (char_is(4, 2, sc::N)) {
            D(2, 3) = 0.5f;
        }
    } else if (LCENT == kC) {
        if (char_is(4, 2, sc::A)) {
            D(1, 3) = 0.25f;
            D(2, 3) = 0.75f;
        } else if (char_is(3, 2, sc::A)) {
            D(1, 3) = 0.25f;
            D(2, 3) = 0.25f;
        }
    } else if (LCENT == kI || LCENT == kF) {
        if (char_is(4, 2, sc::D) || char_is(4, 2, sc::A)) {
            D(1, 3) = 0.75f;
            if (LCENT == kI) D(2, 3) = 0.25f;
        } else if (char_is(2, 2, sc::digit(1))) {
            if (LCENT == kF) {
                D(1, 3) = 0.25f;
                D(2, 3) = 0.75f;
            } else {
                D(2, 3) = 0.5f;
                D(1, 2) = 0.5f;
                D(3, 2) = 0.75f;
            }
        }
    }
}

void Analysis::three_field_cubic() {
    LAUENO = 13;
    if (is_21(2)) D(2, 1) = 0.5f;
    if (begins(2, sc::A) || begins(2, sc::B)) D(3, 3) = 0.5f;
    I209 = 1;
}

void Analysis::four_field_cubic() {
    LAUENO = 14;
    if (begins(2, sc::A) || begins(2, sc::B)) D(3, 3) = 0.5f;
    if (begins_digit(2, 4)) {
        const int32_t second = L(2, 2);
        if (second == sc::BAR) {
            if (begins(4, sc::M)) {
                // nothing
            } else if (begins(4, sc::D)) {
                if (LCENT == kI) {
                    D(1, 3) = 0.75f;
                    D(2, 3) = 0.25f;
                    D(3, 3) = 0.75f;
                } else {
                    IER = 21;
                    return;
                }
            } else {
                D(1, 3) = 0.5f;
                D(2, 3) = 0.5f;
                D(3, 3) = 0.5f;
            }
        } else if (second == sc::digit(1)) {
            if (LCENT == kF) {
                D(1, 3) = 0.25f;
                D(2, 3) = 0.25f;
            } else {
                D(1, 3) = 0.25f;
                D(2, 3) = -0.25f;
            }
        } else if (second == sc::digit(2)) {
            D(1, 3) = 0.5f;
            D(2, 3) = 0.5f;
        } else if (second == sc::digit(3)) {
            if (LCENT == kF) {
                D(1, 3) = 0.25f;
                D(2, 3) = 0.25f;
            } else {
                D(1, 3) = 0.75f;
                D(2, 3) = 0.25f;
            }
        }
    }
    I209 = 1;
}

void Analysis::four_field_tetragonal() {
    LAUENO = 5;
    int s = 0;  // screw subscript of the fourfold axis, 0 for none
    if (L(2, 2) >= 12 && L(2, 2) <= 14) s = L(2, 2) - 11;
    const bool third_or_fourth_n = char_is(3, 2, sc::N) || char_is(4, 2, sc::N);
    const bool third_or_fourth_a = char_is(3, 2, sc::A) || char_is(4, 2, sc::A);
    // 1 .. 10: every lattice
    if (third_or_fourth_n) D(1, 1) = 0.5f;
    if (third_or_fourth_a) D(2, 2) = 0.25f;
    if (is_21(3)) D(1, 2) = 0.5f;
    if (begins(3, sc::N) || begins(3, sc::B)) D(1, 1) = D(1, 1) + 0.5f;
    if (begins(4, sc::N) || begins(4, sc::B)) D(2, 2) = D(2, 2) + 0.25f;
    if (s != 0 && L(2, 3) != sc::digit(1)) D(3, 1) = -static_cast<float>(s) / 4.0f;
    if (s != 0 && (L(2, 4) == sc::digit(1) || !begins_digit(4, 2)))
        D(3, 1) = static_cast<float>(s) / 4.0f;
    if (s != 0 && (L(2, 3) == sc::digit(1) || !begins_digit(3, 2)))
        D(3, 2) = static_cast<float>(s) / 4.0f;
    if (LCENT == kF && L(3, 2) + L(1, 3) == 11) D(2, 1) = 0.75f;
    if (LCENT == kF && begins(4, sc::C)) D(1, 1) = 0.5f;
    // 11: the -4 axis, whatever the lattice
    if (L(2, 2) == sc::BAR) {
        tetragonal_bar_rules();
        return;
    }
    if (LCENT == kP) {
        if (third_or_fourth_n) {
            D(1, 3) = 0.5f;
            return;
        }
        if (is_21(3)) {
            D(1, 3) = 0.5f;
            D(2, 3) = 0.5f;
            return;
        }
        if (begins(3, sc::N) && screw_like_second()) {
            D(1, 3) = 0.5f;
            D(2, 3) = 0.5f;
        }
        return;
    }
    if (LCENT == kI || LCENT == kF) {
        if (begins(4, sc::C)) D(2, 1) = D(2, 1) + 0.5f;
        if (char_is(4, 2, sc::D) || char_is(4, 2, sc::A)) {
            D(1, 3) = 0.25f;
            if (LCENT == kI) D(2, 3) = 0.75f;
            return;
        }
        if (L(2, 2) != sc::digit(1)) return;
        if (LCENT == kF) {
            D(1, 3) = 0.25f;
            D(2, 3) = 0.75f;
        } else {
            D(2, 3) = 0.5f;
            D(1, 2) = 0.5f;
            D(3, 2) = 0.75f;
        }
        return;
    }
    if (LCENT == kA || LCENT == kB) {
        IER = 23;
        return;
    }
    // C lattice
    if (third_or_fourth_a) {
        D(1, 3) = 0.25f;
        D(2, 3) = 0.25f;
        if (begins(4, sc::N) || begins(4, sc::B)) D(1, 1) = 0.5f;
        return;
    }
    if (std::fabs(D(1, 1)) < 1.0e-6f) D(1, 1) = 2.0f * D(2, 2);
    if (is_21(4)) {
        D(1, 3) = 0.5f;
        return;
    }
    if (screw_like_second() && begins(4, sc::N)) {
        D(1, 1) = D(1, 1) - 2.0f * D(2, 2);
        D(1, 3) = 0.5f;
    }
}

void Analysis::tetragonal_bar_rules() {
    if (LCENT == kF && begins(3, sc::D)) D(3, 1) = 0.25f;
    if (is_21(4)) D(1, 1) = 0.5f;
    if (begins(4, sc::N) || begins(4, sc::C)) D(3, 2) = 0.5f;
    if (begins(4, sc::N) || begins(4, sc::B)) D(1, 2) = 0.5f;
    if (begins(4, sc::D)) {
        if (LCENT == kI) D(1, 2) = 0.5f;
        D(3, 2) = 0.75f;
    }
}

void Analysis::orthorhombic() {
    LAUENO = 3;
    const OrthorhombicFields f = orthorhombic_fields();
    if (f.IR == 3) {
        centred_planes_offsets(f);
        return;
    }
    screw_axes_offsets(f.I21);
    if (f.IM > 0) mirror_through_origin(f);
}

// The fields one by one (field j + 1 lies along axis j): a screw axis offsets the other two
// axes by 1/2; a plane is counted, and its own offset D(j, j) is 1/2 for each other field that
// is an n glide or a glide along j.
OrthorhombicFields Analysis::orthorhombic_fields() {
    OrthorhombicFields f;
    ID = 0;
    for (int j = 1; j <= 3; ++j) {
        const int k = j + 1;
        const int o1 = j == 1 ? 2 : 1;  // the two other axes
        const int o2 = j == 3 ? 2 : 3;
        if (is_21(k)) {
            f.I21 += kScrewWeight(j);
            D(j, o1) = 0.5f;
            D(j, o2) = 0.5f;
        } else if (begins_digit(k, 2)) {
            // a plain twofold axis
        } else {
            f.IR += 1;
            const int32_t c = L(1, k);
            if (c == sc::M) f.IM += kScrewWeight(j);
            if (c != kAxisLetter(j)) {
                if (c == sc::A) f.IA += 1;
                if (c == sc::B) f.IB += 1;
                if (c == sc::C) f.IC += 1;
            }
            if (c == sc::D) ID += 1;
            int n = 0;
            for (int other : {o1, o2}) {
                const int32_t oc = L(1, other + 1);
                if (oc == sc::N || oc == kAxisLetter(j)) ++n;
            }
            D(j, j) = 0.5f * static_cast<float>(n);
        }
    }
    return f;
}

// Three planes on a centred lattice: one glide along a centring direction moves the offsets of
// the centred axes by 1/2.
void Analysis::centred_planes_offsets(const OrthorhombicFields& f) {
    switch (LCENT) {
        case kA:
            if (f.IB + f.IC == 1 && f.IA != 2) {
                D(2, 2) = D(2, 2) + 0.5f;
                D(3, 3) = D(3, 3) + 0.5f;
            }
            break;
        case kB:
            if (f.IA + f.IC == 1 && f.IB != 2) {
                D(1, 1) = D(1, 1) + 0.5f;
                D(3, 3) = D(3, 3) + 0.5f;
            }
            break;
        case kC:
            if (f.IA + f.IB == 1 && f.IC != 2) {
                D(1, 1) = D(1, 1) + 0.5f;
                D(2, 2) = D(2, 2) + 0.5f;
            }
            break;
        case kI:
            if (f.IA + f.IB + f.IC == 1) {
                D(1, 1) = D(1, 1) + 0.5f;
                D(2, 2) = D(2, 2) + 0.5f;
                D(3, 3) = D(3, 3) + 0.5f;
            }
            break;
        default:
            break;
    }
}

// The screw axes present clear the offsets that their pattern would count twice.
void Analysis::screw_axes_offsets(int32_t I21) {
    switch (I21) {
        case 1: D(3, 1) = 0.0f; break;
        case 2: D(2, 3) = 0.0f; break;
        case 3: D(2, 1) = 0.0f; D(3, 1) = 0.0f; break;
        case 4: D(1, 2) = 0.0f; break;
        case 5: D(1, 2) = 0.0f; D(3, 2) = 0.0f; break;
        case 6: D(1, 3) = 0.0f; D(2, 3) = 0.0f; break;
        case 7: D(1, 2) = 0.0f; D(1, 3) = 0.0f; D(2, 3) = 0.0f; D(3, 1) = 0.0f; break;
        default: break;
    }
}

// With one mirror and screw axes along one of the other two directions, the mirror goes through
// the origin and its offset moves to the screw axis: the twofold along j reads its offset normal
// to the mirror from D(mirror axis, j).
void Analysis::mirror_through_origin(const OrthorhombicFields& f) {
    int mirror = 0;
    if ((f.I21 == 2 || f.I21 == 4) && f.IM == 1) mirror = 3;
    if ((f.I21 == 1 || f.I21 == 4) && f.IM == 2) mirror = 2;
    if ((f.I21 == 1 || f.I21 == 2) && f.IM == 4) mirror = 1;
    if (mirror == 0 || std::fabs(D(mirror, mirror)) < 1.0e-6f) return;
    const int screw = f.I21 == 4 ? 1 : (f.I21 == 2 ? 2 : 3);
    D(mirror, mirror) = 0.0f;
    D(mirror, screw) = D(mirror, screw) + 0.5f;
}

// Monoclinic rules: axis is the unique axis (1 a, 2 b, 3 c), field the field that carries it.
void Analysis::monoclinic(int32_t axis, int field) {
    LAUENO = 2;
    NAXIS = axis;
    const int u = axis;
    const int p = axis == 1 ? 2 : 1;  // first in-plane axis
    const int q = axis == 3 ? 2 : 3;  // second in-plane axis
    if (L(2, field) == sc::digit(1)) D(u, u) = 0.5f;
    for (int m : {3, 4}) {
        const int32_t c = L(m, field);
        if (c == sc::N || c == kAxisLetter(p)) D(p, u) = 0.5f;
        if (c == sc::N || c == kAxisLetter(q)) D(q, u) = 0.5f;
    }
}

}  // namespace

void SGLATC(int32_t K, FSpan2<const int32_t> L, FSpan2<float> D, int32_t LCENT, int32_t& LAUENO,
            int32_t& NAXIS, int32_t& IER, int32_t& I209, int32_t& ID) {
    Analysis a{K, L, D, LCENT, LAUENO, NAXIS, IER, I209, ID};
    a.choose();
}

}  // namespace tormex
