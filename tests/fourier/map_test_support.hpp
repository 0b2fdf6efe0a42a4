// What the peak-search tests share: a map file written through the map writer from a density
// function, the density of Gaussian peaks in a 10 A cubic cell, and, for the runs on the shared
// structures, the reading of the references' peak tables and the tolerance of a peak position.
#pragma once

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "fourier/fourier_records.hpp"
#include "fourier/map_file.hpp"
#include "runtime/farray.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/registers.hpp"

namespace tormex::test {

// Opens the map file on unit 17 and writes a map of type IMAP with scale 1, whole (not half),
// from rho(x, y, z) at the grid points (x, y, z counted from 0).
inline void write_test_map(int NX, int NY, int NZ, int32_t imap, const std::function<float(int, int, int)>& rho) {
    SYSTA.kstat(StatusWord::IMAP) = imap;
    SYSTA.key(KeyWord::IHALF) = 0;
    FFTDA.SCALEW = 1.0f;
    FFTDA.XLMAX = {1.0f, 1.0f, 1.0f};
    int32_t kinq = 0;
    FILINQ(17, "FMAP", Form::Unformatted, Access::Output, kinq);
    write_map_header(17, 1.0f, imap, 0, NX, NZ, NY);
    HArray<float, 1> x(NX * NZ);
    for (int y = 0; y < NY; ++y) {
        for (int xi = 0; xi < NX; ++xi)
            for (int z = 0; z < NZ; ++z) x(z + 1 + NZ * xi) = rho(xi, y, z);
        OUTPUT(x.flat(), NZ, NX, 1, y, NY, 0);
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

// A peak stands on its site (or on the reference's peak) when it lies within this fraction of the
// smallest grid step of its map. A peak search shifted by one step along any axis moves a peak by
// at least that step, to 0.6 of a step or more from where it stood: such a shift fails.
constexpr double kPeakStepFraction = 0.4;

// The lines of a reference's output that start with the word `tag`, each split into the words
// that follow the tag.
inline std::vector<std::vector<std::string>> tagged_lines(const std::string& text, const std::string& tag) {
    std::vector<std::vector<std::string>> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string w;
        if (!(f >> w) || w != tag) continue;
        std::vector<std::string> words;
        while (f >> w) words.push_back(w);
        out.push_back(words);
    }
    return out;
}

// The smallest of the three grid steps (A) of the reference's line "<tag> a/nx b/ny c/nz"; 0 when
// there is no such line.
inline double smallest_step(const std::string& text, const std::string& tag) {
    const std::vector<std::vector<std::string>> l = tagged_lines(text, tag);
    if (l.size() != 1 || l[0].size() != 3) return 0.0;
    return std::min({std::stod(l[0][0]), std::stod(l[0][1]), std::stod(l[0][2])});
}

// The reference's peak lines (the distance of each, Angstrom, its last word) against a tolerance:
// how many lie within it, and the largest distance of all and of those within.
struct PeakDistances {
    int count = 0, within = 0;
    double largest = 0.0, largest_within = 0.0;
};
inline PeakDistances peak_distances(const std::vector<std::vector<std::string>>& lines, double tolerance) {
    PeakDistances d;
    for (const std::vector<std::string>& l : lines) {
        if (l.empty()) continue;
        const double v = std::stod(l.back());
        ++d.count;
        d.largest = std::max(d.largest, v);
        if (v <= tolerance) {
            ++d.within;
            d.largest_within = std::max(d.largest_within, v);
        }
    }
    return d;
}

// A console's lines that start with " ERROR" (the error stop's message and module), one per line.
inline std::string error_lines(const std::string& console) {
    std::istringstream in(console);
    std::string line, out;
    while (std::getline(in, line))
        if (line.rfind(" ERROR", 0) == 0) out += line + "\n";
    return out;
}

// A per-structure case's name: the structure's folder, with '_' for what a test name cannot hold.
inline std::string case_name(const char* folder) {
    std::string n(folder);
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}

}  // namespace tormex::test
