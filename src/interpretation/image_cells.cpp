// The cell list of the symmetry images of the peak list's positions.
#include "interpretation/image_cells.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/lattice_geometry.hpp"
#include "kernel/peak_list.hpp"
#include "kernel/shared_records.hpp"

namespace tormex {

namespace {

// Slack of a cell's width over the longest reach (fractional), for rounding.
constexpr double kSlack = 1.0e-4;

// The fractional half-widths, along each axis, of the sphere of radius R in the metric G: R times
// the root of the diagonal of G's inverse; infinite when G is not positive definite.
std::array<double, 3> sphere_reach(const FArray<float, 3, 3>& G, double R) {
    double g[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) g[i][j] = 0.5 * (static_cast<double>(G(i + 1, j + 1)) + G(j + 1, i + 1));
    const double m1 = g[0][0], m2 = g[0][0] * g[1][1] - g[0][1] * g[1][0];
    const double det = g[0][0] * (g[1][1] * g[2][2] - g[1][2] * g[2][1]) - g[0][1] * (g[1][0] * g[2][2] - g[1][2] * g[2][0]) +
                       g[0][2] * (g[1][0] * g[2][1] - g[1][1] * g[2][0]);
    const double inf = std::numeric_limits<double>::infinity();
    if (!(m1 > 0.0 && m2 > 0.0 && det > 0.0) || !std::isfinite(det)) return {inf, inf, inf};
    const double cof[3] = {g[1][1] * g[2][2] - g[1][2] * g[2][1], g[0][0] * g[2][2] - g[0][2] * g[2][0],
                           g[0][0] * g[1][1] - g[0][1] * g[1][0]};
    std::array<double, 3> r{};
    for (int i = 0; i < 3; ++i) r[static_cast<std::size_t>(i)] = R * std::sqrt(std::max(0.0, cof[i] / det));
    return r;
}

// M upper triangular with M^T M = G (the symmetric part of G), so that M x is Cartesian when G is
// the metric: 11, 12, 13, 22, 23, 33. False when G is not positive definite.
bool cholesky(const FArray<float, 3, 3>& G, double M[6]) {
    auto g = [&](int i, int j) { return 0.5 * (static_cast<double>(G(i, j)) + G(j, i)); };
    const double a = g(1, 1);
    if (!(a > 0.0) || !std::isfinite(a)) return false;
    M[0] = std::sqrt(a);
    M[1] = g(1, 2) / M[0];
    M[2] = g(1, 3) / M[0];
    const double b = g(2, 2) - M[1] * M[1];
    if (!(b > 0.0) || !std::isfinite(b)) return false;
    M[3] = std::sqrt(b);
    M[4] = (g(2, 3) - M[1] * M[2]) / M[3];
    const double c = g(3, 3) - M[2] * M[2] - M[4] * M[4];
    if (!(c > 0.0) || !std::isfinite(c)) return false;
    M[5] = std::sqrt(c);
    return true;
}

// How many cells the unit cell is cut into along each axis (into cells), none narrower than the
// reach R along that axis, or the bound when that is shorter; returns the number of cells in all.
std::size_t choose_cells(const CellReach& reach, std::size_t images, int32_t cells[3]) {
    const std::array<double, 3> sphere = sphere_reach(CRYSA.RRMAT, reach.R);
    std::size_t total = 1;
    for (int i = 0; i < 3; ++i) {
        const double along = std::min(sphere[static_cast<std::size_t>(i)], reach.box[static_cast<std::size_t>(i)]) + kSlack;
        int32_t n = 1;
        // At most 64 a side, which bounds the table of cells.
        if (reach.bounded && along < 0.5) n = static_cast<int32_t>(std::min(64.0, std::floor(1.0 / along)));
        cells[i] = std::max<int32_t>(n, 1);
        total *= static_cast<std::size_t>(cells[i]);
    }
    // No more cells than a few per image (27, three a side, are always allowed): wider cells
    // still hold every image within reach.
    while (total > 27 && total > 4 * images) {
        int32_t* widest = std::max_element(cells, cells + 3);
        total = total / static_cast<std::size_t>(*widest);
        *widest = std::max<int32_t>(1, *widest / 2);
        total *= static_cast<std::size_t>(*widest);
    }
    return total;
}

}  // namespace

ImageCells::ImageCells(int32_t N, const CellReach& reach, float (*radius)(int32_t J)) {
    make_images(N);
    const std::size_t total = choose_cells(reach, images_.size(), cells_);
    // With every cell narrower than half the cell edge, the translate of an image next to a
    // position is found from their positions in the cell alone, and a quick distance screens the
    // candidates before the search measures them.
    screen_ = reach.bounded && cells_[0] > 3 && cells_[1] > 3 && cells_[2] > 3 && cholesky(CRYSA.RRMAT, M_);
    sort_into_cells(total, radius);
}

// Every symmetry image of positions 1..N, position by position in the order of the search
// (operator, inversion, centring vector).
void ImageCells::make_images(int32_t N) {
    images_.reserve(static_cast<std::size_t>(std::max(N, 0)) * static_cast<std::size_t>(std::max(CRYSA.NSYMM, 0)) *
                    static_cast<std::size_t>(std::max(CRYSA.ICENT, 0)) * static_cast<std::size_t>(std::max(CRYSA.NLATT, 0)));
    const ConstPeakList peaks = ATOMX.ATX4;
    Fractional XS;
    for (int32_t J = 1; J <= N; ++J) {
        const Fractional XJ = peaks.position(J);
        for (int32_t IS = 1; IS <= CRYSA.NSYMM; ++IS) {
            SYMOP1(IS, XJ, XS);
            for (int32_t IC = 1; IC <= CRYSA.ICENT; ++IC) {
                for (int32_t IL = 1; IL <= CRYSA.NLATT; ++IL) {
                    Image m{{}, J, IS, IC, IL};
                    SYMOP2(IC, IL, XS, m.XST);
                    images_.push_back(m);
                }
            }
        }
    }
}

// The images sorted into their cells (counted, then placed), each with its position moved into
// the unit cell in Cartesian coordinates; an image too far out to place is met by every search.
void ImageCells::sort_into_cells(std::size_t total, float (*radius)(int32_t J)) {
    std::vector<int32_t> cell(images_.size(), -1);
    first_.assign(total + 1, 0);
    for (std::size_t k = 0; k < images_.size(); ++k) {
        const Fractional& x = images_[k].XST;
        if (!placeable(x)) {
            anywhere_.push_back(static_cast<int32_t>(k));
            continue;
        }
        cell[k] = (cell_of(x(3), cells_[2]) * cells_[1] + cell_of(x(2), cells_[1])) * cells_[0] + cell_of(x(1), cells_[0]);
        ++first_[static_cast<std::size_t>(cell[k]) + 1];
    }
    for (std::size_t c = 0; c < total; ++c) first_[c + 1] += first_[c];
    members_.resize(static_cast<std::size_t>(first_[total]));
    std::vector<int32_t> fill(first_.begin(), first_.end() - 1);
    for (std::size_t k = 0; k < images_.size(); ++k) {
        if (cell[k] < 0) continue;
        const Image& m = images_[k];
        Member& e = members_[static_cast<std::size_t>(fill[static_cast<std::size_t>(cell[k])]++)];
        double f[3], c[3];
        for (int i = 0; i < 3; ++i) f[i] = static_cast<double>(m.XST(i + 1)) - std::floor(static_cast<double>(m.XST(i + 1)));
        cartesian(f, c);
        for (int i = 0; i < 3; ++i) e.c[i] = static_cast<float>(c[i]);
        e.r = radius != nullptr ? radius(m.J) : 0.0f;
        e.k = static_cast<int32_t>(k);
    }
}

}  // namespace tormex
