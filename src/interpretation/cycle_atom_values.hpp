// The values the Fourier interpretation keeps per atom from the pairing with the peaks to the
// structure output (TORBF, then CLSTRS, PICTUR and SCHOUT, which SEARCH calls one after another):
// the height of the atom's peak, the radius of its type, its integrated height with the verdict
// marks, the images of its site in the cell and its type. Rows follow the rows of ATOMX.
//
// The table still lives in slots 6 to 10 of ATOMX.ATXYZ, where the interpretation has always kept
// these values (the places of B22 to B12). Its accessors name those slots, so the steps read the
// same floats by name; the table gets storage of its own later, loaded from these slots where the
// cycle starts. The values stay floats: the integrated height and the peak value are printed with
// their marks, and the images and the type are read back through NINT and INT.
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

struct CycleAtomValues {
    // The value of the atom's peak: the mate's for an input atom (negated for a rejected weak
    // atom, the no-mate mark without a mate), the peak's own for a new atom. Packed and signed as
    // the peak list holds it.
    float& height(int32_t i) const { return sites().param(AtomParam::b22, i); }
    // The approximate radius of the atom's type, set at the close of the cycle.
    float& radius(int32_t i) const { return sites().param(AtomParam::b33, i); }
    // The same column while the new atoms are made: the number of the peak a new atom came from.
    float& peak_index(int32_t i) const { return sites().param(AtomParam::b33, i); }
    // ZSCAL h^2, with the verdict marks of an input atom.
    float& integral(int32_t i) const { return sites().param(AtomParam::b23, i); }
    // IMULT over the site divisor: the images of the atom's site in the cell.
    float& images(int32_t i) const { return sites().param(AtomParam::b13, i); }
    // The atom's type among the cell contents.
    float& type(int32_t i) const { return sites().param(AtomParam::b12, i); }

    InputVerdict verdict(int32_t i) const { return decode_verdict(integral(i)); }
    void mark_no_mate(int32_t i) const { integral(i) = kNoMateMark; }
    void mark_sole_atom_kept(int32_t i) const { integral(i) = kSoleAtomMark; }
    // The integrated height and the height are negated together.
    void mark_too_weak(int32_t i) const {
        integral(i) = -std::fabs(integral(i));
        height(i) = -std::fabs(height(i));
    }

    // The table follows the rows of ATOMX. While it lives in the list's own slots these have
    // nothing to do: the slots are the values, and the list's row copies and clears carry them.
    void load_from_sites(ConstAtomSites, int32_t, int32_t) {}
    void copy_row(int32_t, int32_t) {}
    void clear_row(int32_t) {}

private:
    static AtomSites sites() { return ATOMX.ATXYZ; }
};

// One table for the whole interpretation. It holds nothing of its own while it lives in the
// atom list (ATOMX is registered); it is registered once it has storage.
inline CycleAtomValues cycle_atom_values;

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

inline MateWord mate_of(const TorbfOverlay& o, int32_t I) { return MateWord::decode(o.LW(I)); }
inline void set_mate(const TorbfOverlay& o, int32_t I, MateWord m) { o.LW(I) = m.encode(); }
inline void set_mate(const TorbfOverlay& o, int32_t I, MateCode c) { set_mate(o, I, MateWord::coded(c)); }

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

inline PeakPartner peak_partner(const TorbfOverlay& o, int32_t J) { return PeakPartner::decode(o.JCON(J)); }
inline void set_peak_partner(const TorbfOverlay& o, int32_t J, PeakPartner p) { o.JCON(J) = p.encode(); }

}  // namespace tormex
