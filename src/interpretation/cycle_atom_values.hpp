// The values the Fourier interpretation keeps per atom from the pairing with the peaks to the
// structure output (TORBF, then CLSTRS, PICTUR and SCHOUT, which SEARCH calls one after another):
// the height of the atom's peak, the radius of its type, its integrated height with the verdict
// marks, the images of its site in the cell and its type. Rows follow the rows of ATOMX.
//
// The table has storage of its own, one column per value, so the atom list's B22 to B12 keep what
// the atom file gave while the interpretation runs. It is process state: the values live from
// the cycle (TORBF) through the clustering, the pictures and the structure output, which are
// separate calls. Where the interpretation starts, the rows of the input atoms are loaded from the
// list's slots 6 to 10 (the places of B22 to B12), which the interpretation has always read as its
// values: an input atom's "height" before it has a mate, and the images, radius and integral of
// the input atoms of a cycle that keeps its input model, are the file's B22, B13, B33 and B23, and
// stay so; the rows behind the input atoms are written by the cycle before they are read. Where
// the list moves or clears a row during the interpretation, the table does the same (copy_row,
// clear_row). The values stay floats: the integrated height and the peak value are
// printed with their marks, and the images and the type are read back through NINT and INT.
//
// Beside it, named readings of the bookkeeping words the cycle lays over the blank record (LW,
// JCON): their storage stays in the overlay.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "interpretation/cycle_records.hpp"
#include "kernel/atom_columns.hpp"
#include "kernel/atom_list.hpp"
#include "runtime/farray.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

// ---- The verdict on an input atom, marked in its integrated height ----------------------------

enum class InputVerdict { accepted, no_mate, sole_atom_kept, too_weak };

// Tiny marks that no rescaling of the heights touches (it rescales values above 1 only).
inline constexpr float kNoMateMark = -0.0001f;
inline constexpr float kSoleAtomMark = 0.0001f;

// A rejected weak atom keeps its integrated height negated; an atom with a mate, and every new
// atom, has it positive. An integrated height that falls exactly on a mark reads as the mark.
inline InputVerdict decode_verdict(float integral) {
    if (integral == kNoMateMark) return InputVerdict::no_mate;
    if (integral == kSoleAtomMark) return InputVerdict::sole_atom_kept;
    if (integral < 0.0f) return InputVerdict::too_weak;
    return InputVerdict::accepted;
}

// The value the new peak list takes for atom I at the close of the cycle: the atom's height when
// its integrated height is above zero; otherwise the negated height, or the integrated height
// itself when that is above -1.1 (the two marks, and a weak atom of a small integral).
inline float closing_peak_value(float height, float integral) {
    if (integral <= 0.0f) {
        if (integral > -1.1f) return integral;
        return -height;
    }
    return height;
}

// ---- The table --------------------------------------------------------------------------------

class CycleAtomValues {
public:
    // The value of the atom's peak: the mate's for an input atom (negated for a rejected weak
    // atom, the no-mate mark without a mate), the peak's own for a new atom. Packed and signed as
    // the peak list holds it.
    float& height(int32_t i) { return height_(i); }
    float height(int32_t i) const { return height_(i); }
    // The approximate radius of the atom's type, set at the close of the cycle.
    float& radius(int32_t i) { return radius_(i); }
    float radius(int32_t i) const { return radius_(i); }
    // The same column while the new atoms are made: the number of the peak a new atom came from
    // (it is read and set to zero as the atom is typed, before any radius is set).
    float& peak_index(int32_t i) { return radius_(i); }
    float peak_index(int32_t i) const { return radius_(i); }
    // ZSCAL h^2, with the verdict marks of an input atom.
    float& integral(int32_t i) { return integral_(i); }
    float integral(int32_t i) const { return integral_(i); }
    // IMULT over the site divisor: the images of the atom's site in the cell.
    float& images(int32_t i) { return images_(i); }
    float images(int32_t i) const { return images_(i); }
    // The atom's type among the cell contents.
    float& type(int32_t i) { return type_(i); }
    float type(int32_t i) const { return type_(i); }

    InputVerdict verdict(int32_t i) const { return decode_verdict(integral(i)); }
    void mark_no_mate(int32_t i) { integral(i) = kNoMateMark; }
    void mark_sole_atom_kept(int32_t i) { integral(i) = kSoleAtomMark; }
    // The integrated height and the height are negated together.
    void mark_too_weak(int32_t i) {
        integral(i) = -std::fabs(integral(i));
        height(i) = -std::fabs(height(i));
    }

    // Rows first..last from slots 6 to 10 of the list (B22, B33, B23, B13, B12 in that order):
    // where the interpretation starts, and where it puts the input model back.
    void load_from_sites(ConstAtomSites sites, int32_t first, int32_t last) {
        for (int32_t i = first; i <= last; ++i) {
            height_(i) = sites.bij(Bij::b22, i);
            radius_(i) = sites.bij(Bij::b33, i);
            integral_(i) = sites.bij(Bij::b23, i);
            images_(i) = sites.bij(Bij::b13, i);
            type_(i) = sites.bij(Bij::b12, i);
        }
    }
    // Row `from` onto row `to`, where the list copies an atom's site onto another.
    void copy_row(int32_t from, int32_t to) {
        height_(to) = height_(from);
        radius_(to) = radius_(from);
        integral_(to) = integral_(from);
        images_(to) = images_(from);
        type_(to) = type_(from);
    }
    // Row i to zero, where the list clears an atom's displacement values for a new atom.
    void clear_row(int32_t i) {
        height_(i) = 0.0f;
        radius_(i) = 0.0f;
        integral_(i) = 0.0f;
        images_(i) = 0.0f;
        type_(i) = 0.0f;
    }

private:
    // As many rows as the atom list.
    FArray<float, kMaxAtoms> height_;
    FArray<float, kMaxAtoms> radius_;
    FArray<float, kMaxAtoms> integral_;
    FArray<float, kMaxAtoms> images_;
    FArray<float, kMaxAtoms> type_;
};

// One table for the whole interpretation, registered: it lives from the cycle to the structure
// output, and a fresh process starts it at zeros as it starts the atom list.
TORMEX_SAVED(CycleAtomValues, cycle_atom_values);

// ---- LW(I): the mate of input atom I ------------------------------------------------------------

// LW(I) without a mate (<= 0).
enum class MateCode : int32_t { none = 0, rejected_no_mate = -1, rejected_weak = -2, merged = -3, kept_alone = -4 };

// The word LW(I) as it is stored (Table 307 prints it): the mate peak J (> 0), or a code.
class MateWord {
public:
    constexpr MateWord() = default;
    static MateWord mate_peak(int32_t J) {
        if (J < 1) throw InternalError("mate peak " + std::to_string(J) + ": peaks are numbered from 1");
        return MateWord(J);
    }
    static constexpr MateWord coded(MateCode c) { return MateWord(static_cast<int32_t>(c)); }
    // Any word the interpretation writes; below the last code is a fault of the program.
    static MateWord decode(int32_t word) {
        if (word < static_cast<int32_t>(MateCode::kept_alone))
            throw InternalError("LW word " + std::to_string(word) + " is neither a peak nor a code");
        return MateWord(word);
    }
    constexpr int32_t encode() const { return word_; }

    constexpr bool has_mate() const { return word_ > 0; }
    // The mate peak; 0 without one.
    constexpr int32_t peak() const { return word_ > 0 ? word_ : 0; }
    constexpr bool is(MateCode c) const { return word_ == static_cast<int32_t>(c); }

    friend constexpr bool operator==(MateWord, MateWord) = default;

private:
    constexpr explicit MateWord(int32_t w) : word_(w) {}
    int32_t word_ = 0;
};

inline MateWord mate_of(const CycleView& o, int32_t I) { return MateWord::decode(o.mates(I)); }
inline void set_mate(const CycleView& o, int32_t I, MateWord m) { o.mates(I) = m.encode(); }
inline void set_mate(const CycleView& o, int32_t I, MateCode c) { set_mate(o, I, MateWord::coded(c)); }

// ---- JCON(J): what took peak J ------------------------------------------------------------------

// The word JCON(J): +I when peak J is the mate of atom I, -I when it went as a satellite of atom
// I, 0 while it is free.
class PeakPartner {
public:
    constexpr PeakPartner() = default;
    static constexpr PeakPartner mate_of(int32_t I) { return PeakPartner(I); }
    static constexpr PeakPartner satellite_of(int32_t I) { return PeakPartner(-I); }
    static constexpr PeakPartner decode(int32_t word) { return PeakPartner(word); }
    constexpr int32_t encode() const { return word_; }

    constexpr bool is_free() const { return word_ == 0; }
    constexpr bool is_mate() const { return word_ > 0; }
    constexpr bool is_satellite() const { return word_ < 0; }
    // The atom; 0 for a free peak.
    constexpr int32_t atom() const { return word_ < 0 ? -word_ : word_; }

    friend constexpr bool operator==(PeakPartner, PeakPartner) = default;

private:
    constexpr explicit PeakPartner(int32_t w) : word_(w) {}
    int32_t word_ = 0;
};

inline PeakPartner peak_partner(const CycleView& o, int32_t J) { return PeakPartner::decode(o.partners(J)); }
inline void set_peak_partner(const CycleView& o, int32_t J, PeakPartner p) { o.partners(J) = p.encode(); }

}  // namespace tormex
