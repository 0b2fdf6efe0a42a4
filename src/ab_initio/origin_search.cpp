#include "ab_initio/origin_search.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>

namespace tormex {

namespace {

// The products and their sums in double precision: a sum runs over up to a hundred thousand
// products of factors whose phases turn many times over the cell.
using Complex = std::complex<double>;

constexpr double kOriginTwoPi = 6.28318530717958647692;

// The factor of any index of the factors' grid: the term that holds it (or its Friedel mate, then
// conjugated), zero where the data hold none.
class FactorLookup {
public:
    FactorLookup(const P1Factors& f, bool conjugate) : f_(f), conjugate_(conjugate) {
        const DensityGrid& g = f.terms.grid;
        at_.assign(static_cast<std::size_t>(g.points() / 2 + 1), 0);
        for (std::size_t i = 0; i < f.terms.terms.size(); ++i) {
            const FlipTerm& t = f.terms.terms[i];
            at_[static_cast<std::size_t>((t.word - 1) / 2)] = static_cast<int32_t>(i) + 1;
            if (t.mate_word > 0) at_[static_cast<std::size_t>((t.mate_word - 1) / 2)] = -(static_cast<int32_t>(i) + 1);
        }
    }

    // F(h), or 0 with `found` false outside the grid or the data.
    Complex operator()(const Vec3i& h, bool& found) const {
        const DensityGrid& g = f_.terms.grid;
        Vec3i k = h;
        bool mate = false;
        if (k(3) < 0) {
            k = Vec3i{-h(1), -h(2), -h(3)};
            mate = true;
        }
        found = false;
        if (2 * std::abs(k(1)) >= g.NX || 2 * std::abs(k(2)) >= g.NY || k(3) > g.LMAX) return 0.0;
        const int32_t n = at_[static_cast<std::size_t>((g.factor_word(k(1), k(2), k(3)) - 1) / 2)];
        if (n == 0) return 0.0;
        const std::size_t i = static_cast<std::size_t>(std::abs(n) - 1);
        if (n < 0) mate = !mate;
        found = true;
        double im = f_.im[i];
        if (mate) im = -im;
        if (conjugate_) im = -im;
        return Complex(f_.re[i], im);
    }

private:
    const P1Factors& f_;
    bool conjugate_;
    std::vector<int32_t> at_;
};

bool is_identity(const SymmetryOperation& op) {
    for (int32_t i = 1; i <= 3; ++i) {
        for (int32_t j = 1; j <= 3; ++j) {
            if (op.R(i, j) != (i == j ? 1 : 0)) return false;
        }
        if (std::fabs(op.t(i) - std::round(op.t(i))) > 1e-6f) return false;
    }
    return true;
}

double phase_turns(const Vec3i& h, const Vec3f& x) {
    return static_cast<double>(h(1)) * x(1) + static_cast<double>(h(2)) * x(2) + static_cast<double>(h(3)) * x(3);
}

Complex turn(double turns) { return std::polar(1.0, kOriginTwoPi * turns); }

// The parabola's offset of its top from the middle of three values (within half a step).
double top_offset(double below, double at, double above) {
    const double curvature = below - 2.0 * at + above;
    if (curvature >= 0.0) return 0.0;
    return std::clamp(0.5 * (below - above) / curvature, -0.5, 0.5);
}

struct Trial {
    Vec3f s;
    float agreement = -2.0f;
    float weakest = -2.0f;
};

// The products of one operation: for every term h of the half sphere (the weak ones left out)
// whose equivalent h R the factors hold, take(d, c) with d = h - h R and
// c = F'(h R) conj F'(h) exp(2 pi i h.t).
template <class Take>
void operation_products(const FactorLookup& F, const FlipTerms& terms, const SymmetryOperation& op, Take take) {
    for (const FlipTerm& t : terms.terms) {
        if (t.weak) continue;
        bool found_h = false, found_k = false;
        const Complex fh = F(t.h, found_h);
        const Vec3i k = equivalent_index(t.h, op.R);
        const Complex fk = F(k, found_k);
        if (!found_h || !found_k) continue;
        take(Vec3i{t.h(1) - k(1), t.h(2) - k(2), t.h(3) - k(3)}, fk * std::conj(fh) * turn(phase_turns(t.h, op.t)));
    }
}

// The agreement of one operation at origin s: Re sum c exp(-2 pi i (h - h R).s) over sum |c|.
float operation_agreement(const FactorLookup& F, const FlipTerms& terms, const SymmetryOperation& op, const Vec3f& s) {
    double sum = 0.0, most = 0.0;
    operation_products(F, terms, op, [&](const Vec3i& d, const Complex& c) {
        sum += (c * turn(-phase_turns(d, s))).real();
        most += std::abs(c);
    });
    return most > 0.0 ? static_cast<float>(sum / most) : 1.0f;
}

Trial best_origin(const P1Factors& factors, const SymmetryOperators& ops, bool conjugate) {
    const FactorLookup F(factors, conjugate);
    const DensityGrid& fg = factors.terms.grid;
    // the products stand at h - h R, at most twice the indices of the factors
    const DensityGrid grid = density_grid(Vec3i{2 * ((fg.NX - 1) / 2), 2 * ((fg.NY - 1) / 2), 2 * fg.LMAX});
    HArray<float, 1> q(grid.points());
    float* const a = q.data();
    double most = 0.0;
    // Q(s) = Re sum c exp(-2 pi i d.s) is the synthesis of the factors B(d) = c / 2, B(-d) = conj c / 2
    for (const SymmetryOperation& op : ops.ops) {
        if (is_identity(op)) continue;
        operation_products(F, factors.terms, op, [&](const Vec3i& d, const Complex& c) {
            put_factor(grid, q.flat(), d, 0.5 * c, Placing::add);
            most += std::abs(c);
        });
    }
    Trial best;
    if (most <= 0.0) {
        // no operation but the identity: every origin is as good
        best.s = Vec3f{0.0f, 0.0f, 0.0f};
        best.agreement = 1.0f;
        best.weakest = 1.0f;
        return best;
    }
    synthesise(grid, q.flat());
    int32_t top = 0;
    for (int32_t p = 1; p < grid.points(); ++p) {
        if (a[p] > a[top]) top = p;
    }
    const int32_t z = top % grid.NZ, x = (top / grid.NZ) % grid.NX, y = top / (grid.NZ * grid.NX);
    auto value = [&](int32_t xx, int32_t yy, int32_t zz) {
        xx = (xx + grid.NX) % grid.NX;
        yy = (yy + grid.NY) % grid.NY;
        zz = (zz + grid.NZ) % grid.NZ;
        return static_cast<double>(a[grid.point_word(xx, yy, zz) - 1]);
    };
    const double v = a[top];
    const double ox = top_offset(value(x - 1, y, z), v, value(x + 1, y, z));
    const double oy = top_offset(value(x, y - 1, z), v, value(x, y + 1, z));
    const double oz = top_offset(value(x, y, z - 1), v, value(x, y, z + 1));
    best.s = Vec3f{static_cast<float>((x + ox) / grid.NX), static_cast<float>((y + oy) / grid.NY),
                   static_cast<float>((z + oz) / grid.NZ)};
    // the synthesis sums Re(c) over the half sphere of the factors: the pairs h, -h are both in it
    best.agreement = static_cast<float>(v / most);
    best.weakest = 1.0f;
    for (const SymmetryOperation& op : ops.ops) {
        if (!is_identity(op)) best.weakest = std::min(best.weakest, operation_agreement(F, factors.terms, op, best.s));
    }
    return best;
}

}  // namespace

OriginFound find_origin(const P1Factors& factors, const SymmetryOperators& ops) {
    OriginFound found;
    const Trial as_is = best_origin(factors, ops, false);
    found.s = as_is.s;
    found.agreement = as_is.agreement;
    found.weakest = as_is.weakest;
    if (!ops.centrosymmetric) {
        const Trial inverted = best_origin(factors, ops, true);
        if (inverted.agreement > as_is.agreement) {
            found.s = inverted.s;
            found.agreement = inverted.agreement;
            found.weakest = inverted.weakest;
            found.inverted = true;
        }
    }
    return found;
}

std::vector<PhasedReflection> averaged_phases(const P1Factors& factors, const SymmetryOperators& ops,
                                              const std::vector<UniqueReflection>& reflections, const OriginFound& origin) {
    const FactorLookup F(factors, origin.inverted);
    std::vector<PhasedReflection> out(reflections.size());
    for (std::size_t u = 0; u < reflections.size(); ++u) {
        const Vec3i& h = reflections[u].h;
        Complex sum = 0.0;
        double lengths = 0.0;
        for (const SymmetryOperation& op : ops.ops) {
            const Vec3i k = equivalent_index(h, op.R);
            bool found = false;
            const Complex fk = F(k, found);
            if (!found) continue;
            // F(h) = F'(k) exp(2 pi i k.s) exp(2 pi i h.t)
            sum += fk * turn(phase_turns(k, origin.s) + phase_turns(h, op.t));
            lengths += std::abs(fk);
        }
        out[u].phase = static_cast<float>(std::arg(sum));
        out[u].fom = lengths > 0.0 ? static_cast<float>(std::abs(sum) / lengths) : 0.0f;
    }
    return out;
}

}  // namespace tormex
