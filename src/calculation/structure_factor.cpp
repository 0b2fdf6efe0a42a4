#include "calculation/structure_factor.hpp"

#include <cmath>
#include <type_traits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "calculation/atom_phase_sums.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/reflection_symmetry.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"

namespace tormex {

GridPosition grid_position(float STL) {
    GridPosition g;
    const float s = 400.0f * STL + 1.0f;
    g.IS = INT(s);
    g.STLDEL = s - static_cast<float>(g.IS);
    g.ISS = NINT(s);
    return g;
}

void interpolate_form_factors(const GridPosition& g, FSpan2<const float> FF, FSpan<const float> CELPAR,
                              int32_t NTYPE, FSpan<float> FFF) {
    for (int32_t j = 1; j <= NTYPE; ++j) {
        if (CELPAR(j) > 0.0f) FFF(j) = FF(g.IS, j) + g.STLDEL * (FF(g.IS + 1, j) - FF(g.IS, j));
    }
}

void translation_phases(FSpan<const float> HKL, FSpan2<const float> TSYMM, FSpan<const int32_t> ITRS,
                        int32_t NSYMM, FSpan<float> ADTRIG) {
    for (int32_t j = 2; j <= NSYMM; ++j) {
        if (ITRS(j) != 0) ADTRIG(j) = HKL(1) * TSYMM(1, j) + HKL(2) * TSYMM(2, j) + HKL(3) * TSYMM(3, j);
    }
}

// ---- The engine ------------------------------------------------------------------------------

PreparedReflection prepare_reflection(const ReflectionTerms& r) {
    PreparedReflection p(r.SICO);
    p.NSYMM = r.NSYMM;
    p.centric = r.centric;
    for (int32_t j = 1; j <= r.NSYMM; ++j) p.op(j) = {r.HKLX(1, j), r.HKLX(2, j), r.HKLX(3, j), r.ADTRIG(j)};
    for (int32_t t = 1; t <= r.FFF.size() && t <= 10; ++t) p.f(t) = r.FFF(t);
    for (int32_t t = 1; t <= r.SFAC.cols() && t <= 10; ++t) p.fpp(t) = r.SFAC(11, t);
    p.STL2 = r.STL2;
    return p;
}

Vec3i rotated_indices(const Vec3i& h, int32_t J) {
    Vec3i v;
    for (int32_t k = 1; k <= 3; ++k) {
        v(k) = h(1) * CRYSA.IRSYMM(1, k, J) + h(2) * CRYSA.IRSYMM(2, k, J) + h(3) * CRYSA.IRSYMM(3, k, J);
    }
    return v;
}

PreparedReflection reflection_terms(FSpan<const float> HKL, float STL, float STL2, bool centric, GridPosition& g,
                                    FSpan2<float> HKLX) {
    StructureFactorState& st = structure_factor_state;
    g = grid_position(STL);
    interpolate_form_factors(g, FCALX.FF, FCALCA.CELPAR, CRYSA.NTYPE, st.FFF);
    PreparedReflection p(FCALX.SICO);
    p.centric = centric;
    p.STL2 = STL2;
    for (int32_t t = 1; t <= 10; ++t) {
        p.f(t) = st.FFF(t);
        p.fpp(t) = FCALX.SFAC(11, t);
    }
    operator_terms(HKL, HKLX, p);
    return p;
}

void operator_terms(FSpan<const float> HKL, FSpan2<float> HKLX, PreparedReflection& p) {
    p.NSYMM = CRYSA.NSYMM;
    // Only the operators ITRS marks carry a phase; the identity and the others have none.
    FArray<float, 24> ADTRIG;
    if (p.NSYMM > 1) translation_phases(HKL, CRYSA.TSYMM, FCALCA.ITRS, p.NSYMM, ADTRIG);
    p.op(1) = {HKL(1), HKL(2), HKL(3), ADTRIG(1)};
    const Vec3i h = {NINT(HKL(1)), NINT(HKL(2)), NINT(HKL(3))};
    for (int32_t j = 2; j <= p.NSYMM; ++j) {
        const Vec3i v = rotated_indices(h, j);
        OperatorTerms& o = p.op(j);
        o = {static_cast<float>(v(1)), static_cast<float>(v(2)), static_cast<float>(v(3)), ADTRIG(j)};
        HKLX(1, j) = o.h1;
        HKLX(2, j) = o.h2;
        HKLX(3, j) = o.h3;
    }
}

namespace {

// The phase of atom (x, y, z) under one operator, in turns.
inline float phase_turns(const OperatorTerms& o, float x, float y, float z) {
    return o.t + o.h1 * x + o.h2 * y + o.h3 * z;
}

// The anisotropic temperature factor of atom i under one operator. By index, not by slot:
// B11 h1 + B12 h2 + B13 h3, B22 h2 + B23 h3, B33 h3.
inline float anisotropic_factor(ConstAtomSites sites, int32_t i, const OperatorTerms& o) {
    const float h1 = o.h1, h2 = o.h2, h3 = o.h3;
    const float x1 = sites.bij(Bij::b11, i) * h1 + sites.bij(Bij::b12, i) * h2 + sites.bij(Bij::b13, i) * h3;
    const float x2 = sites.bij(Bij::b22, i) * h2 + sites.bij(Bij::b23, i) * h3;
    const float x3 = sites.bij(Bij::b33, i) * h3;
    return std::exp(-0.25f * (h1 * x1 + h2 * x2 + h3 * x3));
}

// The operators of one reflection, copied where no store of a sum can reach them, so that the
// loops over atoms keep them in registers.
struct LocalOperators {
    int32_t n = 0;
    OperatorTerms op[24];
    explicit LocalOperators(const PreparedReflection& r) : n(r.NSYMM) {
        for (int32_t j = 1; j <= n; ++j) op[j - 1] = r.op(j);
    }
};

#ifdef __SSE2__
// The steps of four atoms at once under every operator: the phases as phase_turns takes them,
// lane by lane, and their steps from the sine table.
struct FourAtomSteps {
    __m128 t[24], h1[24], h2[24], h3[24];
    int32_t n = 0;
    explicit FourAtomSteps(const LocalOperators& ops) : n(ops.n) {
        for (int32_t j = 0; j < n; ++j) {
            t[j] = _mm_set1_ps(ops.op[j].t);
            h1[j] = _mm_set1_ps(ops.op[j].h1);
            h2[j] = _mm_set1_ps(ops.op[j].h2);
            h3[j] = _mm_set1_ps(ops.op[j].h3);
        }
    }
    // steps[j][k]: the step of atom i + k under operator j + 1.
    void operator()(ConstAtomSites sites, int32_t i, int32_t (&steps)[24][4]) const {
        const __m128 x = _mm_setr_ps(sites.x(i), sites.x(i + 1), sites.x(i + 2), sites.x(i + 3));
        const __m128 y = _mm_setr_ps(sites.y(i), sites.y(i + 1), sites.y(i + 2), sites.y(i + 3));
        const __m128 z = _mm_setr_ps(sites.z(i), sites.z(i + 1), sites.z(i + 2), sites.z(i + 3));
        for (int32_t j = 0; j < n; ++j) {
            const __m128 tx = _mm_add_ps(t[j], _mm_mul_ps(h1[j], x));
            const __m128 ph = _mm_add_ps(_mm_add_ps(tx, _mm_mul_ps(h2[j], y)), _mm_mul_ps(h3[j], z));
            SineTable::steps_of_four(ph, steps[j]);
        }
    }
};
#endif

// Calls atom(i, steps, stride) for the atoms i = 1..NAT in the order of the list, where
// steps[j * stride] is the step of atom i under operator j + 1. The steps are taken four atoms at
// a time, the rest one by one.
template <class Atom>
inline void atoms_with_steps(ConstAtomSites sites, int32_t NAT, const LocalOperators& ops, Atom&& atom) {
    int32_t i = 1;
#ifdef __SSE2__
    const FourAtomSteps four(ops);
    int32_t steps[24][4];
    for (; i + 3 <= NAT; i += 4) {
        four(sites, i, steps);
        for (int32_t k = 0; k < 4; ++k) atom(i + k, &steps[0][k], 4);
    }
#endif
    for (; i <= NAT; ++i) {
        int32_t steps1[24];
        const float x = sites.x(i), y = sites.y(i), z = sites.z(i);
        for (int32_t j = 0; j < ops.n; ++j) steps1[j] = SineTable::step(phase_turns(ops.op[j], x, y, z));
        atom(i, steps1, 1);
    }
}

// The loop of the sums with individual temperature factors: per atom of a type, the sums over
// the operators a1 (cosines), a2 (minus sines) and b2 (sines), each term times the anisotropic
// factor of an anisotropic atom, and the atom's weight w (occupancy, times exp(-B s^2) for an
// isotropic atom); `add(w, f, fpp, a1, a2, b2)` takes them atom after atom. A centric sum leaves
// a2 and b2 at 0.
template <bool Centric, class Add>
inline void individual_atoms(ConstAtomSites sites, FSpan<const int32_t> ITAT, int32_t NAT,
                             const PreparedReflection& r, Add&& add) {
    const LocalOperators ops(r);
    const SineTable sine = r.sine;
    atoms_with_steps(sites, NAT, ops, [&](int32_t i, const int32_t* steps, int32_t stride) {
        const int32_t ij = ITAT(i);
        if (ij < 1) return;  // an element outside the cell contents scatters nothing here
        // B22 zero or negative is an isotropic atom, so that no atom is left without a
        // temperature factor.
        const bool aniso = sites.anisotropic(i);
        float a1 = 0.0f, a2 = 0.0f, b2 = 0.0f;
        for (int32_t j = 0; j < ops.n; ++j) {
            const int32_t it = steps[j * stride];
            const float tf = aniso ? anisotropic_factor(sites, i, ops.op[j]) : 1.0f;
            a1 += tf * sine.cos(it);
            if constexpr (!Centric) {
                const float s = sine.sin(it);
                a2 -= tf * s;
                b2 += tf * s;
            }
        }
        const float w = aniso ? sites.occupancy(i) : sites.occupancy(i) * std::exp(-sites.b(i) * r.STL2);
        add(w, r.f(ij), r.fpp(ij), a1, a2, b2);
    });
}

// The loop of the sums without temperature factor inside: per atom the sums over the operators
// a1 (cosines) and, for a noncentric sum, b2 (sines); `add(i, f, a1, b2)` takes them atom after
// atom, `untyped(i)` is told of an atom of type 0.
template <bool Centric, class Add, class Untyped>
inline void plain_atoms(ConstAtomSites sites, FSpan<const int32_t> ITAT, int32_t NAT, const PreparedReflection& r,
                        Add&& add, Untyped&& untyped) {
    const LocalOperators ops(r);
    const SineTable sine = r.sine;
    atoms_with_steps(sites, NAT, ops, [&](int32_t i, const int32_t* steps, int32_t stride) {
        const int32_t ij = ITAT(i);
        if (ij < 1) {
            untyped(i);
            return;
        }
        float a1 = 0.0f, b2 = 0.0f;
        for (int32_t j = 0; j < ops.n; ++j) {
            const int32_t it = steps[j * stride];
            a1 += sine.cos(it);
            if constexpr (!Centric) b2 += sine.sin(it);
        }
        add(i, r.f(ij), a1, b2);
    });
}

template <bool Centric>
void individual_sum(ConstAtomSites sites, FSpan<const int32_t> ITAT, int32_t NAT, const PreparedReflection& r,
                    float& FAP, float& FBP) {
    float fap = 0.0f, fbp = 0.0f;
    individual_atoms<Centric>(sites, ITAT, NAT, r, [&](float w, float f, float fpp, float a1, float a2, float b2) {
        const float b1 = a1;
        fap += w * f * a1;
        fbp += w * fpp * b1;
        if constexpr (!Centric) {
            fap += w * fpp * a2;
            fbp += w * f * b2;
        }
    });
    FAP = fap;
    FBP = fbp;
}

template <bool Centric>
void overall_sum(ConstAtomSites sites, FSpan<const int32_t> ITAT, int32_t NAT, const PreparedReflection& r,
                 float& FAP, float& FBP) {
    float fap = 0.0f, fbp = 0.0f;
    plain_atoms<Centric>(
        sites, ITAT, NAT, r,
        [&](int32_t i, float f, float a1, float b2) {
            fap += sites.occupancy(i) * f * a1;
            if constexpr (!Centric) fbp += sites.occupancy(i) * f * b2;
        },
        [](int32_t) {});
    FAP = fap;
    FBP = fbp;
}

template <bool Centric>
void atom_parts_sum(ConstAtomSites sites, FSpan<const int32_t> ITAT, int32_t NAT, const PreparedReflection& r,
                    int32_t KEYT, float TBPOV, AtomContributions& parts, float& FAP, float& FBP) {
    float fap = 0.0f, fbp = 0.0f;
    const float stl2 = r.STL2;
    plain_atoms<Centric>(
        sites, ITAT, NAT, r,
        [&](int32_t i, float f, float a1, float b2) {
            // b() is B11 for an anisotropic atom, read as B; the mode never runs on such a model.
            const float tf =
                KEYT == 1 ? TBPOV * sites.occupancy(i) : sites.occupancy(i) * std::exp(-sites.b(i) * stl2);
            const float re = tf * (f * a1);
            parts.share_re(i) = re;
            fap += re;
            if constexpr (!Centric) {
                const float im = tf * (f * b2);
                parts.share_im(i) = im;
                fbp += im;
            }
        },
        [&](int32_t i) {
            parts.share_re(i) = 0.0f;
            if constexpr (!Centric) parts.share_im(i) = 0.0f;
        });
    FAP = fap;
    FBP = fbp;
}

// Calls f with the reflection's centric flag as a compile-time constant: each sum is compiled
// once for either kind of group, with no test of the flag inside its loops.
template <class F>
void with_centric(const PreparedReflection& r, F&& f) {
    if (r.centric) {
        f(std::true_type{});
    } else {
        f(std::false_type{});
    }
}

}  // namespace

FriedelPairSums sum_friedel_pair(ConstAtomSites sites, FSpan<const int32_t> ITAT, int32_t NAT,
                                 const PreparedReflection& r) {
    FriedelPairSums s;
    individual_atoms<false>(sites, ITAT, NAT, r, [&](float w, float f, float fpp, float a1, float a2, float b2) {
        const float b1 = a1;
        s.A += w * f * a1;
        s.B += w * fpp * b1;
        s.AF += w * fpp * a2;
        s.BF += w * f * b2;
    });
    return s;
}

void sum_individual(ConstAtomSites sites, FSpan<const int32_t> ITAT, int32_t NAT, const PreparedReflection& r,
                    float& FAP, float& FBP) {
    with_centric(r, [&](auto centric) { individual_sum<centric()>(sites, ITAT, NAT, r, FAP, FBP); });
}

void sum_individual(ConstAtomSites sites, FSpan<const int32_t> ITAT, int32_t NAT, const ReflectionTerms& r,
                    float& FAP, float& FBP) {
    sum_individual(sites, ITAT, NAT, prepare_reflection(r), FAP, FBP);
}

void sum_overall(ConstAtomSites sites, FSpan<const int32_t> ITAT, int32_t NAT, const PreparedReflection& r,
                 float& FAP, float& FBP) {
    with_centric(r, [&](auto centric) { overall_sum<centric()>(sites, ITAT, NAT, r, FAP, FBP); });
}

void sum_with_atom_parts(ConstAtomSites sites, FSpan<const int32_t> ITAT, int32_t NAT, const PreparedReflection& r,
                         int32_t KEYT, float TBPOV, AtomContributions& parts, float& FAP, float& FBP) {
    with_centric(r, [&](auto centric) {
        atom_parts_sum<centric()>(sites, ITAT, NAT, r, KEYT, TBPOV, parts, FAP, FBP);
    });
}

namespace {

template <bool Centric>
void atom_phase_sum(ConstAtomSites sites, FSpan<const int32_t> ITAT, int32_t NAT, const PreparedReflection& r,
                    AtomPhaseSums& phases, float& FAP, float& FBP) {
    float fap = 0.0f, fbp = 0.0f;
    const float stl2 = r.STL2;
    plain_atoms<Centric>(
        sites, ITAT, NAT, r,
        [&](int32_t i, float f, float a1, float b2) {
            const float w = sites.occupancy(i) * std::exp(-sites.b(i) * stl2);
            const float c = a1 * w;
            phases.cos_part(i) = c;
            fap += c * f;
            if constexpr (Centric) {
                phases.sin_part(i) = 0.0f;
            } else {
                const float s = b2 * w;
                phases.sin_part(i) = s;
                fbp += s * f;
            }
        },
        [&](int32_t i) {
            phases.cos_part(i) = 0.0f;
            phases.sin_part(i) = 0.0f;
        });
    FAP = fap;
    FBP = fbp;
}

}  // namespace

void sum_with_atom_phase_sums(ConstAtomSites sites, FSpan<const int32_t> ITAT, int32_t NAT,
                              const PreparedReflection& r, AtomPhaseSums& phases, float& FAP, float& FBP) {
    with_centric(r, [&](auto centric) { atom_phase_sum<centric()>(sites, ITAT, NAT, r, phases, FAP, FBP); });
}

void sum_p1(ConstAtomSites sites, FSpan<const int32_t> ITAT, int32_t NAT, FSpan<const float> HKL,
            FSpan<const float> FFF, FSpan<const float> SICO, float& FAP, float& FBP) {
    // One operator without translation: its phase 0 + h.x is h.x itself.
    PreparedReflection p(SICO);
    p.NSYMM = 1;
    p.op(1) = {HKL(1), HKL(2), HKL(3), 0.0f};
    for (int32_t t = 1; t <= FFF.size() && t <= 10; ++t) p.f(t) = FFF(t);
    float fap = 0.0f, fbp = 0.0f;
    plain_atoms<false>(
        sites, ITAT, NAT, p,
        [&](int32_t, float f, float a1, float b2) {
            fap += f * a1;
            fbp += f * b2;
        },
        [](int32_t) {});
    FAP = fap;
    FBP = fbp;
}

float phase_degrees(float FAP, float FBP, float FP, float degree) {
    if (!(FP > 0.001f)) return 0.0f;
    float phi = std::atan2(FBP, FAP) / degree;
    if (phi < 0.0f) phi = phi + 360.0f;
    // A tiny negative angle plus 360 can round to 360 itself in single precision.
    if (phi >= 360.0f) phi = phi - 360.0f;
    return phi;
}

// ---- FCALII ----------------------------------------------------------------------------------

void FCALII() {
    const int32_t nat = XDATX.NAT;
    const int32_t ntype = CRYSA.NTYPE < 10 ? CRYSA.NTYPE : 10;
    // Each atom counts AMULT x its stored occupancy, the count the first set-up makes for the
    // same list (the occupancy is already per image), so both give one p^2 for one list.
    count_model_types(ATOMX.ATXYZ, ATOMX.IZAT, ATOMX.ITAT, nat, CRYSA.AMULT);
    float sp = 0.0f, sa = 0.0f;
    for (int32_t j = 1; j <= ntype; ++j) {
        const float f = FCALX.FF(2, j);
        sp += FCALCA.CELPAR(j) * f * f;
        sa += CRYSA.CELALL(j) * f * f;
    }
    if (!(sa > 0.0f)) KERROR(" FCALII: cell contents scatter nothing (no types or counts)", 0, "FCALII");
    XDATX.PSQ = sp / sa;
    XDATX.P1SQ = XDATX.PSQ / static_cast<float>(CRYSA.NSYMM * CRYSA.ICENT);
    XDATX.BPAV = 0.0f;
    if (XDATX.KEYT > 1) {
        const ConstAtomSites sites(ATOMX.ATXYZ);
        float sum = 0.0f;
        float weight = 0.0f;
        for (int32_t i = 1; i <= nat; ++i) {
            const int32_t z2 = ATOMX.IZAT(i) * ATOMX.IZAT(i);
            // b() is B11 of an anisotropic atom (after ATBETA its reciprocal form), read as B.
            sum += sites.b(i) * static_cast<float>(z2);
            weight += static_cast<float>(z2);
        }
        // Without a weighted atom there is no mean: Bp keeps its value.
        if (weight > 0.0f) {
            XDATX.BPAV = sum / weight;
            WR24();
            aux(" ");
            aux(" FCALII: Averaged value of Bp for known atoms: Bp = " + edit_F(XDATX.BPAV, 8, 3));
            aux(" ");
            XDATX.BP = XDATX.BPAV;
        }
    }
    if (XDATX.PSQ > 1.1f) listing(" Warning: P**2:" + edit_F(XDATX.PSQ, 7, 3));
    WR24();
    const int32_t ismax = INT(400.0f * XDATX.STLMAX + 0.04f) + 2;
    if (ismax > kTableSteps) KERROR("STLMAX reset?", 270, "FCALII");
    for (int32_t is = 1; is <= ismax; ++is) {
        const float s = static_cast<float>(is - 1) * 0.0025f;
        const float s2 = s * s;
        float sum = 0.0f;
        for (int32_t j = 1; j <= ntype; ++j) sum += FCALCA.CELPAR(j) * FCALX.FF(is, j) * FCALX.FF(is, j);
        FCALX.SUMF2P(is) = sum;
        FCALX.EXPBR(is) = std::exp(-XDATX.BR * s2);
        FCALX.EXPBP(is) = std::exp(-XDATX.BP * s2);
    }
}

// ---- The per-reflection routines -------------------------------------------------------------

namespace {

// The terms of the reflection in FCALCA (HKLX(., 1), STL, STL2): grid point ISS and the
// equivalents HKLX of FCALCA, the form factors in the saved state.
PreparedReflection fcalca_reflection(bool centric) {
    GridPosition g;
    PreparedReflection r = reflection_terms(FCALCA.HKLX.col(1), FCALCA.STL, FCALCA.STL2, centric, g, FCALCA.HKLX);
    FCALCA.ISS = g.ISS;
    return r;
}

}  // namespace

namespace {

// The general sum of one reflection: its terms from the indices HKL (column 1 of HKLX, whose
// further columns take the equivalents), then the sums over the atoms.
CalculatedFactor general_factor(FSpan<const float> HKL, float STL, float STL2, FSpan2<float> HKLX,
                                ConstAtomSites ATXYZ, FSpan<const int32_t> ITAT, int32_t NAT7) {
    GridPosition g;
    const PreparedReflection r = reflection_terms(HKL, STL, STL2, CRYSA.ICENT == 2, g, HKLX);
    CalculatedFactor c;
    c.ISS = g.ISS;
    const int32_t nat = XDATX.NAT < NAT7 ? XDATX.NAT : NAT7;
    if (XDATX.KEYT != 1) {
        sum_individual(ATXYZ, ITAT, nat, r, c.FA, c.FB);
        c.F = CRYSA.ASYMCL * std::sqrt(c.FA * c.FA + c.FB * c.FB);
    } else {
        sum_overall(ATXYZ, ITAT, nat, r, c.FA, c.FB);
        c.F = FCALX.EXPBP(c.ISS) * CRYSA.ASYMCL * std::sqrt(c.FA * c.FA + c.FB * c.FB);
    }
    c.PHI = phase_degrees(c.FA, c.FB, c.F);
    return c;
}

}  // namespace

CalculatedFactor calculated_factor(const StoredReflection& r, ConstAtomSites ATXYZ, FSpan<const int32_t> ITAT,
                                   int32_t NAT7) {
    FArray<float, 3, 24> hklx;
    for (int32_t i = 1; i <= 3; ++i) hklx(i, 1) = r.HKL(i);
    return general_factor(hklx.col(1), r.STL, r.STL2, hklx, ATXYZ, ITAT, NAT7);
}

void FCALC1(ConstAtomSites ATXYZ, FSpan<const int32_t> ITAT, int32_t NAT7) {
    const CalculatedFactor c =
        general_factor(FCALCA.HKLX.col(1), FCALCA.STL, FCALCA.STL2, FCALCA.HKLX, ATXYZ, ITAT, NAT7);
    FCALCA.ISS = c.ISS;
    FCALCA.FAP = c.FA;
    FCALCA.FBP = c.FB;
    FCALCA.FP = c.F;
    FCALCA.PHIP = c.PHI;
}

namespace {

// The copies of a reflection whose equivalents HKLX and repeat marks IDHKL are set: amplitude and
// phase of each new copy into FPEXP with its sums in FAP and FBP, the marks of the repeats.
struct ExpansionSums {
    float FAP = 0.0f, FBP = 0.0f, FP = 0.0f, PHIP = 0.0f;  // of the last copy summed
};
ExpansionSums expand_copies(FSpan2<const float> HKLX, FSpan<const int32_t> IDHKL, int32_t ISS, ConstAtomSites ATXYZ,
                            FSpan<const int32_t> ITAT, int32_t nat, FSpan2<float> FPEXP) {
    ExpansionSums e;
    for (int32_t j = 1; j <= CRYSA.NSYMM; ++j) {
        if (IDHKL(j) != 0) {
            const int32_t k = std::abs(IDHKL(j));
            FPEXP(1, j) = static_cast<float>(-k);
            float phi = FPEXP(2, k);
            if (phi < 0.0001f) phi = 0.0001f;
            FPEXP(2, j) = IDHKL(j) < 0 ? -phi : phi;
            continue;
        }
        sum_p1(ATXYZ, ITAT, nat, HKLX.col(j), structure_factor_state.FFF, FCALX.SICO, e.FAP, e.FBP);
        e.FP = FCALX.EXPBP(ISS) * CRYSA.ALATT * std::sqrt(e.FAP * e.FAP + e.FBP * e.FBP);
        e.PHIP = phase_degrees(e.FAP, e.FBP, e.FP);
        FPEXP(1, j) = e.FP;
        FPEXP(2, j) = e.PHIP;
    }
    return e;
}

}  // namespace

void FCALC2(ConstAtomSites ATXYZ, FSpan<const int32_t> ITAT, int32_t NAT7) {
    fcalca_reflection(false);
    int32_t ieps = 1, ieps2 = 1;
    HKLEX2(FCALCA.HKLX, FCALCA.IDHKL, ieps, ieps2);
    FCALCA.EPSIL = static_cast<float>(ieps);
    FCALCA.EPSIL2 = static_cast<float>(ieps2);
    const int32_t nat = XDATX.NAT < NAT7 ? XDATX.NAT : NAT7;
    const ExpansionSums e = expand_copies(FCALCA.HKLX, FCALCA.IDHKL, FCALCA.ISS, ATXYZ, ITAT, nat, FCALCA.FPEXP);
    // The first copy is never a repeat: the sums of the last copy summed are always there.
    FCALCA.FAP = e.FAP;
    FCALCA.FBP = e.FBP;
    FCALCA.FP = e.FP;
    FCALCA.PHIP = e.PHIP;
}

ExpandedFactor expanded_factor(const StoredReflection& r, ConstAtomSites ATXYZ, FSpan<const int32_t> ITAT,
                               int32_t NAT) {
    FArray<float, 3, 24> hklx;
    for (int32_t i = 1; i <= 3; ++i) hklx(i, 1) = r.HKL(i);
    GridPosition g;
    reflection_terms(hklx.col(1), r.STL, r.STL2, false, g, hklx);
    ExpandedFactor f;
    int32_t ieps = 1, ieps2 = 1;
    HKLEX2(hklx, f.IDHKL, ieps, ieps2);
    f.ISS = g.ISS;
    f.EPSIL = static_cast<float>(ieps);
    f.EPSIL2 = static_cast<float>(ieps2);
    expand_copies(hklx, f.IDHKL, g.ISS, ATXYZ, ITAT, NAT, f.FPEXP);
    return f;
}

void FCALC7(ConstAtomSites ATXYZ, FSpan<const int32_t> ITAT, int32_t NAT7, float& ETAO2, AtomContributions& parts) {
    const PreparedReflection r = fcalca_reflection(CRYSA.ICENT == 2);
    const int32_t iss = FCALCA.ISS;
    const float tbpov = FCALX.EXPBP(iss);
    const int32_t nat = XDATX.NAT < NAT7 ? XDATX.NAT : NAT7;
    sum_with_atom_parts(ATXYZ, ITAT, nat, r, XDATX.KEYT, tbpov, parts, FCALCA.FAP, FCALCA.FBP);
    ETAO2 = (FCALX.SUMF2(iss) - FCALX.SUMF2P(iss)) * FCALX.EXPBR(iss) * FCALX.EXPBR(iss) +
            FCALX.SUMF2P(iss) * FCALX.EXPBP(iss) * FCALX.EXPBP(iss);
    FCALCA.FP = CRYSA.ASYMCL * std::sqrt(FCALCA.FBP * FCALCA.FBP + FCALCA.FAP * FCALCA.FAP);
    FCALCA.PHIP = phase_degrees(FCALCA.FAP, FCALCA.FBP, FCALCA.FP, kRadiansPerDegree);
}

}  // namespace tormex
