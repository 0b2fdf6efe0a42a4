// Coordinates by frame. A position in the crystal cell (Fractional), a difference of two such
// positions (FracDelta) and a point in Angstrom (Cartesian) are three types that do not convert
// into one another nor into an array view: a metric routine takes only a FracDelta, so a Cartesian
// vector cannot reach it, and nothing is orthogonalised twice by accident.
//
// The values are the same three floats the routines have always used: the conversions below do
// the arithmetic of the matrix routines they stand for, in the same order, so a typed call gives
// the same bits as the untyped one.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"

namespace tormex {

namespace detail {

// The three components and their access, shared by the frames. Frame is the derived type, so each
// frame has a base of its own and no function taking one frame accepts another.
template <class Frame>
struct CoordinateTriple {
    Vec3f v;

    constexpr CoordinateTriple() = default;
    constexpr CoordinateTriple(float a, float b, float c) : v{a, b, c} {}
    // The first three values of a view (a column of an atom table, a local vector).
    explicit CoordinateTriple(FSpan<const float> p) : v{p(1), p(2), p(3)} {}

    template <Index I>
    constexpr float& operator()(I i) {
        return v(i);
    }
    template <Index I>
    constexpr const float& operator()(I i) const {
        return v(i);
    }
    // The values as a view, for the untyped routines; explicit on purpose.
    FSpan<float> span() { return v; }
    FSpan<const float> span() const { return v; }

    friend constexpr bool operator==(const CoordinateTriple&, const CoordinateTriple&) = default;
};

}  // namespace detail

// Fractional coordinates in the cell of the crystal data.
struct Fractional : detail::CoordinateTriple<Fractional> {
    using CoordinateTriple::CoordinateTriple;
};

// A difference of two fractional positions (reduced or not); its length comes from the metric.
struct FracDelta : detail::CoordinateTriple<FracDelta> {
    using CoordinateTriple::CoordinateTriple;
};

// Angstrom, in the frame of CRYSA.FRAC2C: x along a, y in the a,b plane, z along c*.
struct Cartesian : detail::CoordinateTriple<Cartesian> {
    using CoordinateTriple::CoordinateTriple;
};

// The conversions of one cell between its fractions and Angstrom, held as values: a stage that
// turns a model in the crystal's cell takes the frame of the cell, not the crystal-data record.
// The products are those of orthogonalise and fractionalise (the upper triangle, MAT6XV); the
// whole matrices are there for the routines that multiply them into a rotation.
//
//     const CellFrame cell = crystal_cell_frame();    // at a program's start
//     const Fractional f = cell.fractionalise(c);     // in a stage
struct CellFrame {
    FArray<float, 3, 3> FRAC2C;  // fractional to Cartesian (Angstrom)
    FArray<float, 3, 3> CART2F;  // Cartesian to fractional

    Cartesian orthogonalise(const Fractional& f) const;
    Fractional fractionalise(const Cartesian& c) const;
};

// The frame of the cell of the crystal data as they stand (CRYSA.FRAC2C and CART2F).
CellFrame crystal_cell_frame();

// to - from, component by component (one subtraction each, as the lattice routines form it).
FracDelta operator-(const Fractional& to, const Fractional& from);

// CRYSA.FRAC2C times f, upper triangle only (MAT6XV).
Cartesian orthogonalise(const Fractional& f);

// CRYSA.CART2F times c, upper triangle only (MAT6XV), as the rotated search model is brought back.
Fractional fractionalise(const Cartesian& c);

// d . RRMAT . d in Angstrom^2, as VMATV1(d, CRYSA.RRMAT, d).
float length2(const FracDelta& d);

}  // namespace tormex
