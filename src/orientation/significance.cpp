#include "orientation/significance.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "orientation/orientation_run.hpp"
#include "runtime/farray.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// The list is compacted when a row leaves this many points: a row adds at most 65, so the list
// never passes its capacity of 1234.
constexpr int32_t kCompactAt = 1169;
// Values of the significance maps (and C labels) on one printed line.
constexpr int32_t kPerLine = 19;

// Fields in lines of 19, the lines after the first led by 30 blanks.
void print_rows(const std::string& lead, const std::vector<std::string>& fields) {
    std::string line = lead;
    int32_t on_line = 0;
    for (const std::string& f : fields) {
        if (on_line == kPerLine) {
            aux(line);
            line = edit_X(30);
            on_line = 0;
        }
        line += f;
        ++on_line;
    }
    aux(line);
}

// Removes the points below the cut, keeping the order of the survivors, and gives their number.
int32_t drop_below(PointListRecord& p, int32_t MMM) {
    int32_t kept = 0;
    for (int32_t I = 1; I <= p.NPKS; ++I) {
        if (p.ISIG(I) < p.IMIN) continue;
        ++kept;
        if (kept == I) continue;
        p.NPIK(kept) = p.NPIK(I);
        p.APIK(kept) = p.APIK(I);
        p.BPIK(kept) = p.BPIK(I);
        p.CPIK(kept) = p.CPIK(I);
        p.ISIG(kept) = p.ISIG(I);
        for (int32_t J = 1; J <= MMM; ++J) p.ISIG3(kept, J) = p.ISIG3(I, J);
    }
    return kept;
}

// Keeps the list below kCompactAt points: first with the cut the rows have raised since, then
// with the cut raised by a tenth each time (by one at least, so that a small cut grows too), but
// never above the highest significance of the list: on a flat map, whose points lie within a tenth
// of each other, a cut raised past them all would empty the list and lose the best points with
// the rest. When the cut stands at the highest significance and still leaves too many, the list
// keeps its first points.
void compact(PointListRecord& p, int32_t MMM) {
    int32_t pass = 0;
    do {
        ++pass;
        if (pass > 1) {
            int32_t highest = 0;
            for (int32_t I = 1; I <= p.NPKS; ++I) highest = std::max(highest, p.ISIG(I));
            if (p.IMIN >= highest) {
                p.NPKS = kCompactAt - 1;
                break;
            }
            const int64_t raised = static_cast<int64_t>(p.IMIN) * 11 / 10;
            p.IMIN = static_cast<int32_t>(
                std::min<int64_t>(std::max<int64_t>(raised, static_cast<int64_t>(p.IMIN) + 1), highest));
        }
        p.NPKS = drop_below(p, MMM);
    } while (p.NPKS >= kCompactAt);
}

}  // namespace

int32_t map_significance(int32_t V, float AAA, float SSS) {
    const float q = 100.1f * (static_cast<float>(V) - AAA) / SSS;
    const int32_t IV = INT(q);
    return IV > 0 ? IV : 0;
}

int32_t first_run_cut(int32_t MPARIN, int32_t NPOINT) {
    int32_t IMIN = MPARIN <= 0 ? 200 : 0;
    if (NPOINT < 1000) IMIN = NPOINT / 20;
    return IMIN;
}

namespace {

// The heading of the significance step; on the first cycle the cut of the first run with it.
void significance_heading(ScandaRecord& s, PointListRecord& p, int32_t NRUN, bool print_maps) {
    p.IMIN = 0;
    if (print_maps) {
        listing(" Write MAPSIG min fun to printer LIS2");
        aux(" MAPSIG MIN. FUNCTIONS  cycle" + edit_I(NRUN, 2));
        aux("");
    }
    if (NRUN > 1) return;
    p.IMIN = first_run_cut(s.MPARIN, s.NPOINT);
    aux(" Output ABC points:");
    aux(" Function values of the minimun function are output");
    aux(" if SIGOUT (= function value / sigma)  is at least:" + edit_F(static_cast<float>(p.IMIN) / 100.0f, 6, 2));
    aux(" ISIG (= 100 * SIGOUT) is used as a figure of merit");
    aux(" The minimum value (=ISIGmin) for the first run is:" + edit_I(p.IMIN, 6));
    if (print_maps) {
        listing(" Printing of min fun maps (skip insignificant lines)");
        listing("");
    }
}

// The scan parameters of a set, under their heading before the first set.
void list_scan_parameters(const RotationMapSet& set) {
    if (set.IPAR == 1) {
        aux("");
        aux(" Scan parameters");
        aux(" Set No.    Ainit  Aincr     N" + edit_X(5) + "Binit  Bincr     N" + edit_X(5) + "Cinit  Cincr     N");
        aux("");
    }
    aux(edit_I(set.IPAR, 5) + edit_X(5) + edit_F(set.AI, 7, 2) + edit_F(set.AD, 7, 2) + edit_I(set.NA, 6) + edit_X(3) +
        edit_F(set.BI, 7, 2) + edit_F(set.BD, 7, 2) + edit_I(set.NB, 6) + edit_X(3) + edit_F(set.CI, 7, 2) +
        edit_F(set.CD, 7, 2) + edit_I(set.NC, 6) + edit_X(3));
}

// One row of a set's map as the walk over the set reaches it: the set, the row's number and its
// angles A, B, and the C angle CLAB(K) of each of its points.
struct MapRow {
    const RotationMapSet& set;
    int32_t row = 0;
    float A = 0.0f;
    float B = 0.0f;
    const FArray<float, MAXCPT>& CLAB;
};

// A row of a set's map: the significance of its points, the row printed when asked, and its
// points at or above the cut into the list. ISIGM is the highest first function met so far, and
// the row gives it back, raised when the row's is higher; the cut rises to half of it.
int32_t take_row(ScandaRecord& s, PointListRecord& p, const MapRow& r, bool print_maps, int32_t ISIGM) {
    const RotationMapSet& set = r.set;
    const int32_t row = r.row;
    const float A = r.A, B = r.B;
    const FArray<float, MAXCPT>& CLAB = r.CLAB;
    const int32_t NCR = set.NC;
    int32_t IMAXJ = 0;
    for (int32_t J = 1; J <= s.MMM; ++J) {
        for (int32_t K = 1; K <= NCR; ++K) {
            const int32_t IV = map_significance(set.value(row, J, K), s.AAA(J), s.SSS(J));
            s.LISIG()(K, J) = IV;
            if (J == 1) IMAXJ = std::max(IMAXJ, IV);
        }
    }
    // a row whose first function stays below the cut is neither printed nor used
    if (IMAXJ < p.IMIN) return ISIGM;
    if (IMAXJ >= ISIGM) {
        ISIGM = IMAXJ;
        p.IMIN = std::max(p.IMIN, ISIGM / 2);
    }
    if (print_maps) {
        for (int32_t J = 1; J <= s.MMM; ++J) {
            std::vector<std::string> values;
            for (int32_t K = 1; K <= NCR; ++K) values.push_back(edit_I(s.LISIG()(K, J), 5));
            print_rows(edit_F(A, 6, 1) + edit_F(B, 6, 1) + edit_I(s.MM(J), 6) + edit_I(IMAXJ, 6) + edit_X(6), values);
        }
    }
    for (int32_t K = 1; K <= NCR; ++K) {
        if (s.LISIG()(K, 1) < p.IMIN) continue;
        const int32_t n = ++p.NPKS;
        p.NPIK(n) = set.IPAR;
        p.APIK(n) = A;
        p.BPIK(n) = B;
        p.CPIK(n) = CLAB(K);
        p.ISIG(n) = s.LISIG()(K, 1);
        for (int32_t J = 1; J <= 3; ++J) p.ISIG3(n, J) = J <= s.MMM ? s.LISIG()(K, J) : 0;
    }
    if (p.NPKS >= kCompactAt) compact(p, s.MMM);
    return ISIGM;
}

}  // namespace

void MAPSIG(bool SWPRI, ModelSearch& work) {
    ScandaRecord& s = work.SCANDA;
    PointListRecord& p = work.points;
    const int32_t NRUN = work.NRUN;
    const bool print_maps = s.IPRSIG > 0;

    // spooled lines before the lines written straight into lis2
    WR24();
    significance_heading(s, p, NRUN, print_maps);

    int32_t ISIGM = 0;
    p.NPKS = 0;
    FArray<float, MAXCPT> CLAB;
    // the sets the map holds of those the table lists
    const int32_t MPAR = std::min(s.MPAR, static_cast<int32_t>(work.map.sets.size()));
    for (int32_t KPAR = 1; KPAR <= MPAR; ++KPAR) {
        const RotationMapSet& set = work.map.sets[static_cast<std::size_t>(KPAR - 1)];
        s.MM = set.MM;
        s.MMM = set.MMM;
        p.MMM3 = s.MMM;
        if (SWPRI) list_scan_parameters(set);
        // The angles of a set are sums of increments in single precision, as the scan forms them.
        float C = set.CI - set.CD;
        for (int32_t K = 1; K <= MAXCPT; ++K) {
            C += set.CD;
            CLAB(K) = C;
        }
        if (print_maps) {
            aux(" Parameter set no. " + edit_I(set.IPAR, 3));
            std::vector<std::string> labels;
            for (int32_t K = 1; K <= set.NC; ++K) labels.push_back(edit_F(CLAB(K), 5, 0));
            print_rows("   A     B   MIN(M)  MAX    C=", labels);
        }

        float A = set.AI - set.AD;
        int32_t row = 0;
        for (int32_t N1 = 1; N1 <= set.NA; ++N1) {
            A += set.AD;
            float B = set.BI - set.BD;
            for (int32_t N2 = 1; N2 <= set.NB; ++N2) {
                B += set.BD;
                ISIGM = take_row(s, p, MapRow{set, ++row, A, B, CLAB}, print_maps, ISIGM);
            }
        }
    }

    aux(" Nr of ABC min-fun points selected:" + edit_I(p.NPKS, 4) + " (out of" + edit_I(s.NPOINT, 5) + " points)");
    s.MPAR = 0;
}

}  // namespace tormex
