// The grid of a density in the whole cell and its two transforms, from structure factors to the
// density and back, in place on one array.
//
// Layout: the density value at grid point (x, y, z) (counted from 0) is word
// 1 + z + NZ (x + NX y) of the array, z fastest, as the map in memory holds it (RHO(z, x, y)).
// The structure factors take the same words as lines along z: the complex value of index
// (h, k, l), 0 <= l < NZ/2, stands at the words 1 + 2 l + NZ (h' + NX k') (real part) and the one
// after (imaginary part), h' = h mod NX, k' = k mod NY. Only the half l >= 0 is held; a real
// density's factors of -h are the conjugates of those of h. The plane l = NZ/2 is not held, so
// a set of factors must keep its l below NZ/2 (the grid is chosen so).
//
// Signs: the analysis gives F(h) = sum over x of rho(x) exp(+2 pi i h.x), the synthesis gives
// rho(x) = sum over h of F(h) exp(-2 pi i h.x); neither scales, so analysis after synthesis
// multiplies by the points of the grid.
//
//     DensityGrid g = density_grid({10, 11, 15});  // the largest |h|, |k|, |l|
//     HArray<float, 1> a(g.points());
//     ... put factors ...; synthesise(g, a.flat()); ... change the density ...; analyse(g, a.flat());
#pragma once

#include <complex>
#include <cstdint>

#include "runtime/farray.hpp"

namespace tormex {

struct DensityGrid {
    int32_t NX = 0, NY = 0, NZ = 0;
    int32_t LMAX = 0;  // the largest l of the factors, below NZ/2: the x lines beyond are not transformed

    int32_t points() const { return NX * NY * NZ; }
    // The word of the real part of factor (h, k, l), l in 0 .. NZ/2 - 1.
    int32_t factor_word(int32_t h, int32_t k, int32_t l) const {
        const int32_t hh = h >= 0 ? h : h + NX, kk = k >= 0 ? k : k + NY;
        return 1 + 2 * l + NZ * (hh + NX * kk);
    }
    // The word of density point (x, y, z).
    int32_t point_word(int32_t x, int32_t y, int32_t z) const { return 1 + z + NZ * (x + NX * y); }
};

// A factor of a real density put into the words of the grid: F(h) = v and F(-h) = conj v, in the
// half that the grid holds (on the plane l = 0 both). `Placing::add` adds the values to what the
// words hold, `Placing::set` replaces it.
enum class Placing { set, add };
void put_factor(const DensityGrid& g, FSpan<float> a, const Vec3i& h, std::complex<double> v, Placing how);

// The smallest even number of points at least n whose prime factors are 2, 3 and 5.
int32_t transform_length(int32_t n);

// The grid that holds the factors of indices up to HMAX (the largest |h|, |k|, |l|) without
// folding: NX >= 2 HMAX(1) + 1, NY >= 2 HMAX(2) + 1, NZ >= 2 HMAX(3) + 2, each a transform length.
DensityGrid density_grid(const Vec3i& HMAX);

// Factors into the density, in place: the lines along y, then along x (l up to LMAX), then the
// Hermitian lines along z. Every factor of l up to LMAX must stand with its l = 0 plane complete
// (both of h, k and -h, -k); the words of the factors beyond are taken as zero.
void synthesise(const DensityGrid& g, FSpan<float> a);

// The density into factors, in place: the real lines along z into their halves (the plane
// l = NZ/2 is dropped), then the lines along x (l up to LMAX) and along y. Factors of l above
// LMAX are left as the z lines gave them.
void analyse(const DensityGrid& g, FSpan<float> a);

}  // namespace tormex
