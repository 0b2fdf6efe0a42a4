// The geometry step of a map interpretation (TORBB, declared with the other steps of the
// interpretation) in its two halves: the tables with their hand-over to the geometric check, and
// the R2 refinement that follows them.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "interpretation/image_cells.hpp"
#include "kernel/coordinates.hpp"
#include "runtime/farray.hpp"

namespace tormex {

// Tables 315-1 and 315-2 of the current atom list with the recording calls of the geometric
// check; everything TORBB does before it calls the R2 refinement.
void geometry_tables();

// One contact of an atom: partner J, the operator IS, inversion IC and centring vector IL of its
// image, the difference vector Z (fractional) from the atom to the image's nearest lattice
// translate, and its squared length DIST2 (A^2).
struct Contact {
    int32_t J = 0, IS = 0, IC = 0, IL = 0;
    FracDelta Z;
    float DIST2 = 0.0f;
};

// The contact search of one atom list: every symmetry image of atoms 1..NAT (the atom itself
// included, its own position excepted) within the sum of the two radii of the cycle's radius
// column, each image at its lattice translate nearest the atom (the atom at its site in ATXYZ) and
// only within the per-axis bounds DISTSQ applies for DMAXB. The images of the peak list's
// positions (ATX4) are made once and sorted into cells of the unit cell at least as wide as the
// longest possible contact, so an atom meets only the images of the cells around it; each
// candidate is measured by DISTSQ itself, so the distances are those of an exhaustive search.
class ContactSearch {
public:
    ContactSearch(int32_t NAT, float DMAXB);

    // The contacts of atom I in the order of an exhaustive search (partner, operator, inversion,
    // centring vector). II: 0, or 1 / 2 when the last image of the atom itself within the limit
    // lies within 0.2 A of it (not a contact) / farther (a contact).
    void find(int32_t I, std::vector<Contact>& out, int32_t& II);

    // The same as the tables hold them: partner numbers in IDUM, distances (A) in DUM (at most as
    // many as they hold), the difference vectors of the first VEC.cols() in VEC. Returns the number.
    int32_t contacts(int32_t I, FSpan<int32_t> IDUM, FSpan<float> DUM, FSpan2<float> VEC, int32_t& II);

private:
    float DMAXB_;
    ImageCells cells_;
    std::vector<std::pair<int32_t, Contact>> hits_;  // one atom's contacts with their image numbers
    std::vector<Contact> found_;

    void measure(const Fractional& X, int32_t I, int32_t k, float rI);
};

// The angle at an atom, in whole degrees, between two contacts of lengths D1 and D2 whose far
// ends are D12sq (squared) apart.
int32_t angle_degrees(float D1, float D2, float D12sq, float D2R);

}  // namespace tormex
