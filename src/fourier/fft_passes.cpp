#include "fourier/fft_passes.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "fourier/coefficient_input.hpp"
#include "fourier/fft_complex.hpp"
#include "fourier/fft_hermitian.hpp"
#include "fourier/fourier_records.hpp"
#include "fourier/map_file.hpp"
#include "kernel/blank_record.hpp"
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

void read_work_record(int32_t ISCRA, std::string& rec) {
    Units& u = Units::instance();
    if (!u.connected(ISCRA) || !u.read_record(ISCRA, rec)) {
        KERROR(" Work file binbig ends before the transform has read it all", 0, "READHL");
    }
}

// Takes one record holding, for l outermost, y-line and the named h positions innermost, the
// complex values; the record must hold exactly those.
void read_into(FSpan<float> X, int32_t NX, int32_t NZ, int32_t NY, int32_t LM, int32_t ISCRA,
               const FArray<int32_t, 256>& pos, int32_t npos) {
    std::string rec;
    read_work_record(ISCRA, rec);
    const std::size_t want = 8u * static_cast<std::size_t>(LM) * static_cast<std::size_t>(NY) *
                             static_cast<std::size_t>(npos);
    if (rec.size() != want) KERROR(" Work file binbig record of the wrong length", 0, "READHL");
    std::size_t at = 0;
    for (int32_t L = 1; L <= LM; ++L) {
        for (int32_t K = 1; K <= NY; ++K) {
            for (int32_t p = 1; p <= npos; ++p) {
                const int32_t H = pos(p);
                const int32_t w = 2 * ((L - 1) + NZ * ((H - 1) + NX * (K - 1))) + 1;
                float re, im;
                std::memcpy(&re, rec.data() + at, 4);
                std::memcpy(&im, rec.data() + at + 4, 4);
                at += 8;
                X(w) = re;
                X(w + 1) = im;
            }
        }
    }
}

void skip_records(int32_t ISCRA, int32_t n) {
    std::string rec;
    for (int32_t i = 0; i < n; ++i) read_work_record(ISCRA, rec);
}

}  // namespace

int32_t pass_work_words(int32_t NX, int32_t NY, int32_t NZ) {
    const double prod = 0.25 * static_cast<double>(NX) * NY * NZ * RECMAX;
    const int32_t MAXSIZ = INT(std::sqrt(prod));
    return std::min(kFftWorkWords - 1, MAXSIZ);
}

PassSizes pass_sizes(int32_t NX, int32_t NY, int32_t NZ, int32_t MH3) {
    PassSizes s;
    s.NSIZE = pass_work_words(NX, NY, NZ);
    s.P1 = s.NSIZE / ((MH3 + 1) * NY * 2);
    s.P2 = s.NSIZE / (NX * NZ);
    s.MPASS = std::max(1, NX / std::max(1, s.P1));
    s.NBYTES = (MH3 + 1) * s.P1 * s.P2 * 8 + 8;
    return s;
}

void WRITEY(FSpan<const float> X, int32_t NY, int32_t NZ, int32_t NX, int32_t SIZE, int32_t ISCRA) {
    Units& u = Units::instance();
    if (!u.connected(ISCRA)) KERROR(" Work file binbig is not open", 0, "WRITEY");
    int32_t Q = 0;
    std::string rec;
    do {
        const int32_t P = std::min(SIZE, NY - Q);
        rec.clear();
        rec.reserve(8u * static_cast<std::size_t>(NZ * P * NX));
        for (int32_t L = 1; L <= NZ; ++L) {
            for (int32_t K = Q + 1; K <= Q + P; ++K) {
                for (int32_t H = 1; H <= NX; ++H) {
                    const int32_t w = 2 * ((K - 1) + NY * ((L - 1) + NZ * (H - 1))) + 1;
                    const float re = X(w), im = X(w + 1);
                    char b[8];
                    std::memcpy(b, &re, 4);
                    std::memcpy(b + 4, &im, 4);
                    rec.append(b, 8);
                }
            }
        }
        u.write_record(ISCRA, rec);
        Q += P;
    } while (Q < NY);
}

void READHL(FSpan<float> X, int32_t NX, int32_t NZ, int32_t NY, int32_t HMAX, int32_t LMAX, int32_t SIZE,
            int32_t SKIP, int32_t RECS, int32_t ISCRA) {
    const int32_t LM = LMAX + 1;
    int32_t P = SIZE;
    int32_t HU = NX - HMAX;
    FArray<int32_t, 256> pos;
    const auto positions = [&](int32_t a, int32_t b, int32_t c, int32_t d) {
        int32_t n = 0;
        for (int32_t h = a; h <= b; ++h) pos(++n) = h;
        for (int32_t h = c; h <= d; ++h) pos(++n) = h;
        return n;
    };
    skip_records(ISCRA, SKIP);
    while (HU + P <= NX) {
        read_into(X, NX, NZ, NY, LM, ISCRA, pos, positions(HU + 1, HU + P, 1, 0));
        HU += P;
        skip_records(ISCRA, RECS);
    }
    bool done = false;
    if (HU == NX) {
        HU = 0;
    } else {
        const int32_t HL = HU + 1;
        HU = std::min(HU + P - NX, HMAX + 1);
        read_into(X, NX, NZ, NY, LM, ISCRA, pos, positions(HL, NX, 1, HU));
        if (HU == HMAX + 1) done = true;
        else skip_records(ISCRA, RECS);
    }
    while (!done) {
        P = std::min(P, HMAX + 1 - HU);
        read_into(X, NX, NZ, NY, LM, ISCRA, pos, positions(HU + 1, HU + P, 1, 0));
        HU += P;
        if (HU == HMAX + 1) break;
        skip_records(ISCRA, RECS);
    }
    const auto w = [&](int32_t L, int32_t H, int32_t K) { return 2 * ((L - 1) + NZ * ((H - 1) + NX * (K - 1))) + 1; };
    for (int32_t K = 1; K <= NY; ++K) {
        for (int32_t H = 2; H <= HMAX + 1; ++H) {
            X(w(1, NX - H + 2, K)) = X(w(1, H, K));
            X(w(1, NX - H + 2, K) + 1) = -X(w(1, H, K) + 1);
        }
        if (NX - HMAX >= HMAX + 2) {
            for (int32_t H = HMAX + 2; H <= NX - HMAX; ++H)
                for (int32_t L = 1; L <= LM; ++L) X(w(L, H, K)) = X(w(L, H, K) + 1) = 0.0f;
        }
        if (LM < NZ) {
            for (int32_t H = 1; H <= NX; ++H)
                for (int32_t L = LM + 1; L <= NZ; ++L) X(w(L, H, K)) = X(w(L, H, K) + 1) = 0.0f;
        }
    }
}

void PP1() {
    Pp1State& st = pp1_state;
    ++st.NCALL;
    const int32_t NX = FFTDA.NPP(1), NY = FFTDA.NPP(2), NZ = FFTDA.NPP(3);
    const int32_t MH1 = FFTDA.MH(1), MH3 = FFTDA.MH(3);
    PassSizes s = pass_sizes(NX, NY, NZ, MH3);
    // The set-up refuses such grids; a second caller must not make the passes stop advancing.
    if (s.P1 < 1 || s.P2 < 1 || NZ % 2 != 0) KERROR(" Grid does not fit the transform work area", 0, "PP1");
    const int32_t NSIZE = s.NSIZE;
    int32_t P1 = s.P1, P2 = s.P2, MPASS = s.MPASS;
    if (st.NCALL < 3) {
        WR24();
        aux(" Scratch file has max." + edit_I(s.NBYTES, 6) + " bytes per record");
        if (MPASS > 2 && RECYXX.NRECYR <= 1) {
            listing(" Appr. nr of intermediate Fourier-transform passes:" + edit_I(MPASS, 3));
        }
        MPASS = MPASS / std::max(1, MPASS / 4);
    }
    FSpan<float> W = BLANK.view<float>(1, kFftWorkWords);
    FSpan<float> WX = W.sub(1, NSIZE), WY = W.sub(2, NSIZE);
    const int32_t ISCRA = SYSTA.IFILE(unit::kBinbig);
    Units& u = Units::instance();
    if (!u.connected(ISCRA)) KERROR(" Work file binbig is not open", 0, "PP1");
    const bool lines = st.NCALL <= 2 && RECYXX.NRECYR <= 1 && MPASS > 1;

    int32_t NPASS = 0, NEX = -1;
    u.rewind(ISCRA);
    int32_t R = -MH1;
    do {
        if (R + P1 > MH1) P1 = MH1 - R + 1;
        RDHKL(NEX, W.sub(1, 2 * NY * (MH3 + 1) * P1), NY, MH3 + 1, P1, R);
        const int32_t D1 = 2 * NY * (MH3 + 1) * P1;
        const FArray<int32_t, 5> D = {D1, 2, D1, D1, 2 * NY};
        CMPLFT(WX, WY, NSIZE, NY, D);
        WRITEY(W, NY, MH3 + 1, P1, P2, ISCRA);
        ++NPASS;
        if (lines && NPASS % MPASS == 0) {
            listing(" ");
            listing(" Intermediate Fourier transform,  pass" + edit_I(NPASS, 2));
        }
        WR24();
        R += P1;
    } while (R <= MH1);

    FFTDA.SCALEW = (SYSTA.kstat(StatusWord::IMAP) == 5 ? 500.0f : 3000.0f) / FFTDA.SCALEW;
    const float SCALOR = FFTDA.SCALEW;
    write_map_header(SYSTA.IFILE(unit::kMap), SCALOR, SYSTA.kstat(StatusWord::IMAP), SYSTA.key(KeyWord::IHALF), NX, NZ, NY);

    u.rewind(ISCRA);
    int32_t SKIP = 0;
    R = 0;
    P1 = s.P1;
    const int32_t RECS = (NY - 1) / P2;
    NPASS = 0;
    do {
        if (R + P2 > NY) P2 = NY - R;
        READHL(W, NX, NZ / 2, P2, MH1, MH3, P1, SKIP, RECS, ISCRA);
        if (R + P2 < NY) u.rewind(ISCRA);
        ++SKIP;
        const int32_t D1 = NX * NZ * P2;
        const FArray<int32_t, 5> DX = {D1, NZ, NX * NZ, 2 * (MH3 + 1), 2};
        CMPLFT(WX, WY, NSIZE, NX, DX);
        const FArray<int32_t, 5> DZ = {D1, 2, D1, D1, NZ};
        HERMFT(WX, WY, NSIZE, NZ / 2, DZ);
        OUTPUT(W.sub(1, NZ * NX * P2), NZ, NX, P2, R, NY);
        ++NPASS;
        if (lines && NPASS % MPASS == 0) listing(edit_X(16) + "  Final transform,  pass" + edit_I(NPASS, 2));
        WR24();
        R += P2;
    } while (R < NY);
    FILCLO(ISCRA, Disposition::Delete);
}

}  // namespace tormex
