// What the peak-search tests share: a map file written through the map writer from a density
// function, and the density of Gaussian peaks in a 10 A cubic cell.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "fourier/fourier_records.hpp"
#include "fourier/map_file.hpp"
#include "kernel/farray.hpp"
#include "kernel/file_layer.hpp"
#include "kernel/registers.hpp"

namespace tormex::test {

// Opens the map file on unit 17 and writes a map of type IMAP with scale 1, whole (not half),
// from rho(x, y, z) at the grid points (x, y, z counted from 0).
inline void write_test_map(int NX, int NY, int NZ, int32_t imap, const std::function<float(int, int, int)>& rho) {
    SYSTA.KSTAT(7) = imap;
    SYSTA.KEYS(28) = 0;
    FFTDA.SCALEW = 1.0f;
    FFTDA.XLMAX = {1.0f, 1.0f, 1.0f};
    int32_t kinq = 0;
    FILINQ(17, "FMAP", "UNFORMATTED", "OUTPUT", kinq);
    write_map_header(17, 1.0f, imap, 0, NX, NZ, NY);
    HArray<float, 1> x(NX * NZ);
    for (int y = 0; y < NY; ++y) {
        for (int xi = 0; xi < NX; ++xi)
            for (int z = 0; z < NZ; ++z) x(z + 1 + NZ * xi) = rho(xi, y, z);
        OUTPUT(x.flat(), NZ, NX, 1, y, NY);
    }
}

struct Gaussian {
    float x, y, z, height;
};

// Gaussian peaks of width sigma (A) at fractional positions of a 10 A cubic cell, at grid point
// (x, y, z) of an NX x NY x NZ grid.
inline float gaussian_density(const std::vector<Gaussian>& peaks, float sigma, int NX, int NY, int NZ, int x, int y,
                              int z) {
    const float f[3] = {static_cast<float>(x) / NX, static_cast<float>(y) / NY, static_cast<float>(z) / NZ};
    float v = 0.0f;
    for (const Gaussian& g : peaks) {
        const float c[3] = {g.x, g.y, g.z};
        float r2 = 0.0f;
        for (int a = 0; a < 3; ++a) {
            float d = f[a] - c[a];
            d -= std::round(d);
            r2 += d * d * 100.0f;
        }
        v += g.height * std::exp(-r2 / (2.0f * sigma * sigma));
    }
    return v;
}

}  // namespace tormex::test
