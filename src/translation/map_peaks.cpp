#include "translation/map_peaks.hpp"

#include <algorithm>
#include <cmath>

#include "fourier/map_file.hpp"
#include "fourier/peak_finding.hpp"
#include "fourier/peak_helpers.hpp"
#include "kernel/coordinates.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/spool.hpp"
#include "translation/translation_records.hpp"

namespace tormex {

TranslationPeakFit translation_peak_fit(FSpan<const float> B) {
    // The least-squares sums of the paraboloid are those of the Fourier program's peaks; the
    // shift rule and the cap of the fitted top are the translation map's own.
    const PeakFit p = peak_fit(B);
    TranslationPeakFit t;
    if (p.F != 0.0f) {
        const float dx = p.C / p.F;
        if (std::fabs(dx) <= 1.0f) {
            const float dy = p.D / p.F;
            if (std::fabs(dy) <= 1.0f) {
                const float dz = p.E / p.F;
                if (std::fabs(dz) <= 1.0f) {
                    t.DELTAX = dx;
                    t.DELTAY = dy;
                    t.DELTAZ = dz;
                }
            }
        }
    }
    float BINT = p.A + (p.C * t.DELTAX + p.D * t.DELTAY + p.E * t.DELTAZ) / 2.0f;
    if (BINT > 1.05f * B(10)) BINT = 1.05f * B(10);
    t.height = std::max(BINT, B(10));
    return t;
}

namespace {

// One search of the map: the ring of three sections of 16-bit values around the section searched
// and the peak list growing in X.
class SectionSweep {
public:
    SectionSweep(const CrysaRecord& map_cell, SeartaRecord& S, FSpan2<float> X, int32_t MAXAT, const FourierMap& map);
    // Sweeps at the thresholds 0, -100, -200 until the list holds the peaks wanted.
    void search();

private:
    int32_t section_of(int32_t f) const { return f < first_ ? f : NY_ - 1; }
    int32_t base(int32_t slot) const { return (slot - 1) * S_; }
    void sweep();
    void search_section(int32_t j, int32_t cur);
    void candidate(int32_t i, int32_t j, int32_t k, int32_t centre, const FArray<int32_t, 19>& IDIFF);
    bool merged(const Fractional& XC, float height);

    SeartaRecord& S_search_;
    const CrysaRecord& map_cell_;  // P1, its lattice translations the map's only operations
    FSpan2<float> X_;
    const FourierMap& map_;
    int32_t NX_ = 0, NY_ = 0, NZ_ = 0, NS_ = 0, first_ = 0, last_ = 0;
    int32_t W_ = 0, S_ = 0, NXZ3_ = 0, LIMIT_ = 0, NO_ = 0, MAX_ = 0;
    FArray<float, 3> DXYZM_;
    HArray<int16_t, 1> ring_;
};

SectionSweep::SectionSweep(const CrysaRecord& map_cell, SeartaRecord& S, FSpan2<float> X, int32_t MAXAT,
                           const FourierMap& map)
    : S_search_(S), map_cell_(map_cell), X_(X), map_(map) {
    for (int L = 1; L <= 3; ++L) DXYZM_(L) = map_cell.RCELL(L) * S_search_.DMPIC;
    NX_ = map.NX();
    NY_ = map.NY();
    NZ_ = map.NZ();
    NS_ = sections_stored(NY_, map.IHALF);
    first_ = first_sections_stored(NY_, map.IHALF);
    // The section before section 0 is read ahead of it: a map needs two sections at least.
    if (NS_ < 2) KERROR(" Translation map holds fewer than two sections", 0, "PKSRT");
    last_ = map.IHALF == 0 ? NS_ : NS_ - 3;
    W_ = NX_ + 2;
    S_ = W_ * (NZ_ + 2);
    NXZ3_ = 3 * S_;
    if (NXZ3_ > kTranslationRingSize) KERROR(" Map sections too large for the peak-search ring", 940, "PKSRT");
    ring_.resize(NXZ3_);
    S_search_.LEVEL = 0;
    LIMIT_ = std::min(2 * S_search_.NSIZE, MAXAT);
}

void SectionSweep::search() {
    for (;;) {
        sweep();
        SORT(X_, X_.cols(), NO_, 4);
        if (NO_ >= S_search_.NPIC) return;
        S_search_.LEVEL -= 100;
        if (S_search_.LEVEL < -200) {
            S_search_.NPIC = NO_;
            return;
        }
    }
}

// The last stored section stands before section 0; then section j + 1 is read before section j
// is searched, after the last stored section comes section 0 again. A whole map searches
// section 0 a second time at the end (y near 1), whose peaks the merge absorbs.
void SectionSweep::sweep() {
    NO_ = 0;
    MAX_ = 0;
    const FSpan<int16_t> ring = ring_.flat();
    RDSECT(MAX_, W_, NZ_, NXZ3_, map_, section_of(NS_ - 1), ring);
    RDSECT(MAX_, W_, NZ_, NXZ3_, map_, section_of(0), ring);
    for (int32_t j = 0; j <= last_; ++j) {
        RDSECT(MAX_, W_, NZ_, NXZ3_, map_, section_of((j + 1) % NS_), ring);
        search_section(j, (j + 1) % 3 + 1);
    }
}

void SectionSweep::search_section(int32_t j, int32_t cur) {
    const int32_t prev = cur == 1 ? 3 : cur - 1, next = cur == 3 ? 1 : cur + 1;
    FArray<int32_t, 19> IDIFF;
    for (int e = 1; e <= 19; ++e) {
        const int32_t dx = kPeakNeighbours(1, e), dy = kPeakNeighbours(2, e), dz = kPeakNeighbours(3, e);
        IDIFF(e) = dx + dz * W_ + (dy < 0 ? base(prev) - base(cur) : dy > 0 ? base(next) - base(cur) : 0);
    }
    const FSpan<const int16_t> ring = ring_.flat();
    for (int32_t k = 1; k <= NZ_; ++k) {
        for (int32_t i = 1; i <= NX_; ++i) {
            const int32_t centre = base(cur) + k * W_ + i + 1;
            const int32_t v = ring(centre);
            if (v < S_search_.LEVEL) continue;
            bool peak = true;
            for (int e = 1; e <= 19 && peak; ++e) {
                if (e == 10) continue;
                const int32_t nb = ring(centre + IDIFF(e));
                peak = e < 10 ? v > nb : v >= nb;
            }
            if (peak) candidate(i, j, k, centre, IDIFF);
        }
    }
}

void SectionSweep::candidate(int32_t i, int32_t j, int32_t k, int32_t centre, const FArray<int32_t, 19>& IDIFF) {
    FArray<float, 19> B;
    for (int e = 1; e <= 19; ++e) B(e) = static_cast<float>(ring_(centre + IDIFF(e)));
    const TranslationPeakFit fit = translation_peak_fit(B);
    Fractional XC;
    XC(1) = (static_cast<float>(i) + fit.DELTAX) / static_cast<float>(NX_);
    XC(2) = (static_cast<float>(j) + fit.DELTAY) / static_cast<float>(NY_);
    XC(3) = (static_cast<float>(k) + fit.DELTAZ) / static_cast<float>(NZ_);
    const int32_t n = NO_ + 1;
    for (int L = 1; L <= 3; ++L) X_(L, n) = XC(L);
    X_(4, n) = fit.height;
    if (NO_ > 0 && merged(XC, fit.height)) return;
    NO_ = n;
    if (NO_ >= LIMIT_) {
        SORT(X_, X_.cols(), NO_, 4);
        NO_ = S_search_.NPIC;
        S_search_.LEVEL = INT(X_(4, S_search_.NPIC) + 0.5f);
    }
}

// Compares the candidate with the listed peaks under every lattice translation of the map cell:
// a listed peak within the window that is as high drops the candidate; a lower one takes the
// candidate's place (of several lower ones the last met keeps it, the others keep its position
// with height 0). True when the candidate was dropped or took a place.
bool SectionSweep::merged(const Fractional& XC, float height) {
    int32_t IR = 0;
    Fractional image;
    FracDelta d;
    for (int32_t K = 1; K <= map_cell_.IMULT; ++K) {
        OPER1(map_cell_, K, image, XC);
        for (int32_t I = 1; I <= NO_; ++I) {
            bool close = true;
            for (int L = 1; L <= 3 && close; ++L) {
                float v = X_(L, I) - image(L);
                while (std::fabs(v) > 0.5f) v -= std::copysign(1.0f, v);
                d(L) = v;
                close = std::fabs(v) <= DXYZM_(L);
            }
            if (!close || QUAD2(map_cell_, d) > S_search_.DMPIC) continue;
            if (IR > 0) X_(4, IR) = 0.0f;
            IR = 0;
            if (X_(4, I) >= height) return true;
            for (int L = 1; L <= 3; ++L) X_(L, I) = XC(L);
            X_(4, I) = height;
            IR = I;
        }
    }
    return IR > 0;
}

}  // namespace

void PKSRT(const CrysaRecord& map_cell, SeartaRecord& S, FSpan2<float> X, int32_t MAXAT, const FourierMap& map) {
    if (X.rows() != 4 || X.cols() < MAXAT) KERROR(" Peak list too short for the translation map", 0, "PKSRT");
    SectionSweep sweep(map_cell, S, X, MAXAT, map);
    sweep.search();
}

void SEART(const KimbraSettings& settings, const CrysaRecord& map_cell, SeartaRecord& SEARTA, PiekRecord& PIEK,
           KimbraHandOver& hand_over) {
    SeartaRecord& s = SEARTA;
    s.DMPIC = 0.5f;
    const int32_t unit = settings.units.map;
    const FourierMap map = read_map(unit, "SEART");
    listing("");
    listing(" FFT PEAK SEARCH FOR KIMBRA === VERSION JUN 1987");
    s.NPIC = 50;
    s.NSIZE = 50;
    HArray<float, 2> X(4, kTranslationPeakListSize);
    PKSRT(map_cell, s, X, kTranslationPeakListSize, map);
    hand_over.LEVEL = s.LEVEL;
    FILCLO(unit, Disposition::Delete);

    PiekRecord& p = PIEK;
    const bool SWPRI = settings.extended_print;
    if (SWPRI) {
        aux("");
        aux(" Untransformed peaks from 3D Fourier map");
        aux("   PEAK" + edit_X(7) + "HEIGHT" + edit_X(13) + "X" + edit_X(9) + "Y" + edit_X(9) + "Z");
    }
    const float RHOMIN = 0.5f * X(4, 1);
    p.NPK = 0;
    for (int32_t I = 1; I <= std::min(s.NPIC, MAXSHF); ++I) {
        if (X(4, I) < RHOMIN) break;
        for (int L = 1; L <= 3; ++L) p.SH(L, I) = X(L, I);
        p.RHO(I) = X(4, I);
        p.NPK = I;
        if (SWPRI) {
            aux(" " + edit_X(3) + edit_I(I, 2) + edit_X(7) + edit_F(X(4, I), 6, 0) + edit_X(10) + edit_F(X(1, I), 7, 4) +
                edit_X(3) + edit_F(X(2, I), 7, 4) + edit_X(3) + edit_F(X(3, I), 7, 4));
        }
    }
    for (int L = 1; L <= 3; ++L) p.SH(L, p.NPK + 1) = 0.0f;
    p.RHO(p.NPK + 1) = -9999.0f;
}

}  // namespace tormex
