/*
 * Draws a fragment as a character picture and prints it. SCFRAG finds the x, y extent, takes a new
 * or kept scale, turns each atom into a row and column and hands its name to CURPOS, which writes
 * it or marks a collision. The lines stay in the EditScreen, beside the scale and its SCALED flag,
 * until XFLUSH copies them to the spool, so a changed fragment shows only after SCFRAG has run
 * again.
 */
#include "model_editor/fragment_screen.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/shared_records.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/process_state.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// 0 until the first screen of the process has been printed, -1 afterwards.
struct ScreenPrinted {
    int32_t M = 0;
};
TORMEX_SAVED_LOCAL(ScreenPrinted, screen_printed);

constexpr float kColumnFactor = 2.25f;
constexpr float kRowFactor = 0.75f;
constexpr float kScaleCap = 3.0f;
// Half the picture's width in columns at the chosen scale: the outermost atoms of a fragment
// scaled by x fall on columns 37 - 36 and 37 + 36.
constexpr float kSpanX = 32.0f;
// Half of 13 times the row factor 0.75 is 4.875, so a fragment scaled by its y extent reaches 5
// rows either side of row 8, rows 3 to 13.
constexpr float kSpanY = 13.0f;
constexpr int32_t kCentreColumn = 37;
constexpr int32_t kCentreRow = 8;
constexpr int32_t kLastColumn = 73;
constexpr int32_t kFirstRow = 2;
constexpr int32_t kLastRow = 14;
// The last column a spooled line carries.
constexpr int32_t kShownColumns = 72;

// Characters of a label: up to its last non-blank one; a blank label counts as six.
int32_t label_length(const FStr<6>& STRING) {
    int32_t LS = 6;
    while (LS > 0 && STRING(LS) == ' ') --LS;
    return LS == 0 ? 6 : LS;
}

}  // namespace

void SCFRAG(const EditFragment& frag, EditScreen& scr) {
    for (int32_t L = 2; L <= kLastRow; ++L) scr.AL(L).blank();
    const int32_t NAT = frag.NAT;
    const auto a = fragment_sites(frag);
    float XMIN = 100000.0f;
    float YMIN = 100000.0f;
    float XMAX = -100000.0f;
    float YMAX = -100000.0f;
    for (int32_t I = 1; I <= NAT; ++I) {
        XMIN = std::min(XMIN, a.x(I));
        XMAX = std::max(XMAX, a.x(I));
        YMIN = std::min(YMIN, a.y(I));
        YMAX = std::max(YMAX, a.y(I));
    }
    const float XMID = (XMIN + XMAX) / 2.0f;
    const float YMID = (YMIN + YMAX) / 2.0f;
    const float XRANGE = std::fabs(XMAX - XMIN);
    const float YRANGE = std::fabs(YMAX - YMIN);
    const float SCMAX = kScaleCap;
    float XSCALE = SCMAX;
    float YSCALE = SCMAX;
    // Below 32 / 3, about 10.67, the cap of 3 stands, which also keeps the zero range of a single
    // atom out of the division. An x range of 16 gives 2 and a y range of 13 gives 1; the smaller
    // scale, 1, fits both directions.
    if (XRANGE >= kSpanX / SCMAX) XSCALE = kSpanX / XRANGE;
    if (YRANGE >= kSpanY / SCMAX) YSCALE = kSpanY / YRANGE;
    if (!scr.SCALED) scr.SCALEF = std::min(XSCALE, YSCALE);
    const float SCALEF = scr.SCALEF;
    for (int32_t I = 1; I <= NAT; ++I) {
        const float P = (a.x(I) - XMID) * kColumnFactor;
        const float Q = (a.y(I) - YMID) * kRowFactor;
        const FStr<6>& name = frag.ATNAME(I);
        int32_t IC = kCentreColumn + NINT(P * SCALEF);
        int32_t IL = kCentreRow - NINT(Q * SCALEF);
        IC = std::clamp(IC, 1, kLastColumn);
        // A six-character name starts in column 67 at the latest, a one-character name in column
        // 72.
        IC = std::min(IC, kShownColumns + 1 - label_length(name));
        IL = std::clamp(IL, kFirstRow, kLastRow);
        CURPOS(scr.AL, IL, IC, name);
    }
    scr.SCALED = true;
}

void CURPOS(FSpan<FStr<kScreenWidth>> AL, int32_t IL, int32_t IC, const FStr<6>& STRING) {
    FStr<kScreenWidth>& line = AL(IL);
    const int32_t LS = label_length(STRING);
    const int32_t last = std::min(IC + LS - 1, kScreenWidth);
    // Only the label's own cells are tested, so two names may stand side by side with no blank
    // between them.
    if (is_blank(line.sub(IC, last))) {
        line.set_sub(IC, last, STRING.sub(1, last - IC + 1));
        return;
    }
    // With "C12" in columns 40 to 42 and a new label at 41, this loop clears 40, the next clears
    // 41 and 42, and "*" goes to 41.
    for (int32_t K = IC - 1; K >= 1 && line(K) != ' '; --K) line(K) = ' ';
    for (int32_t K = IC; K <= kScreenWidth && line(K) != ' '; ++K) line(K) = ' ';
    line(IC) = '*';
}

void XFLUSH(const EditScreen& scr) {
    constexpr int32_t MAL = kScreenLines;
    if (screen_printed.M == 0) {
        screen(" If your terminal does not scroll, then ....");
        screen(" clear your screen before entering an edit command.");
        screen_printed.M = -1;
    }
    screen(scr.AL(1).view());
    int32_t first = 13;
    for (int32_t L = 2; L <= 12; ++L) {
        if (!scr.AL(L).is_blank()) {
            first = L;
            break;
        }
    }
    // Blank lines inside the picture are printed too, since dropping them would shift the rows
    // against each other.
    for (int32_t L = first; L <= 13; ++L) screen(scr.AL(L).view());
    for (int32_t L = 14; L <= MAL; ++L) {
        if (!scr.AL(L).is_blank()) screen(scr.AL(L).view());
    }
}

}  // namespace tormex
