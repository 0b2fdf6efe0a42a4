/*
 * Turns part of a model about one rotation bond in equal steps and keeps the positions that bring
 * no atoms too close. ATORB handles one bond and compares only the two fragments that meet there,
 * while DISTCH compares atoms across the whole model, then writes and lists it if it passes. Both
 * write through WRIMOD to the scratch unit kModelVariants, which ATORB opens and DISTCH does not.
 */
#include "model_editor/torsion_variants.hpp"

#include <cmath>
#include <string>

#include "kernel/atom_columns.hpp"
#include "kernel/atom_writer.hpp"
#include "kernel/matrix_vector.hpp"
#include "model_editor/flexible_records.hpp"
#include "model_editor/torsion_geometry.hpp"
#include "orientation/euler.hpp"
#include "runtime/conversions.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"

namespace tormex {

namespace {

constexpr float kShortestBond = 0.1f;  // the dialog refuses bonds shorter than this
constexpr int32_t kTableValues = 6;    // torsions on one line of the table, within the console line

// Whether one of the four fragment numbers of atom N is F.
bool in_fragment(const MolecRecord& m, int32_t N, int32_t F) {
    for (int32_t r = 1; r <= 4; ++r) {
        if (m.MPRT(r, N) == F) return true;
    }
    return false;
}

// Whether atoms N and M have a fragment in common.
bool common_fragment(const MolecRecord& m, int32_t N, int32_t M) {
    for (int32_t r = 1; r <= 4; ++r) {
        // A 0 counts as an empty slot: without this test, two atoms that each have a free slot
        // would seem to share a fragment.
        if (m.MPRT(r, N) != 0 && in_fragment(m, M, m.MPRT(r, N))) return true;
    }
    return false;
}

float distance(FSpan2<const float> X, int32_t N, int32_t M) {
    const float dx = X(1, N) - X(1, M), dy = X(2, N) - X(2, M), dz = X(3, N) - X(3, M);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Whether no atom on the near side of bond NB comes closer than DLIM to one on the far side.
bool no_contact_across(const MolecRecord& m, int32_t NB, FSpan2<const float> YO) {
    const int32_t F1 = m.fragment_of(m.first_end(NB)), F2 = m.fragment_of(m.second_end(NB));
    for (int32_t N = 1; N <= m.NATOMS; ++N) {
        // An atom that belongs to both fragments is on neither side of the bond. Contacts with
        // further fragments are not seen here; DISTCH compares those.
        if (!in_fragment(m, N, F1) || in_fragment(m, N, F2)) continue;
        for (int32_t M = 1; M <= m.NATOMS; ++M) {
            if (!in_fragment(m, M, F2) || in_fragment(m, M, F1)) continue;
            if (distance(YO, N, M) < m.DLIM) return false;
        }
    }
    return true;
}

void open_variant_file() {
    // Repeated calls of ATORB keep the unit that is already connected instead of opening it again.
    if (Units::instance().connected(unit::kModelVariants)) return;
    int32_t KINQ = 0;
    FILINQ(unit::kModelVariants, "ATMODK", Form::Formatted, Access::Scratch, KINQ);
}

void print_table_head(const MolecRecord& m, const MolecaRecord& names) {
    listing("  ");
    for (int32_t I = 1; I <= m.NBFIXD; ++I) {
        listing("  Bond" + edit_I(I, 2) + " is bond connecting atoms  " + std::string(names.ATNAME(m.first_end(I)).view()) +
                "and " + std::string(names.ATNAME(m.second_end(I)).view()));
    }
    listing("  Rotation in degrees around bonds");
    listing("       Model   bond 1    bond 2    bond 3");
    listing("");
}

// The torsions of a kept model, six to a line.
void print_table_line(const MolecRecord& m, int32_t NMODEL) {
    std::string line = " " + edit_I(NMODEL, 10);
    for (int32_t I = 1; I <= m.NBFIXD; ++I) {
        // The indent of 11 matches the blank and the ten-wide model number, so the columns stay
        // aligned. With 8 bonds the line breaks before bond 7, leaving six values above and two
        // below.
        if (I > 1 && (I - 1) % kTableValues == 0) {
            listing(line);
            line = std::string(11, ' ');
        }
        line += edit_F(m.TORSI(I), 10, 1);
    }
    listing(line);
}

}  // namespace

void ATORB(MolecRecord& m, const MolecaRecord& names, int32_t NB, int32_t& MGEN) {
    MGEN = 0;
    open_variant_file();
    // Written as a negated comparison so that a step that is not a number is refused as well.
    if (!(m.DROT(NB) > 0.0f)) KERROR("A rotation step of 0 or less would never end", 0, "ATORB");

    const int32_t N1 = m.first_end(NB);
    // A copy is needed: the loop below moves atom N1 itself to zero, and the atoms after it must
    // still be shifted by the old position.
    const Vec3f origin = {m.XO(1, N1), m.XO(2, N1), m.XO(3, N1)};
    FArray<float, 3, kFlexAtoms> YO;
    for (int32_t N = 1; N <= m.NATOMS; ++N) {
        for (int32_t i = 1; i <= 3; ++i) {
            m.XO(i, N) = m.XO(i, N) - origin(i);
            YO(i, N) = m.XO(i, N);
        }
    }
    const int32_t N2 = m.second_end(NB);
    float R = 0.0f;
    LENG(m.XO.col(N2), R);
    if (R < kShortestBond) KERROR("The two atoms of a rotation bond lie on each other", 0, "ATORB");
    const float U1 = m.XO(1, N2) / R, U2 = m.XO(2, N2) / R, U3 = m.XO(3, N2) / R;

    Mat33f RM;
    // Starting one step back makes the first pass turn by 0. With a step of 120 degrees and a
    // TRANGL of 300, the angles tried are 0, 120 and 240; 360 exceeds the range and ends the loop.
    float ROT = -m.DROT(NB);
    for (;;) {
        ROT = ROT + m.DROT(NB);
        if (ROT > m.TRANGL(NB)) return;
        ROTMTX(ROT, U1, U2, U3, RM);
        for (int32_t N = 1; N <= m.NATOMS; ++N) {
            // Each angle is applied to the unturned XO, so rounding does not build up in the
            // coordinates. Atoms flagged 1 for this bond keep the place copied into YO above.
            if (m.IAPRT(N, NB) != 1) MATXV3(RM, m.XO.col(N), YO.col(N));
        }
        if (!no_contact_across(m, NB, YO)) continue;
        MGEN = MGEN + 1;
        m.TORSI(NB) = ROT * kTorsionDegreesPerRadian;
        WRIMOD(names.ATNAME, unit::kModelVariants, YO, m.NATOMS, m.NBFIXD, m.ISEQR, m.TORSI);
    }
}

void DISTCH(const MolecRecord& m, const MolecaRecord& names, int32_t& NMODEL) {
    for (int32_t N = 1; N <= m.NATOMS; ++N) {
        for (int32_t M = N + 1; M <= m.NATOMS; ++M) {
            if (common_fragment(m, N, M)) continue;
            if (distance(m.XO, N, M) < m.DLIM) return;
        }
    }
    // A bond count of 0 makes WRIMOD leave out the three header lines and write the atoms alone.
    WRIMOD(names.ATNAME, unit::kModelVariants, m.XO, m.NATOMS, 0, m.ISEQR, m.TORSI);
    NMODEL = NMODEL + 1;
    // The heading appears with the first kept model, so the caller must start NMODEL at 0.
    if (NMODEL == 1) print_table_head(m, names);
    print_table_line(m, NMODEL);
}

void WRIMOD(FSpan<const FStr<6>> ATNAME, int32_t NUNIT, FSpan2<const float> X, int32_t NATOMS, int32_t NBF, FSpan<const int32_t> ISEQR,
            FSpan<const float> TORSI) {
    FArray<float, 10, kFlexAtoms> rows;
    for (int32_t N = 1; N <= NATOMS; ++N) {
        for (int32_t i = 1; i <= 3; ++i) rows(i, N) = X(i, N);
        KERNZA(0.0f, rows.col(N).sub(4, 7), 7);
    }
    if (NBF > 0) {
        put_line(NUNIT, edit_I(NBF, 2));
        std::string sequence;
        for (int32_t k = 1; k <= NBF; ++k) sequence += edit_I(ISEQR(k), 2);
        put_line(NUNIT, sequence);
        std::string torsions;
        // All kMaxRotationBonds torsions are written whatever NBF is, which keeps this line at a
        // fixed width.
        for (int32_t k = 1; k <= kMaxRotationBonds; ++k) torsions += edit_F(TORSI(k), 6, 1);
        put_line(NUNIT, torsions);
    }
    ATOMWR(NUNIT, rows, ATNAME, NATOMS);
}

}  // namespace tormex
