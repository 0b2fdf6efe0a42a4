// The symmetry images of the positions of the peak list (ATX4), sorted into cells of the unit
// cell, so that a search around one position meets only the images of the cells around it. The
// contact search of the geometry tables and the pairing of the input atoms with the peaks of a
// cycle both ask it for their candidates and measure each candidate as an exhaustive search would.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "kernel/coordinates.hpp"

namespace tormex {

// How far the searches of a cell list reach: the longest distance R (A) any of them asks for and
// DISTSQ's per-axis bounds (fractional half-widths; infinite for none), beyond which no image
// counts. bounded: R is finite and short of the squared length 9999.9 DISTSQ gives an image it
// turns away; otherwise every image is a candidate of every search.
struct CellReach {
    double R = 0.0;
    bool bounded = false;
    std::array<double, 3> box{};
};

class ImageCells {
public:
    // One image: the position as SYMOP1 and SYMOP2 make it (not moved into the cell), the peak J
    // and the operator IS, inversion IC and centring vector IL that make it.
    struct Image {
        Fractional XST;
        int32_t J, IS, IC, IL;
    };

    // Every image of positions 1..N, position by position in the order of an exhaustive search
    // (operator, inversion, centring vector). radius(J) is what position J adds to the reach of a
    // search (none when null).
    ImageCells(int32_t N, const CellReach& reach, float (*radius)(int32_t J));

    const std::vector<Image>& images() const { return images_; }

    // Calls take(k) for every image k that may lie within rI plus its position's radius of X (at
    // the lattice translate nearest X), and for some farther ones; each image at most once, in no
    // particular order. Every image when X is too far out to place.
    template <class Take>
    void visit(const Fractional& X, float rI, Take&& take) const;

private:
    // An image in its cell: its position moved into the cell (Cartesian, A), its radius and its
    // number.
    struct Member {
        float c[3];
        float r;
        int32_t k;
    };
    std::vector<Image> images_;            // position by position in search order
    int32_t cells_[3] = {1, 1, 1};         // cells along each axis
    std::vector<int32_t> first_;           // the images of cell c: members_[first_[c] .. first_[c+1])
    std::vector<Member> members_;
    std::vector<int32_t> anywhere_;        // images without a cell (coordinates not finite or far out)
    bool screen_ = false;                  // the cells are narrow enough for the quick screen
    double M_[6] = {};                     // Cartesian from fractional: 11, 12, 13, 22, 23, 33

    void make_images(int32_t N);
    void sort_into_cells(std::size_t total, float (*radius)(int32_t J));
    void cartesian(const double f[3], double c[3]) const {
        c[0] = M_[0] * f[0] + M_[1] * f[1] + M_[2] * f[2];
        c[1] = M_[3] * f[1] + M_[4] * f[2];
        c[2] = M_[5] * f[2];
    }

public:
    // Coordinates beyond this many cells from the origin lose the precision that places an image
    // in its cell; such images are met by every search.
    static constexpr float kFar = 16.0f;

    static bool placeable(const Fractional& x) {
        for (int i = 1; i <= 3; ++i) {
            if (!(std::fabs(x(i)) <= kFar)) return false;
        }
        return true;
    }

    // The cell (0 .. n-1) of a fractional coordinate along an axis of n cells.
    static int32_t cell_of(float x, int32_t n) {
        const double w = static_cast<double>(x) - std::floor(static_cast<double>(x));
        return std::min(n - 1, static_cast<int32_t>(w * n));
    }
};

template <class Take>
void ImageCells::visit(const Fractional& X, float rI, Take&& take) const {
    if (!placeable(X)) {
        for (std::size_t k = 0; k < images_.size(); ++k) take(static_cast<int32_t>(k));
        return;
    }
    // The cell of X and its neighbours; an axis of three cells or fewer is taken whole.
    int32_t lo[3], hi[3];
    double xq[3], cq[3];
    for (int i = 0; i < 3; ++i) {
        xq[i] = static_cast<double>(X(i + 1)) - std::floor(static_cast<double>(X(i + 1)));
        const int32_t n = cells_[i];
        const int32_t at = cell_of(X(i + 1), n);
        lo[i] = n <= 3 ? 0 : at - 1;
        hi[i] = n <= 3 ? n - 1 : at + 1;
    }
    cartesian(xq, cq);
    int32_t c[3];
    for (c[2] = lo[2]; c[2] <= hi[2]; ++c[2]) {
        for (c[1] = lo[1]; c[1] <= hi[1]; ++c[1]) {
            for (c[0] = lo[0]; c[0] <= hi[0]; ++c[0]) {
                // A neighbour across a face of the unit cell is the cell on the far side, one
                // lattice translation over.
                double shift[3], o[3];
                int32_t w[3];
                for (int i = 0; i < 3; ++i) {
                    shift[i] = c[i] < 0 ? -1.0 : (c[i] >= cells_[i] ? 1.0 : 0.0);
                    w[i] = c[i] - static_cast<int32_t>(shift[i]) * cells_[i];
                }
                cartesian(shift, o);
                const float off[3] = {static_cast<float>(o[0] - cq[0]), static_cast<float>(o[1] - cq[1]),
                                      static_cast<float>(o[2] - cq[2])};
                const std::size_t cell = static_cast<std::size_t>((w[2] * cells_[1] + w[1]) * cells_[0] + w[0]);
                for (int32_t p = first_[cell]; p < first_[cell + 1]; ++p) {
                    const Member& e = members_[static_cast<std::size_t>(p)];
                    if (screen_) {
                        // With narrow cells this translate is the one next to X: only an image
                        // beyond the reach by far more than rounding is passed over.
                        const float d0 = e.c[0] + off[0], d1 = e.c[1] + off[1], d2 = e.c[2] + off[2];
                        const float rsum = rI + e.r;
                        if (d0 * d0 + d1 * d1 + d2 * d2 > 1.0001f * rsum * rsum + 0.001f) continue;
                    }
                    take(e.k);
                }
            }
        }
    }
    for (int32_t k : anywhere_) take(k);
}

}  // namespace tormex
