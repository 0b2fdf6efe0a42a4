// Search models: a rigid group of atoms in Cartesian Angstrom, the fragment that the orientation
// and translation searches look for in the Patterson map. A model is not an atom list: its sites
// are not fractions of the crystal's cell, and it has no occupancy or displacement columns. Each
// atom carries its name, its atomic number (from the name, as the atom reader gives it) and, from
// that, its weight in the model's vector set.
//
// The model file atmod holds models one after another, each an atom set with the header ATMOD:
//
//     SearchModel m;
//     const SearchModelRead read = read_search_model(unit, m);   // the next model of the file
//     for (int32_t i = 1; i <= m.NAT; ++i) use(m.site(i), m.weight(i));
//
// A model given in fractions of a cell of its own (the header's MCELL, or the compound's cell) is
// brought to Angstrom by the preparation of the search models, which writes atmod; the file holds
// Angstrom only. A search in the crystal turns the model through the crystal's cell (CellFrame of
// kernel/coordinates.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "kernel/atom_list.hpp"
#include "kernel/coordinates.hpp"
#include "kernel/record_reader.hpp"
#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"

namespace tormex {

// Named view of Cartesian sites XYZ(R, N) in Angstrom, x, y, z the first three of each column's
// R values (R 3 for a search model; more where the sites are the first rows of a wider table, as
// the fragment editor's are in the atom list); T is float or const float.
template <class T, int R = 3>
class BasicCartesianSites {
    static constexpr bool kWritable = !std::is_const_v<T>;
    static_assert(R >= 3, "a site needs three rows");

public:
    constexpr BasicCartesianSites() = default;
    template <class U, int N>
        requires std::is_convertible_v<U*, T*>
    constexpr BasicCartesianSites(FArray<U, R, N>& a) : p_(a.data()), n_(N) {}  // NOLINT
    template <class U, int N>
        requires std::is_convertible_v<const U*, T*>
    constexpr BasicCartesianSites(const FArray<U, R, N>& a) : p_(a.data()), n_(N) {}  // NOLINT
    template <class U>
        requires(std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>)
    constexpr BasicCartesianSites(const BasicCartesianSites<U, R>& o) : p_(o.data()), n_(o.capacity()) {}  // NOLINT

    template <Index I>
    T& x(I i) const {
        return slot(1, i);
    }
    template <Index I>
    T& y(I i) const {
        return slot(2, i);
    }
    template <Index I>
    T& z(I i) const {
        return slot(3, i);
    }
    // A copy of the three coordinates.
    template <Index I>
    Cartesian site(I i) const {
        return Cartesian(slot(1, i), slot(2, i), slot(3, i));
    }
    template <Index I>
        requires kWritable
    void set_site(I i, const Cartesian& c) const {
        for (int32_t k = 1; k <= 3; ++k) slot(k, i) = c(k);
    }
    template <Index I, Index J>
        requires kWritable
    void copy_site(I from, J to) const {
        for (int32_t k = 1; k <= 3; ++k) slot(k, to) = slot(k, from);
    }
    // x, y, z of site i as a view of three values, for the vector and matrix routines.
    template <Index I>
    FSpan<T> xyz(I i) const {
        TORMEX_BOUND(i, n_, "model site");
        return FSpan<T>(p_ + (static_cast<std::ptrdiff_t>(i) - 1) * R, 3);
    }
    // The sites the storage holds (not the number in use).
    constexpr int32_t capacity() const { return n_; }
    // The storage as the untyped view, for the routines that take a table of three rows.
    constexpr FSpan2<T> raw() const
        requires(R == 3)
    {
        return FSpan2<T>(p_, 3, n_);
    }
    constexpr T* data() const { return p_; }

private:
    template <Index I>
    constexpr T& slot(int32_t k, I i) const {
        TORMEX_BOUND(i, n_, "model site");
        return p_[(k - 1) + (static_cast<std::ptrdiff_t>(i) - 1) * R];
    }

    T* p_ = nullptr;
    int32_t n_ = 0;
};

using CartesianSites = BasicCartesianSites<float>;
using ConstCartesianSites = BasicCartesianSites<const float>;
// The Cartesian sites of a model held in the atom list (the fragment editor's, the model that the
// preparation writes): x, y, z the first three parameters of each atom.
using AtomListCartesianSites = BasicCartesianSites<float, kAtomParams>;
using ConstAtomListCartesianSites = BasicCartesianSites<const float, kAtomParams>;

// One search model: NAT atoms, each a name, a site in Angstrom and an atomic number.
struct SearchModel {
    int32_t NAT = 0;
    FArray<FStr<6>, kMaxAtoms> ATNAME;  // names, six characters
    FArray<float, 3, kMaxAtoms> XYZ;    // x, y, z: Cartesian, Angstrom
    FArray<int32_t, kMaxAtoms> IZAT;    // atomic number

    CartesianSites sites() { return XYZ; }
    ConstCartesianSites sites() const { return XYZ; }
    Cartesian site(int32_t i) const { return sites().site(i); }
    // The weight of atom i in the vector set of the model: its atomic number, so that a vector
    // weighs the product of the atomic numbers of its two atoms.
    float weight(int32_t i) const { return static_cast<float>(IZAT(i)); }

    // Atom `from` (name, site, atomic number) onto place `to`.
    void move_atom(int32_t from, int32_t to) {
        ATNAME(to) = ATNAME(from);
        sites().copy_site(from, to);
        IZAT(to) = IZAT(from);
    }
};

// What the read of one model gives beside its atoms: the end code of the set (4 END, 5 FINISH,
// 6 STOP, -1 end of file), the displacement key KEYT (1: none given) and the record the parser
// holds after the set, as a value.
struct SearchModelRead {
    int32_t end = 0;
    int32_t KEYT = 0;
    ParsedRecord header;
};

// Reads the set at which the search-model file on unit IFAT stands into M, through the atom reader
// ATOMIN (a model of at most kMaxAtoms - 2 atoms): names, atomic numbers and the first three
// numbers of each ATOM record, taken as Cartesian Angstrom. The key word atom_list_end receives
// the end code of the set and the parser registers hold its header, as ATOMIN leaves them; both
// are given back as values too.
SearchModelRead read_search_model(int32_t IFAT, SearchModel& M);

}  // namespace tormex
