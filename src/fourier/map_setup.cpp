#include "fourier/map_setup.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "calculation/calculation_records.hpp"
#include "fourier/coefficient_input.hpp"
#include "fourier/fft_passes.hpp"
#include "fourier/fourier_records.hpp"
#include "fourier/peak_search.hpp"
#include "kernel/control_data.hpp"
#include "kernel/crystal_data_loader.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/program_frame.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "supervisor/road_state.hpp"

namespace tormex {

namespace {

const FArray<FStr<6>, 16> LCONDA = {
    FStr<6>("VOZO"),   FStr<6>("PRIMAP"), FStr<6>("GRID"), FStr<6>("MAXXYZ"), FStr<6>("MINXYZ"), FStr<6>("MAXHKL"),
    FStr<6>("GRIDMO"), FStr<6>("PEAKS"),  FStr<6>("PROJEC"), FStr<6>("DOUT"), FStr<6>("DMIN"),   FStr<6>("DMAX"),
    FStr<6>("AMIN"),   FStr<6>("AMAX"),   FStr<6>("dummy$"), FStr<6>("NORECY")};

// Working values of the set-up, reset at the start of every call.
struct FftinState {
    float FACTOR = 0.25f;
    int32_t IACTOR = 0;
    FArray<int32_t, 3> IGM3;
};
TORMEX_SAVED_LOCAL(FftinState, fftin_state);

std::string spacing_line(float factor) {
    return " The GRID spacing is approximately" + edit_F(factor, 6, 3) + " Angstrom";
}

void apply_card(int32_t KEND, FftinState& st) {
    const auto num = [](int i) { return SYSTA.FNUM(i); };
    switch (KEND) {
        case 2: SYSTC.set(RunSwitch::PRIMAP, true); break;
        case 3:
            st.FACTOR = num(1);
            st.IACTOR = 1;
            break;
        case 4:
            for (int i = 1; i <= 3; ++i) FFTDA.XLMAX(i) = std::min(num(i), 1.0f);
            break;
        case 5:
            for (int i = 1; i <= 3; ++i) FFTDA.XLMIN(i) = std::max(num(i), 0.0f);
            break;
        case 7:
            for (int i = 1; i <= 3; ++i) {
                if (num(i) >= 1.0f) st.IGM3(i) = NINT(num(i));
                const int32_t m = st.IGM3(i);
                if (m != 1 && m != 2 && m != 3 && m != 4 && m != 6) KERROR("BAD GRIDMO CARD", 6, "FFTIN");
            }
            break;
        case 8: SEARDA.NPIC = INT(num(1)); break;
        case 9: SEARDA.NATIN = INT(num(1)); break;
        case 10: SEARDA.DMOUT = num(1); break;
        case 11: SEARDA.DMINB = num(1); break;
        case 12: SEARDA.DMAXB = num(1); break;
        case 13: SEARDA.ANGM(1) = num(1); break;
        case 14: SEARDA.ANGM(2) = num(1); break;
        case 16: SYSTC.set(RunSwitch::NORECY, true); break;
        default: break;  // VOZO, MAXHKL and the place holder have no effect
    }
}

// Translations of the operators in twelfths of the cell edges: the translation phase shifts of
// the coefficient input are exact only for those, so any other translation is refused here.
void check_twelfths() {
    for (int32_t j = 1; j <= CRYSA.NSYMM; ++j) {
        for (int i = 1; i <= 3; ++i) {
            const float t12 = 12.0f * CRYSA.TSYMM(i, j);
            if (std::fabs(t12 - static_cast<float>(NINT(t12))) > 1.0e-3f) {
                WR24();
                aux(" Operator" + edit_I(j, 3) + " has a translation" + edit_F(CRYSA.TSYMM(i, j), 9, 5) +
                    " that is not a multiple of 1/12");
                KERROR(" Symmetry translation not a multiple of 1/12", 0, "FFTIN");
            }
        }
    }
}


// The values of a set-up before the control data: spacing 0.25 A, grid multiples 1, 1, 2, the
// whole cell, no peak-search parameters given.
void reset_map_setup(FftinState& st) {
    st.IACTOR = 0;
    st.FACTOR = 0.25f;
    st.IGM3 = {1, 1, 2};
    for (int i = 1; i <= 3; ++i) {
        FFTDA.XLMIN(i) = 0.0f;
        FFTDA.XLMAX(i) = 1.0f;
    }
    SEARDA.NPIC = 0;
    SEARDA.NATIN = 0;
    SEARDA.DMOUT = SEARDA.DMINB = SEARDA.DMAXB = -1.0f;
    SEARDA.ANGM(1) = SEARDA.ANGM(2) = -1.0f;
    XDATX.NAT = 0;
    SEARDA.NATREC = SEARDA.NATX = SEARDA.NATSN = 0;
}

void read_vozo_cards(FftinState& st) {
    const int32_t ICOND = SYSTA.IFILE(unit::kControlData);
    for (;;) {
        int32_t KEND = 0;
        RDCOND(ICOND, LCONDA, 16, KEND);
        if (KEND <= 0) break;
        apply_card(KEND, st);
    }
    FILCLO(ICOND, Disposition::Keep);
}

// The work file and the map file (FMAPT for a translation map), and the index limits of the
// coefficients.
void open_map_files(int32_t IMAP) {
    aux(" Option IMAP = " + edit_I(IMAP, 2));
    if (XDATX.R2X > 0.001f && XDATX.R2X < 99.0f) listing(edit_X(48) + " ----------   R2 =" + edit_F(XDATX.R2X, 6, 3));
    int32_t kinq = 0;
    FILINQ(SYSTA.IFILE(unit::kBinbig), "BINBIG", Form::Unformatted, Access::Output, kinq);
    FILINQ(SYSTA.IFILE(unit::kMap), IMAP == kMapTranslation ? "FMAPT" : "FMAP", Form::Unformatted, Access::Output, kinq);
    for (int i = 1; i <= 3; ++i) FFTDA.MH(i) = NINT(XDATX.HKLMAX(i));
}

// The crystal data as the map type needs them, and the half-map flag IHALF: a Patterson map is
// centrosymmetric without translations; a Fourier or difference map keeps the space group.
void symmetry_of_map(int32_t IMAP, int32_t& IHALF) {
    RDCRYS(SYSTA.IFILE(unit::kCrystalData));
    IHALF = 0;
    if (IMAP == kMapPattersonOrient || IMAP == kMapPattersonHolva) {
        CRYSA.ICENT = 2;
        CRYSA.IMULT = CRYSA.NSYMM * 2 * CRYSA.NLATT;
        for (int j = 1; j <= 24; ++j)
            for (int i = 1; i <= 3; ++i) CRYSA.TSYMM(i, j) = 0.0f;
        listing(" ");
        listing(IMAP == kMapPattersonOrient ? " PATOR: sharpened Patterson for program ORIENT"
                                            : " Sharpened Patterson for program HOLVA");
        IHALF = patterson_half_map_flag(CRYSA.ILAUE, CRYSA.IUNIQ);
    } else if (IMAP == kMapFourier || IMAP == kMapDifference) {
        IHALF = fourier_half_map_flag();
        check_twelfths();
    } else if (IMAP == kMapTranslation) {
        KERROR(" IMAP=5 not accepted!", 215, "FFTIN");
    } else {
        stop_code(302);
    }
}

// The index limits must be known and the spacing usable before any grid is searched: a limit
// of 0 would leave the resolution rule without a finite value, a spacing of 0 or beyond twice
// a cell edge no count to raise.
void check_limits_and_spacing(const FftinState& st) {
    for (int i = 1; i <= 3; ++i) {
        if (FFTDA.MH(i) < 0) KERROR(" Negative index limit (MAXHKL) for the Fourier map", 0, "FFTIN");
    }
    if (st.IACTOR == 1) {
        const float shortest = std::min({CRYSA.CELL(1), CRYSA.CELL(2), CRYSA.CELL(3)});
        if (!(st.FACTOR > 0.0f) || st.FACTOR > 2.0f * shortest) {
            aux(" GRID" + edit_F(st.FACTOR, 9, 3) + " does not give a grid for this cell (shortest edge" +
                edit_F(shortest, 8, 3) + ")");
            KERROR(" GRID must lie above 0 and below twice the shortest cell edge", 0, "FFTIN");
        }
    }
}

// Without a GRID card the spacing follows the cell (a large Patterson cell gets a coarser grid)
// and the index limits: a quarter of the finest resolution, less a margin.
void spacing_from_resolution(FftinState& st, int32_t IMAP) {
    if ((IMAP == kMapPattersonOrient || IMAP == kMapPattersonHolva) && CRYSA.VOLUM > 4000.0f) {
        const float RESOL = 0.3f * std::cbrt(CRYSA.VOLUM / 4000.0f);
        if (RESOL >= st.FACTOR) {
            st.FACTOR = RESOL;
            aux(spacing_line(st.FACTOR));
        }
    }
    float RESOL = 1.0e30f;
    for (int i = 1; i <= 3; ++i) {
        if (FFTDA.MH(i) > 0) RESOL = std::min(RESOL, CRYSA.CELL(i) / static_cast<float>(FFTDA.MH(i)));
    }
    RESOL *= 0.25f;
    if (RESOL < 1.0e29f && RESOL >= st.FACTOR) {
        if (RESOL < st.FACTOR + 0.06f) RESOL = st.FACTOR + 0.01f;
        else RESOL = RESOL - 0.05f;
        st.FACTOR = RESOL;
        listing(spacing_line(st.FACTOR));
    }
}

void adjust_grid_multiples(FftinState& st, int32_t IHALF) {
    if (st.IGM3(3) == 1 && IHALF != 0) st.IGM3(2) = 2;
    // The z transform works on NZ/2 complex points: an odd z multiple would give an odd NZ.
    if (st.IGM3(3) % 2 != 0) {
        st.IGM3(3) *= 2;
        aux(" GRIDMO for z raised to" + edit_I(st.IGM3(3), 2) + ": the number of z grid points must be even");
    }
}

// The grid counts from the spacing, the spacing widened until NX and one x-z plane of the peak
// search fit.
void choose_grid_counts(FftinState& st, int32_t KUSER1) {
    for (;;) {
        for (int i = 1; i <= 3; ++i) {
            FFTDA.NPP(i) = INT(CRYSA.CELL(i) / st.FACTOR + 0.5f);
            FFTDA.NPP(i) = raise_grid_count(FFTDA.NPP(i), st.IGM3(i));
        }
        aux(spacing_line(st.FACTOR));
        if (FFTDA.NPP(1) > kMaxMapNx) {
            aux(" NX GREATER THAN 250 (SEE SUBR. -OUTPUT-). RESET.");
            aux(" ");
            st.FACTOR = st.FACTOR * static_cast<float>(FFTDA.NPP(1)) / 245.0f;
            continue;
        }
        const int32_t plane = (FFTDA.NPP(1) + 2) * (FFTDA.NPP(3) + 2);
        if (plane >= KUSER1) {
            st.FACTOR = st.FACTOR * std::sqrt(static_cast<float>(plane) / static_cast<float>(KUSER1)) * 1.02f;
            listing(" TOO MANY GRID POINTS FOR PEAK SEARCH. RESET.");
            listing(" ");
            aux(" TOO MANY GRID POINTS FOR PEAK SEARCH. RESET.");
            aux(" ");
            continue;
        }
        break;
    }
}

// An index limit the grid cannot sample (fewer than 2 MH + 2 points) is lowered, one axis at a
// time, each change listed with the limits and counts.
void fit_index_limits_to_grid() {
    for (;;) {
        aux(" Maximum indices allowed   h:" + edit_I(FFTDA.MH(1), 4) + "    k:" + edit_I(FFTDA.MH(2), 4) +
            "    l:" + edit_I(FFTDA.MH(3), 4));
        aux(" Number of grid points    Nx:" + edit_I(FFTDA.NPP(1), 4) + "   Ny:" + edit_I(FFTDA.NPP(2), 4) +
            "   Nz:" + edit_I(FFTDA.NPP(3), 4));
        bool reset = false;
        for (int i = 1; i <= 3; ++i) {
            if (FFTDA.NPP(i) < 2 * FFTDA.MH(i) + 2) {
                FFTDA.MH(i) = FFTDA.NPP(i) / 2 - 1;
                aux(" ");
                aux(" Reset MAXHKL:");
                reset = true;
                break;
            }
        }
        if (!reset) break;
    }
}

}  // namespace

bool grid_count_accepted(int32_t n) {
    if (n < 2) return false;
    int32_t m = n;
    for (int32_t f : {2, 3, 4, 5}) {
        while (m % f == 0) {
            m /= f;
            if (m == 1) return true;
        }
    }
    return m == 1;
}

int32_t raise_grid_count(int32_t n, int32_t multiple) {
    if (n < 1) n = multiple;
    if (n % multiple != 0) n = (n / multiple + 1) * multiple;
    while (!grid_count_accepted(n)) n += multiple;
    return n;
}

int32_t fourier_half_map_flag() {
    if (CRYSA.ICENT == 2) return -1;
    const int32_t l = CRYSA.ILATT;
    if (l != 1 && l != 3) return 1;
    int32_t ihalf = 0;
    for (int32_t ii = 1; ii <= CRYSA.NSYMM; ++ii) {
        if (CRYSA.TSYMM(2, ii) < 0.01f && CRYSA.IRSYMM(2, 2, ii) == -1) ihalf = -1;
        if (std::fabs(CRYSA.TSYMM(2, ii) - 0.5f) < 0.01f && CRYSA.IRSYMM(2, 2, ii) == 1) ihalf = 1;
    }
    return ihalf;
}

int32_t patterson_half_map_flag(int32_t ILAUE, int32_t IUNIQ) {
    if (ILAUE == 2) return IUNIQ == 3 ? 0 : -1;
    if (ILAUE == 3 || ILAUE == 5 || ILAUE == 13 || ILAUE == 14) return -1;
    return 0;
}

void FFTIN(int32_t KUSER1) {
    FftinState& st = fftin_state;
    WR24();
    reset_map_setup(st);
    read_vozo_cards(st);
    const int32_t IMAP = SYSTA.kstat(StatusWord::IMAP);
    open_map_files(IMAP);
    int32_t& IHALF = SYSTA.key(KeyWord::IHALF);
    symmetry_of_map(IMAP, IHALF);
    check_limits_and_spacing(st);
    if (st.IACTOR != 1) spacing_from_resolution(st, IMAP);
    adjust_grid_multiples(st, IHALF);
    choose_grid_counts(st, KUSER1);
    fit_index_limits_to_grid();
    if (SYSTC.on(RunSwitch::PRIMAP) && SYSTC.on(RunSwitch::SWPRI)) {
        aux(" FOURIER MAP TO BE PRINTED FROM:");
        aux(" X =  0.0  TO" + edit_F(FFTDA.XLMAX(1), 7, 3) + ",  Y =  0.0  TO" + edit_F(FFTDA.XLMAX(2), 7, 3) +
            ",  Z =  0.0  TO" + edit_F(FFTDA.XLMAX(3), 7, 3));
    }
}

MapTerms process_map_terms() {
    return MapTerms{CRYSA, SYSTA.kstat(StatusWord::IMAP), SYSTA.key(KeyWord::IHALF)};
}

void VOZO() {
    KEPROG("VOZO");
    listing(edit_X(65) + "RUN" + edit_I(SYSTA.kstat(StatusWord::IRUN), 4));
    const RoadAtStart road_now = road_at_start();
    if (road_now.before_final_expansion) listing(edit_X(59) + "atoms set" + edit_I(road_now.set_under_expansion, 4));
    FFTIN(kUser1);
    const FourierMap map = PP1(process_map_terms());
    SEARCH(map, road_now);
    if (SYSTA.key(KeyWord::IDOKA) != 17) KEPROX();
}

}  // namespace tormex
