#include "fourier/fft_passes.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "fourier/coefficient_input.hpp"
#include "fourier/fft_complex.hpp"
#include "fourier/fft_hermitian.hpp"
#include "fourier/fourier_records.hpp"
#include "fourier/map_file.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"

namespace tormex {

namespace {

constexpr float RECMAX = 32000.0f;

// The words of X and Y of a transform over the first n words of an interleaved array: X from word
// 1, Y from word 2, both n - 1 long (the last word any line of the records reaches).
struct Parts {
    FSpan<float> X, Y;
    int32_t NSIZE;
};
Parts interleaved_parts(FSpan<float> a, int32_t n) { return {a.sub(1, n - 1), a.sub(2, n - 1), n - 1}; }

}  // namespace

int32_t pass_work_words(int32_t NX, int32_t NY, int32_t NZ) {
    const double prod = 0.25 * static_cast<double>(NX) * NY * NZ * RECMAX;
    const int32_t MAXSIZ = INT(std::sqrt(prod));
    return std::min(kFftWorkWords - 1, MAXSIZ);
}

PassSizes pass_sizes(int32_t NX, int32_t NY, int32_t NZ, int32_t MH3) {
    PassSizes s;
    s.NSIZE = pass_work_words(NX, NY, NZ);
    // A plane or a section larger than the nominal work area makes a pass of its own.
    s.P1 = std::max(1, s.NSIZE / ((MH3 + 1) * NY * 2));
    s.P2 = std::max(1, s.NSIZE / (NX * NZ));
    s.MPASS = std::max(1, NX / s.P1);
    s.NBYTES = (MH3 + 1) * s.P1 * s.P2 * 8 + 8;
    return s;
}

void transform_h_slab(FSpan<float> slab, int32_t NY, int32_t LM, int32_t planes) {
    const int32_t D1 = 2 * NY * LM * planes;
    const FArray<int32_t, 5> D = {D1, 2, D1, D1, 2 * NY};
    const Parts p = interleaved_parts(slab, D1);
    CMPLFT(p.X, p.Y, p.NSIZE, NY, D);
}

void place_h_slab(FSpan<const float> slab, int32_t NY, int32_t LM, int32_t planes, int32_t HS, FourierMap& map) {
    const int32_t NX = map.NX(), NZH = map.NZ() / 2;
    if (LM > NZH || NY != map.NY()) throw InternalError("place_h_slab: slab larger than the map");
    // Every index below is bounded by these: a word of the slab lies within its 2 NY LM planes
    // words, a place in the map within its sections, as H lies in 1..NX for every plane. The
    // scatter is the hottest loop of the map's first pass, so its words are met through the
    // views' storage once this holds rather than each checked again.
    if (LM < 1 || planes < 1 || HS < -NX || HS + planes > NX ||
        static_cast<int64_t>(2) * NY * LM * planes > slab.size()) {
        throw InternalError("place_h_slab: planes " + std::to_string(HS) + " + " + std::to_string(planes) +
                            " outside the map or the slab");
    }
    float* const all = map.RHO.flat().data();
    const float* const in = slab.data();
    const int32_t section = NX * 2 * NZH;
    // Sections lie a multiple of the page apart, so a run down all y-lines at once would evict its
    // own cache lines; eight y-lines at a time (one cache line of the slab) keep them.
    constexpr int32_t kLines = 8;
    for (int32_t K0 = 1; K0 <= NY; K0 += kLines) {
        const int32_t K1 = std::min(NY, K0 + kLines - 1);
        for (int32_t p = 1; p <= planes; ++p) {
            const int32_t h = HS + p - 1;
            const int32_t H = h >= 0 ? h + 1 : NX + h + 1;
            for (int32_t L = 1; L <= LM; ++L) {
                const int32_t from = 2 * NY * ((L - 1) + LM * (p - 1));
                const int32_t to = 2 * ((L - 1) + NZH * (H - 1)) + 1;
                for (int32_t K = K0; K <= K1; ++K) {
                    const int32_t w = to + (K - 1) * section;  // 1-based words, as the checks above
                    all[w - 1] = in[from + 2 * K - 2];
                    all[w] = in[from + 2 * K - 1];
                }
            }
        }
    }
}

void transform_sections(FSpan<float> sections, int32_t NX, int32_t NZ, int32_t MH1, int32_t MH3) {
    const int32_t NZH = NZ / 2;
    const int32_t D1 = sections.size();
    const int32_t n = D1 / (NX * NZ);
    if (n < 1 || D1 != n * NX * NZ || NZ % 2 != 0) throw InternalError("transform_sections: not whole sections");
    const auto w = [&](int32_t H, int32_t K) { return 2 * NZH * ((H - 1) + NX * (K - 1)) + 1; };
    for (int32_t K = 1; K <= n; ++K) {
        for (int32_t H = 2; H <= MH1 + 1; ++H) {
            sections(w(NX - H + 2, K)) = sections(w(H, K));
            sections(w(NX - H + 2, K) + 1) = -sections(w(H, K) + 1);
        }
    }
    const Parts p = interleaved_parts(sections, D1);
    const FArray<int32_t, 5> DX = {D1, NZ, NX * NZ, 2 * (MH3 + 1), 2};
    CMPLFT(p.X, p.Y, p.NSIZE, NX, DX);
    const FArray<int32_t, 5> DZ = {D1, 2, D1, D1, NZ};
    HERMFT(p.X, p.Y, p.NSIZE, NZH, DZ);
}

FourierMap PP1(const MapTerms& terms) {
    Pp1State& st = pp1_state;
    ++st.NCALL;
    const int32_t NX = FFTDA.NPP(1), NY = FFTDA.NPP(2), NZ = FFTDA.NPP(3);
    const int32_t MH1 = FFTDA.MH(1), MH3 = FFTDA.MH(3);
    const int32_t LM = MH3 + 1;
    // The set-up guarantees these; a second caller must not leave coefficients outside the map.
    if (NZ % 2 != 0 || 2 * MH1 + 2 > NX || 2 * LM > NZ || NY < 2) KERROR(" Grid does not hold the index limits", 0, "PP1");
    const PassSizes s = pass_sizes(NX, NY, NZ, MH3);
    int32_t P1 = s.P1, P2 = s.P2, MPASS = s.MPASS;
    if (st.NCALL < 3) {
        WR24();
        aux(" Scratch file has max." + edit_I(s.NBYTES, 6) + " bytes per record");
        if (MPASS > 2 && RECYXX.NRECYR <= 1) {
            listing(" Appr. nr of intermediate Fourier-transform passes:" + edit_I(MPASS, 3));
        }
        MPASS = MPASS / std::max(1, MPASS / 4);
    }
    const bool lines = st.NCALL <= 2 && RECYXX.NRECYR <= 1 && MPASS > 1;

    FourierMap map;
    map.IMAP = terms.IMAP;
    map.IHALF = terms.IHALF;
    map.RHO.resize(NZ, NX, NY);
    HArray<float, 1> slab(2 * NY * LM * P1);
    int32_t NPASS = 0, NEX = -1;
    int32_t R = -MH1;
    do {
        if (R + P1 > MH1) P1 = MH1 - R + 1;
        const FSpan<float> planes = slab.flat().sub(1, 2 * NY * LM * P1);
        RDHKL(terms, NEX, planes, NY, LM, P1, R);
        transform_h_slab(planes, NY, LM, P1);
        place_h_slab(planes, NY, LM, P1, R, map);
        ++NPASS;
        if (lines && NPASS % MPASS == 0) {
            listing(" ");
            listing(" Intermediate Fourier transform,  pass" + edit_I(NPASS, 2));
        }
        WR24();
        R += P1;
    } while (R <= MH1);

    FFTDA.SCALEW = (map.IMAP == 5 ? 500.0f : 3000.0f) / FFTDA.SCALEW;
    map.SCALOR = FFTDA.SCALEW;
    write_map_header(SYSTA.IFILE(unit::kMap), map.SCALOR, map.IMAP, map.IHALF, NX, NZ, NY);

    R = 0;
    NPASS = 0;
    do {
        if (R + P2 > NY) P2 = NY - R;
        const FSpan<float> sections = map.sections(R, P2);
        transform_sections(sections, NX, NZ, MH1, MH3);
        OUTPUT(sections, NZ, NX, P2, R, NY, map.IHALF);
        ++NPASS;
        if (lines && NPASS % MPASS == 0) listing(edit_X(16) + "  Final transform,  pass" + edit_I(NPASS, 2));
        WR24();
        R += P2;
    } while (R < NY);
    // The set-up opens the work file with the map file, as the file rules of a run expect.
    const int32_t ISCRA = SYSTA.IFILE(unit::kBinbig);
    if (Units::instance().connected(ISCRA)) FILCLO(ISCRA, Disposition::Delete);
    return map;
}

}  // namespace tormex
