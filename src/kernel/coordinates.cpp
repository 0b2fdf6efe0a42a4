#include "kernel/coordinates.hpp"

#include "kernel/crystal_data_record.hpp"
#include "kernel/matrix_vector.hpp"

namespace tormex {

FracDelta operator-(const Fractional& to, const Fractional& from) {
    return FracDelta(to(1) - from(1), to(2) - from(2), to(3) - from(3));
}

// The conversions call the matrix routines themselves: the same products, summed in the same
// order, so a typed caller gets the bits an untyped one got.
Cartesian orthogonalise(const Fractional& f) {
    Cartesian c;
    MAT6XV(CRYSA.FRAC2C, f.span(), c.span());
    return c;
}

Fractional fractionalise(const Cartesian& c) {
    Fractional f;
    MAT6XV(CRYSA.CART2F, c.span(), f.span());
    return f;
}

Cartesian CellFrame::orthogonalise(const Fractional& f) const {
    Cartesian c;
    MAT6XV(FRAC2C, f.span(), c.span());
    return c;
}

Fractional CellFrame::fractionalise(const Cartesian& c) const {
    Fractional f;
    MAT6XV(CART2F, c.span(), f.span());
    return f;
}

CellFrame crystal_cell_frame() { return CellFrame{CRYSA.FRAC2C, CRYSA.CART2F}; }

float length2(const FracDelta& d) {
    float q = 0.0f;
    VMATV1(d.span(), CRYSA.RRMAT, d.span(), q);
    return q;
}

}  // namespace tormex
