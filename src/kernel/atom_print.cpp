/*
 * Writes an atom list to a listing unit as a table. The number of rows is settled first, then a
 * scan of just those rows picks the column header, and the rows follow, each deciding for itself
 * whether occupancy and B are added. Scan and rows share one test for this, shows_occupancy_and_b.
 */
#include "kernel/atom_print.hpp"

#include <algorithm>
#include <string>

#include "kernel/site_multiplicity.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

bool shows_occupancy_and_b(ConstAtomSites ATXYZ, int32_t n) {
    return ATXYZ.b(n) > 1.0E-4f || ATXYZ.occupancy(n) < 0.999f;
}

}  // namespace

void ATOMPR(int32_t IPRX, int32_t NAPR, ConstAtomSites ATXYZ, FSpan<const FStr<6>> ATNAME,
            FSpan<const int32_t> IZAT, int32_t NAT) {
    // With NAPR 20 the limit is 101 / 2 = 50: a list of 50 atoms is printed whole, one of 51 stops
    // at atom 20.
    int32_t NATX = (5 * NAPR + 1) / 2;
    if (NATX > NAT) NATX = NAT;
    if (NATX < NAT) NATX = NAPR;
    if (NATX <= 0) NATX = std::min(NAT, 3);

    put_line(IPRX, " Number of atoms stored:" + edit_I(NAT, 4));

    int32_t KEYT = 1;
    bool aniso = false;
    for (int32_t i = 1; i <= NATX; ++i) {
        if (shows_occupancy_and_b(ATXYZ, i)) KEYT = 2;
        if (ATXYZ.anisotropic_as_read(i)) {
            aniso = true;
            // KEYT may still be 1 here; that does not matter, since aniso is tested first when the
            // header is chosen.
            break;
        }
    }
    const std::string head = " Atom name    x        y        z" + edit_X(8) + "Z";
    if (aniso) {
        put_line(IPRX, head + "   occ.f.      B.equiv.");
    } else if (KEYT == 2) {
        put_line(IPRX, head + "   occ.f.      B");
    } else {
        put_line(IPRX, head);
    }

    for (int32_t i = 1; i <= NATX; ++i) {
        std::string line = edit_X(3) + edit_A(ATNAME(i).view(), 6) + edit_X(2);
        for (int k = 1; k <= 3; ++k) line += edit_F(ATXYZ.coord(k, i), 9, 5);
        line += edit_I(IZAT(i), 4);
        if (shows_occupancy_and_b(ATXYZ, i)) {
            const float B = ATXYZ.anisotropic_as_read(i) ? equivalent_b(ATXYZ, i) : ATXYZ.b(i);
            line += edit_F(ATXYZ.occupancy(i), 9, 4) + edit_F(B, 9, 4);
        }
        put_line(IPRX, line);
    }
    if (NAT > NATX) put_line(IPRX, " Printing of remaining atoms supressed.");
}

}  // namespace tormex
