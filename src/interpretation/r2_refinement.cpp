#include "interpretation/r2_refinement.hpp"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "calculation/structure_factor.hpp"
#include "fourier/fourier_records.hpp"
#include "interpretation/interpretation_steps.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/reflection_codes.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/site_multiplicity.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "reflections/reflection_store.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"

namespace tormex {

void BOOTH(float R1, float R2, float R3, float X2, float DELX, float& XM, float& RM) {
    if (!(DELX > 0.0f)) {
        // The three trials coincide: there is no parabola to fit.
        XM = X2 < 0.5f ? 0.5f : X2;
        RM = R2;
        return;
    }
    const float X1 = X2 - DELX;
    const float X3 = X2 + DELX;
    const float C = (R1 + R3 - 2.0f * R2) / (2.0f * DELX * DELX);
    const float B = (R3 - R1) / (2.0f * DELX) - 2.0f * C * X2;
    if (C < 0.0001f) {
        XM = X2;
        RM = R2;
        if (R1 < R2 && B > 0.0001f) {
            XM = X1;
            RM = R1;
        } else if (R3 < R2 && B < -0.0001f) {
            XM = X3;
            RM = R3;
        }
    } else {
        XM = -B / (2.0f * C);
        if (XM > X3) {
            XM = X3;
            RM = R3;
        } else if (XM < X1) {
            XM = X1;
            RM = R1;
        } else {
            RM = R2 + C * (XM * XM - X2 * X2) + B * (XM - X2);
        }
    }
    if (XM < 0.5f) XM = 0.5f;
}

void neighbour_atomic_numbers(FSpan<const int32_t> NCELLZ, FSpan<int32_t> NCELL1, FSpan<int32_t> NCELL3) {
    for (int32_t M = 1; M <= 9; ++M) NCELL1(M) = NCELLZ(M + 1);
    NCELL1(10) = 0;
    for (int32_t M = 2; M <= 10; ++M) NCELL3(M) = NCELLZ(M - 1);
    NCELL3(1) = 0;
    for (int32_t M = 1; M <= 10; ++M) {
        const int32_t Z = NCELLZ(M);
        if (Z <= 1) {
            NCELL1(M) = 0;
            NCELL3(M) = 0;
            continue;
        }
        if (NCELL1(M) == 1) NCELL1(M) = 0;
        if (NCELL3(M) == 1) NCELL3(M) = 0;
        if (Z < 10) {
            if (!(Z <= NCELL1(M) + 3)) NCELL1(M) = 0;
            if (!(NCELL3(M) <= Z + 3)) NCELL3(M) = 0;
        } else {
            if (!(4 * Z <= 5 * NCELL1(M))) NCELL1(M) = 0;
            if (!(4 * NCELL3(M) <= 5 * Z)) NCELL3(M) = 0;
        }
    }
}

namespace {

// The first crystal-data type with atomic number Z; 0 when none (or Z is 0).
int32_t type_of_atomic_number(int32_t Z, FSpan<const int32_t> IZTYPE, int32_t NTYPE) {
    if (Z <= 0) return 0;
    for (int32_t T = 1; T <= NTYPE; ++T) {
        if (IZTYPE(T) == Z) return T;
    }
    return 0;
}

}  // namespace

void trial_types(FSpan<const int32_t> IZAT, FSpan<const int32_t> ITAT, int32_t NAT, FSpan<const int32_t> IZTYPE,
                 int32_t NTYPE, FSpan<const int32_t> IZTYP1, FSpan<const int32_t> IZTYP3, FSpan<int32_t> ITAT1,
                 FSpan<int32_t> ITAT3) {
    int32_t run = 0;
    for (int32_t I = 1; I <= NAT; ++I) {
        ITAT3(I) = 0;
        run = (I == 1 || IZAT(I) != IZAT(I - 1)) ? 1 : run + 1;
        const int32_t J = ITAT(I);
        if (run <= 26 && J >= 1 && J <= 10) ITAT3(I) = type_of_atomic_number(IZTYP3(J), IZTYPE, NTYPE);
    }
    for (int32_t I = NAT; I >= 1; --I) {
        ITAT1(I) = 0;
        run = (I == NAT || IZAT(I) != IZAT(I + 1)) ? 1 : run + 1;
        const int32_t J = ITAT(I);
        if (run <= 9 && J >= 1 && J <= 10) ITAT1(I) = type_of_atomic_number(IZTYP1(J), IZTYPE, NTYPE);
    }
}

R2Sums::R2Sums(int32_t nat) : ECI22(nat), ECI4(nat) { ECI4.fill(-1.0E-4); }

R2Work::R2Work(const R2Model& m)
    : phases(m.NAT), TYPE(m.NAT > 0 ? m.NAT : 1, 3), ON(m.NAT > 0 ? m.NAT : 1, 3), FM(m.NAT > 0 ? m.NAT : 1, 3),
      FAPI(m.NAT > 0 ? m.NAT : 1), FBPI(m.NAT > 0 ? m.NAT : 1) {
    for (int32_t I = 1; I <= m.NAT; ++I) {
        // A type outside 1..10 (none) reads the form factor 0.
        auto type_or_none = [](int32_t T) { return T >= 1 && T <= 10 ? T : 0; };
        TYPE(I, 1) = type_or_none(m.ITAT1(I));
        TYPE(I, 2) = type_or_none(m.ITAT(I));
        TYPE(I, 3) = type_or_none(m.ITAT3(I));
        // The own type is always evaluated (an atom of no type contributes nothing at any B).
        ON(I, 1) = m.ITAT1(I) != 0 ? 1.0f : 0.0f;
        ON(I, 2) = 1.0f;
        ON(I, 3) = m.ITAT3(I) != 0 ? 1.0f : 0.0f;
    }
}

namespace {

// The list's F of one reflection.
struct ModelF {
    float FAP = 0.0f;  // cosine part
    float FBP = 0.0f;  // sine part (0 for a centric list)
};

// What the terms of one trial type read, atoms side by side (0-based).
struct TrialTypeColumns {
    int32_t n = 0;
    const float* ACOS = nullptr;  // weighted phase sums of the atoms
    const float* BSIN = nullptr;
    const float* FAPI = nullptr;  // F without the atom
    const float* FBPI = nullptr;
    const float* f = nullptr;     // form factor of the trial type
    const float* on = nullptr;    // 1 where the trial type is evaluated, else 0
    float Q[3] = {1.0f, 1.0f, 1.0f};
    float BSYMCL = 1.0f;
    double eo2 = 0.0;
    double* S22[3] = {nullptr, nullptr, nullptr};  // per B step: sums of |Eci|^2 |Eo|^2, |Eci|^4
    double* S4[3] = {nullptr, nullptr, nullptr};
};

// |Eci|^2 of one trial type of every atom at the three B steps: the atom's share in F exchanged
// for a f q with q = exp(DELB s^2), 1, exp(-DELB s^2), added to the sums. An alternative not
// evaluated adds zero, which leaves its sums as they were (kEvery: every atom is evaluated). Each
// sum is its own, so the width at which the atoms are taken changes no value.
template <bool kAcentric, bool kEvery>
[[gnu::always_inline]] inline void trial_type_terms(const TrialTypeColumns& c) {
    const float* __restrict ACOS = c.ACOS;
    const float* __restrict BSIN = c.BSIN;
    const float* __restrict FAPI = c.FAPI;
    const float* __restrict FBPI = c.FBPI;
    const float* __restrict f = c.f;
    const float* __restrict on = c.on;
    const float BSYMCL = c.BSYMCL;
    const double eo2 = c.eo2;
    for (int32_t L = 0; L < 3; ++L) {
        const float q = c.Q[L];
        double* __restrict S22 = c.S22[L];
        double* __restrict S4 = c.S4[L];
        for (int32_t i = 0; i < c.n; ++i) {
            const float EFAP = FAPI[i] + q * (ACOS[i] * f[i]);
            float ECI2;
            if constexpr (kAcentric) {
                const float EFBP = FBPI[i] + q * (BSIN[i] * f[i]);
                ECI2 = BSYMCL * (EFAP * EFAP + EFBP * EFBP);
            } else {
                // The sine part is zero, and adding 0 * 0 changes no square.
                ECI2 = BSYMCL * (EFAP * EFAP);
            }
            if constexpr (!kEvery) ECI2 = ECI2 * on[i];
            const double e = ECI2;
            S22[i] += e * eo2;
            S4[i] += e * e;
        }
    }
}

// The loops above take most of a pass besides the structure-factor sum; where the processor has
// them, they run on wider vectors (the same operations lane by lane, so the same values). Not in
// the sanitizer build, whose checks are not set up when the choice of the clone is made.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
#define TORMEX_R2_WIDE_VECTORS __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define TORMEX_R2_WIDE_VECTORS
#endif

// One function per kind of group and of trial type, each with its clones.
TORMEX_R2_WIDE_VECTORS void centric_own_type_terms(const TrialTypeColumns& c) { trial_type_terms<false, true>(c); }
TORMEX_R2_WIDE_VECTORS void centric_trial_type_terms(const TrialTypeColumns& c) { trial_type_terms<false, false>(c); }
TORMEX_R2_WIDE_VECTORS void acentric_own_type_terms(const TrialTypeColumns& c) { trial_type_terms<true, true>(c); }
TORMEX_R2_WIDE_VECTORS void acentric_trial_type_terms(const TrialTypeColumns& c) { trial_type_terms<true, false>(c); }
#undef TORMEX_R2_WIDE_VECTORS

// |Eci|^2 of every alternative of every atom from the atoms' shares of the engine's pass.
template <bool kAcentric>
void alternative_terms(const R2Model& m, const PreparedReflection& terms, const R2Reflection& r, R2Work& w,
                       const ModelF& F, R2Sums& s) {
    const int32_t n = m.NAT;
    // Form factors by type, 0 at index 0 for none: read without a test per atom.
    float f_of_type[11];
    f_of_type[0] = 0.0f;
    for (int32_t T = 1; T <= 10; ++T) f_of_type[T] = terms.f(T);
    for (int32_t M = 1; M <= 3; ++M) {
        const int32_t* __restrict type = w.TYPE.col(M).data();
        float* __restrict fm = w.FM.col(M).data();
        for (int32_t i = 0; i < n; ++i) fm[i] = f_of_type[type[i]];
    }
    const float* __restrict ACOS = w.phases.cos_parts();
    const float* __restrict BSIN = w.phases.sin_parts();
    const float* __restrict FOWN = w.FM.col(2).data();
    float* __restrict FAPI = w.FAPI.data();
    float* __restrict FBPI = w.FBPI.data();
    for (int32_t i = 0; i < n; ++i) {
        FAPI[i] = F.FAP - ACOS[i] * FOWN[i];
        if constexpr (kAcentric) FBPI[i] = F.FBP - BSIN[i] * FOWN[i];
    }
    TrialTypeColumns c;
    c.n = n;
    c.ACOS = ACOS;
    c.BSIN = BSIN;
    c.FAPI = FAPI;
    c.FBPI = FBPI;
    c.Q[0] = r.Q4;
    c.Q[2] = r.Q5;  // q * a is a itself at q = 1
    c.BSYMCL = m.BSYMCL;
    c.eo2 = r.EOBS2;
    for (int32_t M = 1; M <= 3; ++M) {
        c.f = w.FM.col(M).data();
        c.on = w.ON.col(M).data();
        for (int32_t L = 1; L <= 3; ++L) {
            c.S22[L - 1] = s.ECI22.atoms(L, M).data();
            c.S4[L - 1] = s.ECI4.atoms(L, M).data();
        }
        if constexpr (kAcentric) {
            M == 2 ? acentric_own_type_terms(c) : acentric_trial_type_terms(c);
        } else {
            M == 2 ? centric_own_type_terms(c) : centric_trial_type_terms(c);
        }
    }
}

// The model's R2 at scales 0.99, 1 and 1.01, and the fourth-power sums of the scale and R2-theor.
void add_model_r2_terms(float EC2, float EOBS2, R2Sums& s) {
    const double eo2 = EOBS2;
    const double ec2 = EC2;
    const double d1 = static_cast<double>(EC2 - 0.99f * EOBS2);
    const double d2 = static_cast<double>(EC2 - EOBS2);
    const double d3 = static_cast<double>(EC2 - 1.01f * EOBS2);
    s.SUMTR1 += d1 * d1;
    s.SUMTR2 += d2 * d2;
    s.SUMTR3 += d3 * d3;
    s.SUMEO4 += eo2 * eo2;
    s.SUMEC4 += ec2 * ec2;
    s.SUMEE4 += eo2 * ec2;
    s.SUMEO2 += EOBS2;
    s.SUMEC2 += EC2;
}

// The least-squares sums of scale and overall B at the nine trial changes of the overall B.
void add_scale_and_b_terms(const R2Reflection& r, float STL2, float EC2, float EOBS2, R2Sums& s) {
    const float S1 = std::sqrt(EC2 * EOBS2);
    const float S2 = EC2;
    const float S3 = S1 * STL2;
    const float S4 = S2 * STL2;
    for (int32_t k = 1; k <= 9; ++k) {
        const double T = r.EXPB9(k);
        const double T2 = T * T;
        s.SK(1, k) += S1 * T;
        s.SK(2, k) += S2 * T2;
        s.SK(3, k) += S3 * T;
        s.SK(4, k) += S4 * T2;
    }
}

}  // namespace

void r2_reflection(const R2Model& m, const PreparedReflection& terms, const R2Reflection& r, R2Work& w, R2Sums& s) {
    ModelF F;
    sum_with_atom_phase_sums(m.sites, m.ITAT, m.NAT, terms, w.phases, F.FAP, F.FBP);
    const float EC2 = m.BSYMCL * (F.FAP * F.FAP + F.FBP * F.FBP);
    add_model_r2_terms(EC2, r.EOBS2, s);
    if (terms.centric) {
        alternative_terms<false>(m, terms, r, w, F, s);
    } else {
        alternative_terms<true>(m, terms, r, w, F, s);
    }
    add_scale_and_b_terms(r, terms.STL2, EC2, r.EOBS2, s);
    ++s.NREFL;
}

void scale_quotients(FArray<double, 4, 9>& SK) {
    double Dold = 0.0;
    for (int32_t k = 1; k <= 9; ++k) {
        const double K1 = SK(1, k) / SK(2, k);
        const double K2 = SK(3, k) / SK(4, k);
        SK(1, k) = K1;
        SK(2, k) = K2;
        SK(3, k) = K1 - K2;
        SK(4, k) = k == 1 ? 99999.0 : SK(3, k) - Dold;
        Dold = SK(3, k);
    }
}

bool r2_sums_usable(const R2Sums& s) {
    if (s.NREFL < 1 || !(s.SUMEO4 > 0.0) || !(s.SUMEC4 > 0.0) || !(s.SUMEE4 > 0.0)) return false;
    if (!(s.SUMEO2 > 0.0f) || !(s.SUMEC2 > 0.0f)) return false;
    for (int32_t k = 1; k <= 9; ++k) {
        if (!(s.SK(1, k) > 0.0) || !(s.SK(2, k) > 0.0) || !(s.SK(3, k) > 0.0) || !(s.SK(4, k) > 0.0)) return false;
    }
    return true;
}

void choose_scale_point(const FArray<double, 4, 9>& SK, FSpan<const float> B9, float& SCALK, float& B9K) {
    auto d = [&](int32_t k) { return static_cast<float>(SK(3, k)); };
    auto inc = [&](int32_t k) { return static_cast<float>(SK(4, k)); };
    auto K1 = [&](int32_t k) { return static_cast<float>(SK(1, k)); };
    int32_t KK = 5;
    bool chosen = false;
    for (int32_t k = 1; k <= 9 && !chosen; ++k) {
        if (std::fabs(d(k)) < 0.00001f) {
            KK = k;
            chosen = true;
        }
    }
    if (!chosen && d(1) * inc(2) > 0.0f) {
        KK = 1;
        chosen = true;
    }
    if (!chosen && d(9) * inc(9) < 0.0f) {
        KK = 9;
        chosen = true;
    }
    if (!chosen) {
        for (int32_t k = 1; k <= 8; ++k) {
            if (d(k) * d(k + 1) < 0.0f) {
                const float QQ = std::fabs(d(k) / (d(k) - d(k + 1)));
                SCALK = K1(k) + QQ * (K1(k + 1) - K1(k));
                B9K = B9(k) + QQ * (B9(k + 1) - B9(k));
                return;
            }
        }
    }
    SCALK = K1(KK);
    B9K = B9(KK);
}

float final_temperature_factor(float TEMPAB, float BNEWR2, float BNEWRD, float B9K, float XXX, float FAC2,
                               int32_t NRECYS, float& BDELR2) {
    float TEMPAC = TEMPAB + 0.5f * BNEWRD;
    if (NRECYS >= 5) TEMPAC = TEMPAB + B9K;
    BDELR2 = BNEWR2 - TEMPAB - BNEWRD;
    if (BDELR2 > XXX) BDELR2 = XXX;
    if (BDELR2 < -XXX) BDELR2 = -XXX;
    return TEMPAC + FAC2 * BDELR2;
}

// The 999 an untried side starts with is no R2 for the tried side to beat: on a few reflections
// the R2-theor. values reach 999 and more, and the untried side, of type 0, would win.
int32_t type_change_side(int32_t ITAT1, float R2MIN1, int32_t ITAT3, float R2MIN3) {
    if (ITAT3 == 0) return 1;
    if (ITAT1 == 0) return 3;
    return R2MIN1 < R2MIN3 ? 1 : 3;
}

TypeCandidates::TypeCandidates() {
    IZZM.fill(0);
    FZZM.fill(999.0f);
}

bool TypeCandidates::insert(int32_t M, int32_t I, int32_t II, float R2DEL, float B) {
    if (!(R2DEL < FZZM(1, M, 15))) return false;
    int32_t pos = 1;
    for (int32_t n = 14; n >= 1; --n) {
        if (FZZM(1, M, n) <= R2DEL) {
            pos = n + 1;
            break;
        }
    }
    for (int32_t n = 15; n > pos; --n) {
        IZZM(1, M, n) = IZZM(1, M, n - 1);
        IZZM(2, M, n) = IZZM(2, M, n - 1);
        FZZM(1, M, n) = FZZM(1, M, n - 1);
        FZZM(2, M, n) = FZZM(2, M, n - 1);
    }
    IZZM(1, M, pos) = I;
    IZZM(2, M, pos) = II;
    FZZM(1, M, pos) = R2DEL;
    FZZM(2, M, pos) = B;
    return true;
}

std::vector<std::pair<int32_t, int32_t>> accept_switching_pairs(TypeCandidates& c, FSpan<const int32_t> IZAT,
                                                                 FSpan<const int32_t> IZTYPE) {
    std::vector<std::pair<int32_t, int32_t>> pairs;
    for (int32_t K1 = 1; K1 <= 15; ++K1) {
        const int32_t I1 = c.IZZM(1, 1, K1);
        if (I1 <= 0) continue;
        const int32_t IZ1 = IZAT(I1);
        const int32_t IZM1 = IZTYPE(c.IZZM(2, 1, K1));
        for (int32_t K3 = 1; K3 <= 15; ++K3) {
            const int32_t I3 = c.IZZM(1, 3, K3);
            if (I3 <= 0) continue;
            const int32_t IZ3 = IZAT(I3);
            const int32_t IZM3 = IZTYPE(c.IZZM(2, 3, K3));
            if (IZ3 == IZM1 && IZ1 == IZM3 && c.FZZM(1, 1, K1) + c.FZZM(1, 3, K3) <= 0.0f) {
                c.IZZM(1, 1, K1) = -I1;
                c.IZZM(1, 3, K3) = -I3;
                pairs.emplace_back(K1, K3);
                break;
            }
        }
    }
    return pairs;
}

namespace {

constexpr int32_t kAux = 8;

std::string cycle_counters() {
    return edit_I(RECYXX.NRECYR, 3) + edit_I(RECYXX.NRECYS, 3) + edit_I(RECYXX.NRECYT, 2);
}

std::string row_of_A2(const FArray<FStr<2>, 10>& s) {
    std::string line;
    for (int32_t i = 1; i <= 10; ++i) line += " " + edit_A(s(i).view(), 2);
    return line;
}

std::string row_of_I3(FSpan<const int32_t> v) {
    std::string line;
    for (int32_t i = 1; i <= 10; ++i) line += edit_I(v(i), 3);
    return line;
}

// Everything one call works on besides the saved counters.
struct Fcalr2Call {
    explicit Fcalr2Call(int32_t nat) : sums(nat), ITAT1(nat > 0 ? nat : 1), ITAT3(nat > 0 ? nat : 1),
                                       BNEWR2(nat > 0 ? nat : 1), R2MIN2(nat > 0 ? nat : 1) {}
    FArray<float, 9> B9;
    float DELB = 0.0f;
    R2Sums sums;
    HArray<int32_t, 1> ITAT1, ITAT3;
    HArray<float, 1> BNEWR2, R2MIN2;
    FArray<int32_t, 10> NCELL1, NCELL3, IZTYP1, IZTYP3;
    float SCALK = 1.0f, B9K = 0.0f, SCALEK = 0.0f, BPK = 0.0f;
    float SC2K2 = 0.0f, SCK4 = 0.0f;
    float BNEWRD = 0.0f;
};

// The nine trial changes of the overall B, their factors exp(-dB s^2) at every table point up to
// the resolution of the data, and the step dB of the individual B values. Gives the last table
// point in use.
int32_t trial_b_changes(Fcalr2Call& c, HArray<float, 2>& EXPB9) {
    const float BP0 = XDATX.BP;
    for (int32_t k = 1; k <= 9; ++k) c.B9(k) = static_cast<float>(k - 5) * 0.03f * BP0;
    int32_t ISMAX = INT(400.0f * XDATX.STLMAX + 0.0001f) + 2;
    if (ISMAX > kTableSteps) ISMAX = kTableSteps;
    if (ISMAX < 2) ISMAX = 2;
    for (int32_t i = 1; i <= ISMAX; ++i) {
        const float s = static_cast<float>(i - 1) * 0.0025f;
        const float s2 = s * s;
        for (int32_t k = 1; k <= 9; ++k) EXPB9(k, i) = std::exp(-c.B9(k) * s2);
    }
    c.DELB = 0.25f * BP0;
    if (c.DELB > 2.0f) c.DELB = 2.0f;
    return ISMAX;
}

// Structure-factor tables of the current list. The R2 refinement is isotropic: every atom is
// marked isotropic while the tables are made (an input atom that came anisotropic enters the mean
// B with its B11, as every atom always has here), and the list's B22 column (the atom file's
// values, zero for a new atom) is put back after.
void structure_factor_tables_of_list(int32_t NAT) {
    int32_t KINQ = 0;
    FILINQ(SYSTA.IFILE(unit::kCrystalData), "CRYSDA", Form::Formatted, Access::Input, KINQ);
    const AtomSites sites = ATOMX.ATXYZ;
    HArray<float, 1> b22(NAT > 0 ? NAT : 1);
    for (int32_t I = 1; I <= NAT; ++I) {
        b22(I) = sites.bij(Bij::b22, I);
        sites.set_isotropic(I);
    }
    FCALCI(ATOMX.ATXYZ, ATOMX.IZAT, ATOMX.ITAT, kMaxAtoms);
    for (int32_t I = 1; I <= NAT; ++I) sites.bij(Bij::b22, I) = b22(I);
}

// The next lighter and heavier atomic numbers of the cell contents, and of each crystal-data type.
void neighbour_atomic_numbers_of_types(Fcalr2Call& c, int32_t NCALL) {
    neighbour_atomic_numbers(TORBFA.NCELLZ, c.NCELL1, c.NCELL3);
    if (NCALL <= 2) {
        aux("");
        aux(" Atomic Z and next LOWER and HIGHER Z :");
        aux(" ACELTY " + row_of_A2(TORBFB.ACELTY));
        aux(" NCELLZ" + row_of_I3(TORBFA.NCELLZ));
        aux(" NCELL1" + row_of_I3(c.NCELL1));
        aux(" NCELL3" + row_of_I3(c.NCELL3));
    }
    c.IZTYP1.fill(0);
    c.IZTYP3.fill(0);
    for (int32_t J = 1; J <= 10; ++J) {
        if (CRYSA.IZTYPE(J) <= 1) continue;
        for (int32_t M = 1; M <= 10; ++M) {
            if (TORBFA.NCELLZ(M) == CRYSA.IZTYPE(J)) {
                c.IZTYP1(J) = c.NCELL1(M);
                c.IZTYP3(J) = c.NCELL3(M);
                break;
            }
        }
    }
    if (NCALL <= 2) {
        aux("");
        aux(" Atoms with atom type reference numbers : ");
        aux(" CELATY " + row_of_A2(CRYSB.CELATY));
        aux(" IZTYPE" + row_of_I3(CRYSA.IZTYPE));
        aux(" IZTYP1" + row_of_I3(c.IZTYP1));
        aux(" IZTYP3" + row_of_I3(c.IZTYP3));
    }
}

// The lighter and heavier trial type of every atom (an atom without B gets the overall one first).
void trial_types_of_atoms(Fcalr2Call& c, int32_t NAT, int32_t NCALL) {
    const AtomSites sites = ATOMX.ATXYZ;
    for (int32_t I = 1; I <= NAT; ++I) {
        if (sites.b(I) <= 0.001f) sites.b(I) = XDATX.BR;
    }
    trial_types(ATOMX.IZAT, ATOMX.ITAT, NAT, CRYSA.IZTYPE, CRYSA.NTYPE, c.IZTYP1, c.IZTYP3, c.ITAT1, c.ITAT3);
    if (NCALL <= 2) {
        aux("");
        aux(" TEST pointers to CELATY tables:");
        aux(std::string(" Atomic Z   JTYPE       J-       J+    ") + " top 20 atoms:");
        for (int32_t I = 1; I <= NAT && I <= 20; ++I) {
            aux(" IZAT" + edit_I(ATOMX.IZAT(I), 4) + " ITAT" + edit_I(ATOMX.ITAT(I), 3) + " ITAT1" +
                edit_I(c.ITAT1(I), 3) + " ITAT3" + edit_I(c.ITAT3(I), 3));
        }
    }
}

// The pass over the reflection store: |Eo| and the normalised form factors of each reflection
// inside the tables, added to the sums of the model and its alternatives.
void pass_over_store(Fcalr2Call& c, int32_t NAT, int32_t ISMAX, FSpan2<const float> EXPB9, float BSYMCL) {
    R2Model m;
    m.sites = ATOMX.ATXYZ;
    m.ITAT = ATOMX.ITAT;
    m.ITAT1 = c.ITAT1;
    m.ITAT3 = c.ITAT3;
    m.NAT = NAT;
    m.BSYMCL = BSYMCL;
    R2Work w(m);
    // The engine's terms of each reflection; the form factors are normalised, types past NTYPE
    // keep 0.
    PreparedReflection terms(FCALX.SICO);
    terms.centric = CRYSA.ICENT != 1;
    for (const StoredReflection& stored : stored_reflections()) {
        const float F = stored.FOBS;
        stored.load(FCALCA);
        // The store holds nothing beyond the resolution of the tables; a reflection that would
        // read past them is left out rather than read from outside the tables.
        if (!stored.inside_tables(ISMAX)) continue;
        const GridPosition g = grid_position(FCALCA.STL);
        FCALCA.ISS = g.ISS;
        FCALCA.SF2 = FCALX.SUMF2(g.ISS);
        const float GNORM = std::sqrt(FCALCA.SF2) * std::exp(-XDATX.BP * FCALCA.STL2);
        if (!(GNORM > 0.0f)) continue;
        const float eo = XDATX.SCALE * F / GNORM;
        for (int32_t J = 1; J <= CRYSA.NTYPE; ++J) {
            terms.f(J) = (FCALX.FF(g.IS, J) + g.STLDEL * (FCALX.FF(g.IS + 1, J) - FCALX.FF(g.IS, J))) / GNORM;
        }
        terms.STL2 = FCALCA.STL2;
        const float Q5 = std::exp(-c.DELB * FCALCA.STL2);
        // The operator terms: the rotated indices into HKLX and the translation phases.
        operator_terms(FCALCA.HKLX.col(1), FCALCA.HKLX, terms);
        R2Reflection r;
        r.EOBS2 = eo * eo;
        r.Q5 = Q5;
        r.Q4 = 1.0f / Q5;
        r.EXPB9 = EXPB9.col(g.ISS);
        r2_reflection(m, terms, r, w, c.sums);
    }
}

// The set-up (trial B changes, structure-factor tables, trial types) and the pass over the store.
// False when the sums cannot give a scale (see r2_sums_usable); the quotients are then not formed.
bool set_up_and_pass(Fcalr2Call& c, int32_t NCALL) {
    const int32_t NAT = XDATX.NAT;
    HArray<float, 2> EXPB9(9, kTableSteps);  // (k, i): one table point's nine factors side by side
    const int32_t ISMAX = trial_b_changes(c, EXPB9);
    structure_factor_tables_of_list(NAT);
    const float BSYMCL = CRYSA.ASYMCL * CRYSA.ASYMCL;
    XDATX.NREFL = 0;
    neighbour_atomic_numbers_of_types(c, NCALL);
    trial_types_of_atoms(c, NAT, NCALL);
    pass_over_store(c, NAT, ISMAX, EXPB9, BSYMCL);
    XDATX.NREFL = c.sums.NREFL;
    if (!r2_sums_usable(c.sums)) return false;
    scale_quotients(c.sums.SK);
    return true;
}

// Scale and overall temperature factor; false when the sums cannot give them.
bool scale_and_overall_b(Fcalr2Call& c) {
    const FArray<double, 4, 9>& SK = c.sums.SK;
    std::string l1 = " delta B", l2 = "      K1", l3 = "      K2", l4 = "   K1-K2", l5 = " increment     ";
    for (int32_t k = 1; k <= 9; ++k) {
        l1 += edit_F(c.B9(k), 7, 3);
        l2 += edit_F(SK(1, k), 7, 4);
        l3 += edit_F(SK(2, k), 7, 4);
        l4 += edit_F(SK(3, k), 7, 4);
        if (k >= 2) l5 += edit_F(SK(4, k), 7, 4);
    }
    aux("");
    aux(" LSCALB results:");
    aux("");
    for (const std::string& l : {l1, l2, l3, l4, l5}) aux(l);
    aux("");

    choose_scale_point(SK, c.B9, c.SCALK, c.B9K);
    if (!(c.SCALK > 0.0f) || !std::isfinite(c.SCALK) || !std::isfinite(c.B9K)) return false;
    c.SCALEK = XDATX.SCALE / c.SCALK;
    c.BPK = XDATX.BP + c.B9K;
    aux("");
    aux(" Interpolated reciprocal scale multiplier:  " + edit_F(c.SCALK, 8, 4));
    aux("    old scale: " + edit_F(XDATX.SCALE, 8, 4) + "  new scale:" + edit_F(c.SCALEK, 8, 4));
    aux(" change of average atomic temperature factor" + edit_F(c.B9K, 8, 4));
    aux("       old Bp: " + edit_F(XDATX.BP, 8, 4) + "     new Bp:" + edit_F(c.BPK, 8, 4));
    aux("");
    aux(" $TE SCALE LS-B " + edit_I(RECYXX.NRECYR, 3) + edit_F(XDATX.PSQ, 6, 3) + edit_F(XDATX.R2X, 6, 3) +
        edit_F(c.SCALEK, 8, 4) + edit_F(c.BPK, 6, 3) + edit_F(XDATX.BR, 6, 3) + " NcyS=" + edit_I(RECYXX.NRECYS, 2));

    const R2Sums& s = c.sums;
    const double R1 = s.SUMTR1 / (0.96 * s.SUMEO4);
    const double R2 = s.SUMTR2 / s.SUMEO4;
    const double R3 = s.SUMTR3 / (1.04 * s.SUMEO4);
    aux("");
    aux(" FCALR2 :  R2 =" + edit_F(R2, 8, 4) + " for " + edit_I(XDATX.NREFL, 5) + " reflections");
    aux("");
    aux(" For SCALE * [ 0.99  1.00 1.01  ], R2 =:" + edit_F(R1, 8, 4) + edit_F(R2, 8, 4) + edit_F(R3, 8, 4));

    const float SCALE4 = static_cast<float>(s.SUMEC4 / s.SUMEE4);
    const float SCALE2 = s.SUMEC2 / s.SUMEO2;
    const float SCALE1 = XDATX.SCALE * std::sqrt(SCALE4);
    aux("");
    aux(" test FCALR2 : SCALE1,2,4 =" + edit_F(SCALE1, 9, 4) + edit_F(SCALE2, 9, 4) + edit_F(SCALE4, 9, 4));
    const double R2NEW = 1.0 - s.SUMEE4 * s.SUMEE4 / (s.SUMEO4 * s.SUMEC4);
    aux(" test FCALR2 : with SCALE1 =" + edit_F(SCALE1, 7, 4) + " R2-theor. =" + edit_F(R2NEW, 7, 4) + " ???");
    const double k2 = static_cast<double>(c.SCALK) * c.SCALK;
    const double TESTA = s.SUMEO4 / (k2 * k2);
    const double TESTB = s.SUMEE4 / k2;
    const double R2TEST = 1.0 + s.SUMEC4 / TESTA - 2.0 * TESTB / TESTA;
    aux(" test FCALR2 : LS-B scale =" + edit_F(c.SCALEK, 7, 4) + " New R2-theor. =" + edit_F(R2TEST, 7, 4) + " !!!");
    aux("");

    c.SC2K2 = static_cast<float>(2.0 / (s.SUMEO4 * k2));
    c.SCK4 = static_cast<float>(1.0 / (s.SUMEO4 * k2 * k2));
    return true;
}

std::string tab_heading_dB(float DELB) {
    return edit_X(12) + "  dB= " + edit_F(-DELB, 6, 3) + edit_F(0.0, 6, 3) + edit_F(DELB, 6, 3) +
           "   input   B    R2-theor. del-R2";
}

// Per-atom temperature factors by Booth interpolation (Tab 317-1).
void booth_temperature_factors(Fcalr2Call& c) {
    const int32_t NAT = XDATX.NAT;
    const ConstAtomSites sites = ATOMX.ATXYZ;
    R2Sums& s = c.sums;
    aux("");
    aux("");
    aux(" Tab 317-1 [ cy" + cycle_counters() + " ]");
    aux("");
    aux("    Results atoms B refinements:");
    aux("");
    aux(" Nr atom     Z     --- R2-theor. ---     B    Booth");
    aux(tab_heading_dB(c.DELB));
    aux("");
    float BNEWRD = 0.0f, BNEWRA = 0.0f, BNEWRE = 0.0f, BNEWRB = 0.0f;
    float RDIFF2 = 0.0f, SDIFF2 = 0.0f;
    for (int32_t I = 1; I <= NAT; ++I) {
        for (int32_t M = 1; M <= 3; ++M) {
            if ((M == 1 && c.ITAT1(I) == 0) || (M == 3 && c.ITAT3(I) == 0)) continue;
            for (int32_t L = 1; L <= 3; ++L) {
                s.ECI4(L, M, I) = 1.0 + static_cast<double>(c.SCK4) * s.ECI4(L, M, I) -
                                  static_cast<double>(c.SC2K2) * s.ECI22(L, M, I);
            }
            if (M != 2) continue;
            const float RR1 = static_cast<float>(s.ECI4(1, 2, I));
            const float RR2 = static_cast<float>(s.ECI4(2, 2, I));
            const float RR3 = static_cast<float>(s.ECI4(3, 2, I));
            float BBOOTH = 0.0f, R2MIN = 0.0f;
            const float B = sites.b(I);
            BOOTH(RR1, RR2, RR3, B, c.DELB, BBOOTH, R2MIN);
            c.BNEWR2(I) = BBOOTH;
            c.R2MIN2(I) = R2MIN;
            const float dB = BBOOTH - B;
            BNEWRD += dB;
            BNEWRA += std::fabs(dB);
            BNEWRE += dB - c.B9K;
            BNEWRB += std::fabs(dB - c.B9K);
            const float DELR2 = R2MIN - RR2;
            aux(edit_I(I, 4) + " " + edit_A(ATNAMA.ATNAME(I).view(), 6) + edit_I(ATOMX.IZAT(I), 3) + edit_X(4) + " " +
                edit_F(RR1, 5, 4) + " " + edit_F(RR2, 5, 4) + " " + edit_F(RR3, 5, 4) + edit_X(2) + edit_F(B, 6, 2) +
                edit_F(BBOOTH, 6, 2) + edit_F(R2MIN, 9, 5) + edit_F(DELR2, 9, 5));
            RDIFF2 += R2MIN - RR2;
            SDIFF2 += 1.0f;
        }
    }
    if (NAT > 0) {
        const float n = static_cast<float>(NAT);
        BNEWRD /= n;
        BNEWRA /= n;
        BNEWRE /= n;
        BNEWRB /= n;
    }
    c.BNEWRD = BNEWRD;
    aux("");
    aux(" Booth interpolation for B: ");
    aux(" Averaged change in B (delB) and aver abs delB: " + edit_F(BNEWRD, 8, 4) + edit_F(BNEWRA, 8, 4));
    aux(" Averaged valuies after LS-B Bp-new correction: " + edit_F(BNEWRE, 8, 4) + edit_F(BNEWRB, 8, 4));
    if (SDIFF2 > 0.5f) RDIFF2 /= SDIFF2;
    aux("");
    aux(" If B(Booth) is accepted: average change in R2: " + edit_F(RDIFF2, 8, 4));
    aux("                               number of terms: " + edit_F(SDIFF2, 8, 0));
    aux("");
}

// Final temperature factors and, from stage 6 on, the scale.
void final_temperature_factors(Fcalr2Call& c, Fcalr2State& st) {
    const int32_t NRECYS = RECYXX.NRECYS;
    const AtomSites sites = ATOMX.ATXYZ;
    if (NRECYS > 5) {
        ++st.LSMINB;
        if (st.LSMINB == 1) {
            XDATX.SCALE = (c.SCALEK + XDATX.SCALE) * 0.5f;
        } else if (st.LSMINB == 2) {
            XDATX.SCALE = (c.SCALEK + 2.0f * XDATX.SCALE) / 3.0f;
        } else {
            XDATX.SCALE = (c.SCALEK + 3.0f * XDATX.SCALE) / 4.0f;
        }
        aux(" $TE scale LS+B " + edit_I(RECYXX.NRECYR, 3) + edit_F(XDATX.PSQ, 6, 3) + edit_F(XDATX.R2X, 6, 3) +
            edit_F(XDATX.SCALE, 8, 4) + edit_F(c.BPK, 6, 3) + edit_F(XDATX.BR, 6, 3) + " NcyS=" + edit_I(NRECYS, 2));
    }
    float XXX = 0.1f * XDATX.BP;
    if (XXX < 0.4f) XXX = 0.4f;
    if (NRECYS >= 8) XXX = 0.3f;
    float FAC2 = 0.8f;
    if (NRECYS >= 5) FAC2 = 0.5f;
    if (NRECYS >= 8) FAC2 = 0.3f;
    listing(" ");
    aux("");
    aux(" B values:    B-old  Booth  B-del  B-new ");
    aux(edit_X(42) + " lim=   *fac=   B9K=");
    aux(edit_X(42) + edit_F(XXX, 6, 3) + edit_F(FAC2, 6, 1) + edit_F(c.B9K, 9, 3));
    for (int32_t I = 1; I <= XDATX.NAT; ++I) {
        const float TEMPAB = sites.b(I);
        float BDELR2 = 0.0f;
        sites.b(I) = final_temperature_factor(TEMPAB, c.BNEWR2(I), c.BNEWRD, c.B9K, XXX, FAC2, NRECYS, BDELR2);
        aux(edit_I(I, 4) + " " + edit_A(ATNAMA.ATNAME(I).view(), 6) + "=" + edit_F(TEMPAB, 7, 3) +
            edit_F(c.BNEWR2(I), 7, 3) + edit_F(BDELR2, 7, 3) + edit_F(sites.b(I), 7, 3));
    }
}

std::string candidate_row(const TypeCandidates& t, int32_t n) {
    std::string line;
    for (int32_t M : {1, 3}) {
        const int32_t I = t.IZZM(1, M, n) < 0 ? -t.IZZM(1, M, n) : t.IZZM(1, M, n);
        const int32_t II = t.IZZM(2, M, n);
        line += edit_I(t.IZZM(1, M, n), 4) + edit_I(I >= 1 ? ATOMX.IZAT(I) : 0, 4) +
                edit_I(II >= 1 ? CRYSA.IZTYPE(II) : 0, 4) + edit_F(t.FZZM(1, M, n), 10, 5) +
                edit_F(t.FZZM(2, M, n), 8, 4) + edit_X(4);
    }
    return line;
}

// The heading of Tab 317-2.
void type_table_heading(float DELB) {
    aux("");
    aux("");
    aux(" Tab 317-2 [ cy" + cycle_counters() + " ]");
    aux("");
    aux("    Results atoms Z refinements:");
    aux("");
    aux(" Nr atom new-Z     --- R2-theor. ---     B    Booth");
    aux(tab_heading_dB(DELB));
    aux("");
}

// Booth fits of every atom at its lighter and heavier trial type. The better of the two enters the
// candidate lists; BNEWZ(1..3, I) keeps its type, R2 change and B when R2 would fall.
void trial_type_fits(const Fcalr2Call& c, TypeCandidates& t, HArray<float, 2>& BNEWZ) {
    const int32_t NAT = XDATX.NAT;
    const ConstAtomSites sites = ATOMX.ATXYZ;
    const R2Sums& s = c.sums;
    float RDIFF1 = 0.0f, RDIFF3 = 0.0f, SDIFF1 = 0.0f, SDIFF3 = 0.0f;
    for (int32_t I = 1; I <= NAT; ++I) {
        float BMINX[4] = {0.0f, -1.0f, c.BNEWR2(I), -1.0f};
        float R2MINX[4] = {0.0f, 999.0f, c.R2MIN2(I), 999.0f};
        for (int32_t M : {1, 3}) {
            BMINX[M] = -1.0f;
            R2MINX[M] = 999.0f;
            const int32_t II = M == 1 ? c.ITAT1(I) : c.ITAT3(I);
            if (II == 0) continue;
            float BBOOTH = 0.0f, R2MIN = 0.0f;
            BOOTH(static_cast<float>(s.ECI4(1, M, I)), static_cast<float>(s.ECI4(2, M, I)),
                  static_cast<float>(s.ECI4(3, M, I)), sites.b(I), c.DELB, BBOOTH, R2MIN);
            const float DELR2 = R2MIN - R2MINX[2];
            if (DELR2 <= -0.0000001f) {
                if (M == 1) {
                    RDIFF1 += DELR2;
                    SDIFF1 += 1.0f;
                } else {
                    RDIFF3 += DELR2;
                    SDIFF3 += 1.0f;
                }
            }
            BMINX[M] = BBOOTH;
            R2MINX[M] = R2MIN;
            const int32_t IZ = CRYSA.IZTYPE(II);
            if (DELR2 <= -0.000001f) {
                aux(edit_I(I, 4) + " " + edit_A(ATNAMA.ATNAME(I).view(), 6) + "?" + edit_I(IZ, 2) + edit_X(4) + " " +
                    edit_F(s.ECI4(1, M, I), 5, 4) + " " + edit_F(s.ECI4(2, M, I), 5, 4) + " " +
                    edit_F(s.ECI4(3, M, I), 5, 4) + edit_X(2) + edit_F(sites.b(I), 6, 2) +
                    edit_F(BBOOTH, 6, 2) + edit_F(R2MIN, 9, 5) + edit_F(DELR2, 9, 5) + " ??");
            }
        }
        BNEWZ(2, I) = 0.0f;
        BNEWZ(1, I) = -999.0f;
        if (BMINX[1] < 0.0f && BMINX[3] < 0.0f) continue;
        const int32_t M = type_change_side(c.ITAT1(I), R2MINX[1], c.ITAT3(I), R2MINX[3]);
        const int32_t II = M == 1 ? c.ITAT1(I) : c.ITAT3(I);
        const float R2DEL = R2MINX[M] - R2MINX[2];
        if (!t.insert(M, I, II, R2DEL, BMINX[M])) continue;
        if (R2DEL > -0.0000001f) continue;
        BNEWZ(1, I) = static_cast<float>(II);
        BNEWZ(2, I) = R2DEL;
        BNEWZ(3, I) = BMINX[M];
    }

    if (SDIFF1 > 0.5f) RDIFF1 /= SDIFF1;
    if (SDIFF3 > 0.5f) RDIFF3 /= SDIFF3;
    aux("");
    aux(" If all negative terms are accepted:");
    aux(" averaged change in R2 by smaller Z: " + edit_F(RDIFF1, 8, 5) + " or larger Z: " + edit_F(RDIFF3, 8, 5));
    aux("    number of terms: " + edit_X(17) + edit_F(SDIFF1, 8, 0) + edit_X(14) + edit_F(SDIFF3, 8, 0));
}

// The average change of R2 at the lighter and the heavier type over all atoms evaluated, whether
// it falls or rises.
void average_change_at_trial_types(const R2Sums& s, int32_t NAT) {
    float TDIFF1 = 0.00001f, TDIFF3 = 0.00001f;
    float SDIFF1 = 0.0f, SDIFF3 = 0.0f;
    for (int32_t I = 1; I <= NAT; ++I) {
        if (s.ECI4(1, 1, I) > 0.0) {
            TDIFF1 += static_cast<float>(s.ECI4(2, 1, I) - s.ECI4(2, 2, I));
            SDIFF1 += 1.0f;
        }
        if (s.ECI4(3, 3, I) > 0.0) {
            TDIFF3 += static_cast<float>(s.ECI4(2, 3, I) - s.ECI4(2, 2, I));
            SDIFF3 += 1.0f;
        }
    }
    if (SDIFF1 > 0.5f) TDIFF1 /= SDIFF1;
    if (SDIFF3 > 0.5f) TDIFF3 /= SDIFF3;
    aux("");
    aux(" If all term (+/-) are included:");
    aux(" averaged change in R2 by smaller Z: " + edit_F(TDIFF1, 8, 5) + " or larger Z: " + edit_F(TDIFF3, 8, 5));
    aux("    number of terms: " + edit_X(17) + edit_F(SDIFF1, 8, 0) + edit_X(14) + edit_F(SDIFF3, 8, 0));
}

// The atoms whose better trial type lowers R2, with that type, the change and its B.
void list_types_lowering_r2(FSpan2<const float> BNEWZ, int32_t NAT) {
    aux("");
    aux(" Iat, II, R2-del, new-B  ");
    for (int32_t I = 1; I <= NAT; ++I) {
        const int32_t II = NINT(BNEWZ(1, I));
        if (II > 0) aux(edit_I(I, 4) + edit_I(II, 4) + edit_F(BNEWZ(2, I), 9, 5) + edit_F(BNEWZ(3, I), 6, 3));
    }
}

// The candidate lists, then the accepted switching pairs; gives the number of atoms to re-type.
int32_t accept_and_list_switching_pairs(TypeCandidates& t) {
    aux("");
    aux(" Z refine:");
    aux(" Nat  IZ  IZ-       R2      B" + edit_X(5) + " Nat  IZ  IZ+       R2      B");
    aux("");
    for (int32_t n = 1; n <= 15; ++n) aux(candidate_row(t, n));

    aux("");
    aux(" Atom pairs suitable for switching ");
    aux("");
    const std::vector<std::pair<int32_t, int32_t>> pairs = accept_switching_pairs(t, ATOMX.IZAT, CRYSA.IZTYPE);
    for (const auto& [K1, K3] : pairs) {
        std::string row;
        for (const auto& [M, K] : {std::pair{1, K1}, std::pair{3, K3}}) {
            const int32_t I = -t.IZZM(1, M, K);
            row += edit_I(I, 4) + edit_I(ATOMX.IZAT(I), 4) + edit_I(CRYSA.IZTYPE(t.IZZM(2, M, K)), 4) +
                   edit_F(t.FZZM(1, M, K), 10, 5) + edit_F(t.FZZM(2, M, K), 8, 4) + edit_X(4);
        }
        aux(row);
    }
    const int32_t IZZTOT = 2 * static_cast<int32_t>(pairs.size());
    if (IZZTOT > 0) {
        aux("");
        aux(edit_I(IZZTOT, 3) + " renames accepted");
    } else {
        aux(" -------------> none");
        aux("");
    }
    return IZZTOT;
}

// The atoms of the accepted pairs take their new type, name and B: the B they had before the final
// temperature factors (BNEWZ(3, I)), moved by part of the overall change and a step against the
// change of Z.
void retype_accepted_atoms(Fcalr2Call& c, const Fcalr2State& st, const TypeCandidates& t, FSpan2<const float> BNEWZ,
                           AtomNamer namer) {
    const int32_t NAT = XDATX.NAT;
    const AtomSites sites = ATOMX.ATXYZ;
    WR24();
    const int32_t NRECYS = RECYXX.NRECYS;
    if (NRECYS > 5) {
        if (st.LSMINB > 1) c.B9K /= static_cast<float>(st.LSMINB);
        aux(" $TE LS+B, B9K =" + edit_F(XDATX.SCALE, 9, 4) + edit_F(c.B9K, 6, 3) + "   Ncy, NcyS=" +
            edit_I(RECYXX.NRECYR, 3) + edit_I(NRECYS, 3));
    }
    listing(" ");
    aux("");
    aux(" test Z refine ");
    aux("");
    aux(" Atnr Z --> Z-new  R-del B-new    name ---> new name");
    aux("");
    listing("");
    listing(" Z refinement ");
    listing(" Atnr  name   renamed" + edit_X(3) + "R2-del     B-old  B-new ");
    listing("");
    for (int32_t M : {1, 3}) {
        for (int32_t K = 1; K <= 15; ++K) {
            if (t.IZZM(1, M, K) >= 0) continue;
            const int32_t I = -t.IZZM(1, M, K);
            const int32_t IZ1 = ATOMX.IZAT(I);
            const int32_t II = t.IZZM(2, M, K);
            const int32_t IZM1 = CRYSA.IZTYPE(II);
            aux(edit_I(I, 4) + edit_I(IZ1, 4) + edit_I(IZM1, 4) + edit_F(t.FZZM(1, M, K), 10, 5) +
                edit_F(t.FZZM(2, M, K), 8, 4) + edit_X(4) + edit_A(ATNAMA.ATNAME(I).view(), 6) + " " +
                edit_A(CRYSB.CELATY(II).view(), 2));
            ATOMX.IZAT(I) = IZM1;
            const float BOLD9 = BNEWZ(3, I);
            float BDIF9 = 0.3f;
            if (NRECYS >= 5) BDIF9 = 0.2f;
            if (NRECYS >= 8) BDIF9 = 0.1f;
            if (IZM1 > IZ1) BDIF9 = -BDIF9;
            float ADD9 = c.B9K;
            if (NRECYS >= 5) ADD9 = 0.5f * c.B9K;
            if (NRECYS >= 8) ADD9 = 0.1f * c.B9K;
            sites.b(I) = BOLD9 + ADD9 + BDIF9;
            const FStr<6> ATTEMP = ATNAMA.ATNAME(I);
            FStr<6> ATNEW;
            namer(CRYSB.CELATY(II), I, NAT, ATNAMA.ATNAME, NAT, ATNEW);
            ATNAMA.ATNAME(I) = ATNEW;
            listing(edit_I(I, 4) + edit_X(3) + edit_A(ATTEMP.view(), 6) + " " + edit_A(ATNAMA.ATNAME(I).view(), 6) +
                    edit_F(t.FZZM(1, M, K), 10, 5) + edit_X(3) + edit_F(BOLD9, 7, 3) + edit_F(sites.b(I), 7, 3));
        }
    }
}

// Atom types: Tab 317-2, the candidate lists, the pairs; then the final B values; then the
// re-typing of the accepted atoms.
void atom_types(Fcalr2Call& c, Fcalr2State& st, AtomNamer namer) {
    const int32_t NAT = XDATX.NAT;
    const ConstAtomSites sites = ATOMX.ATXYZ;
    type_table_heading(c.DELB);
    TypeCandidates t;
    HArray<float, 2> BNEWZ(3, NAT > 0 ? NAT : 1);
    trial_type_fits(c, t, BNEWZ);
    average_change_at_trial_types(c.sums, NAT);
    list_types_lowering_r2(BNEWZ, NAT);
    // From here on row 3 holds each atom's B before the final temperature factors.
    for (int32_t I = 1; I <= NAT; ++I) BNEWZ(3, I) = sites.b(I);
    const int32_t IZZTOT = accept_and_list_switching_pairs(t);
    final_temperature_factors(c, st);
    if (IZZTOT <= 0) return;
    retype_accepted_atoms(c, st, t, BNEWZ, namer);
}

// The end of every call past the gate: occupancies back to the site form.
void close_refinement() {
    WR24();
    HArray<int32_t, 1> mself(kMaxAtoms);
    ATOMOC(2, ATOMX.ATXYZ, mself, XDATX.NAT);
    aux("");
    aux("");
    aux(" FCALR2 finished ");
    aux("");
    aux("");
}

}  // namespace

void run_r2_refinement(const InterpretationServices& services) {
    Fcalr2State& st = fcalr2_state;
    const int32_t NRECYS = RECYXX.NRECYS;
    if (NRECYS < 4) st.LSMINB = 0;
    if (NRECYS <= 3 || (NRECYS == 4 && XDATX.PSQ < 0.9f)) return;

    const int32_t NAT = XDATX.NAT;
    Fcalr2Call c(NAT);
    ++st.NCALL;
    if (st.NCYOLD > RECYXX.NRECYR) st.NCALL = 1;
    st.NCYOLD = RECYXX.NRECYR;

    WR24();
    listing("");
    listing(" ***** FCALR2 *****  subr 317 call" + edit_I(st.NCALL, 2) + edit_X(12) + "[cycle" +
            edit_I(RECYXX.NRECYR, 3) + " /" + edit_I(RECYXX.NRECYS, 3) + edit_I(RECYXX.NRECYT, 2) + "]");
    listing("");
    WR24();
    float DELB = 0.25f * XDATX.BP;
    if (DELB > 2.0f) DELB = 2.0f;
    aux("");
    aux(" Structure factor calculation for FCALR2 refinement");
    aux(" FCALR2 input data : Scale =" + edit_F(XDATX.SCALE, 9, 5) + " Bov:" + edit_F(XDATX.BOV, 6, 3) +
        " delta-B:" + edit_F(DELB, 6, 3));
    aux("");

    // An empty list, or data that give no calculated or no observed intensity, leave nothing to
    // refine: the atoms go on unchanged rather than with values made of divisions by zero (an
    // empty list does not even reach the structure-factor set-up, which refuses it).
    if (NAT < 1 || !set_up_and_pass(c, st.NCALL) || !scale_and_overall_b(c)) {
        aux(" FCALR2: no usable structure-factor sums (" + edit_I(XDATX.NREFL, 6) +
            " reflections); scale, temperature factors and atom types are left unchanged");
        close_refinement();
        return;
    }
    booth_temperature_factors(c);
    atom_types(c, st, services.ATN4CN);
    close_refinement();
}

void FCALR2() { run_r2_refinement(program_services()); }

}  // namespace tormex
