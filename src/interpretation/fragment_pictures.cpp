// Line-printer pictures of one fragment: its atoms, labelled by their numbers, projected onto the
// least-squares plane, a plane orthogonal to it and the most-squares plane, 124 characters a line.
#include <algorithm>
#include <cmath>
#include <string>

#include "fourier/fourier_records.hpp"
#include "fourier/peak_helpers.hpp"
#include "interpretation/interpretation_steps.hpp"
#include "interpretation/overlay_views.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/coordinates.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/peak_list.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/conversions.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"

namespace tormex {

namespace {

// The listing spool carries 72 characters a line; a picture line has 124, so pictures meant for
// both listings go to them directly (the spool is flushed first, which keeps the order).
struct PictureOutput {
    int32_t IPRY;
    void operator()(const std::string& line) const {
        if (IPRY == unit::kListingSpool) {
            put_line(unit::kLis1, line);
            put_line(unit::kLis2, line);
        } else {
            put_line(IPRY, line);
        }
    }
};

// A point in the pictures' own orthogonal frame, in A: axis 2 along b, c in the plane of axes 2
// and 3. It is not the frame of CRYSA.FRAC2C (a along x), so it is a type of its own, not a
// Cartesian.
struct PictureFrame : detail::CoordinateTriple<PictureFrame> {
    using CoordinateTriple::CoordinateTriple;
};

// The matrix of the picture frame, made from the cell.
class PictureAxes {
public:
    PictureAxes() {
        const float D2R = SEARDA.D2R;
        const float a = CRYSA.CELL(1), b = CRYSA.CELL(2), c = CRYSA.CELL(3);
        const float al = CRYSA.CELL(4) * D2R, be = CRYSA.CELL(5) * D2R, ga = CRYSA.CELL(6) * D2R;
        const float COSW = (std::cos(be) - std::cos(al) * std::cos(ga)) / (std::sin(al) * std::sin(ga));
        const float SINW = std::sqrt(std::max(0.0f, 1.0f - COSW * COSW));
        A11 = a * std::sin(ga) * SINW, A21 = a * std::cos(ga), A22 = b, A23 = c * std::cos(al);
        A31 = a * std::sin(ga) * COSW, A33 = c * std::sin(al);
    }
    PictureFrame of(const Fractional& f) const {
        const float x = f(1), y = f(2), z = f(3);
        return PictureFrame(A11 * x, A21 * x + A22 * y + A23 * z, A31 * x + A33 * z);
    }

private:
    float A11 = 0.0f, A21 = 0.0f, A22 = 0.0f, A23 = 0.0f, A31 = 0.0f, A33 = 0.0f;
};

// XA: the point of each atom of the fragment in the picture frame, column I for atom I.
class PicturePoints {
public:
    PicturePoints() = default;
    explicit PicturePoints(FSpan2<float> t) : t_(t) {}
    PictureFrame point(int32_t I) const {
        PictureFrame p;
        for (int32_t k = 1; k <= 3; ++k) p(k) = t_(k, I);
        return p;
    }
    void set(int32_t I, const PictureFrame& p) const {
        for (int32_t k = 1; k <= 3; ++k) t_(k, I) = p(k);
    }

private:
    FSpan2<float> t_;
};

// XB: the atoms drawn, on the principal axes (rows 1 to 3) with the atom's number behind them, in
// the layout SORT orders.
class AxisTable {
public:
    static constexpr int32_t kAtomRow = 4;
    AxisTable() = default;
    explicit AxisTable(FSpan2<float> t) : t_(t) {}
    float& along(int32_t axis, int32_t K) const { return t_(axis, K); }
    // The atom's number, as a real.
    float& atom(int32_t K) const { return t_(kAtomRow, K); }
    FSpan2<float> rows() const { return t_; }

private:
    FSpan2<float> t_;
};

// One fragment's pictures: its atoms in the picture frame (XA) and on the principal axes of their
// scatter (XB), both over the contact blocks; the ranges along those axes, the axes down (N1) and
// across (N2) the page, and the scale (characters per A).
struct FragmentPicture {
    int32_t NOFRAG = 0;
    FSpan<int32_t> IFRAG;
    PicturePoints XA;
    AxisTable XB;
    FArray<float, 3> XMAX, XMIN;
    int32_t NUM = 0;
    int32_t N1 = 2, N2 = 1;
    float SCALEP = 0.0f;
};

// The fragment's members in the picture frame, with their sums and sums of products for the
// scatter matrix B. Gives the number of members the atom list holds.
int32_t fragment_scatter(FragmentPicture& p, FArray<float, 3>& SUM, FArray<float, 3, 3>& B) {
    const PictureAxes axes;
    const ConstPeakList peaks = ATOMX.ATX4;
    int32_t members = 0;
    for (int32_t I = 1; I <= XDATX.NAT; ++I) {
        if (p.IFRAG(I) != p.NOFRAG) continue;
        ++members;
        const PictureFrame q = axes.of(peaks.position(I));
        p.XA.set(I, q);
        for (int J = 1; J <= 3; ++J) {
            SUM(J) += q(J);
            for (int K = 1; K <= 3; ++K) B(J, K) += q(J) * q(K);
        }
    }
    return members;
}

// The first NUM members on the eigenvectors of the scatter about the centroid, largest eigenvalue
// first (the normal of the least-squares plane third), and their ranges.
void principal_axis_coordinates(FragmentPicture& p, FArray<float, 3, 3>& B, const FArray<float, 3>& SUM,
                                int32_t members) {
    FArray<float, 3, 3> V;
    FArray<int32_t, 3> IND;
    KERNZA(-10000.0f, p.XMAX, 3);
    KERNZA(10000.0f, p.XMIN, 3);
    const float ANUM = static_cast<float>(members);
    for (int J = 1; J <= 3; ++J)
        for (int K = 1; K <= 3; ++K) B(J, K) -= SUM(J) * SUM(K) / ANUM;
    EIGEN(B, V, IND);
    int32_t K = 0;
    for (int32_t I = 1; I <= XDATX.NAT && K < p.NUM; ++I) {
        if (p.IFRAG(I) != p.NOFRAG) continue;
        ++K;
        p.XB.atom(K) = static_cast<float>(I);
        const PictureFrame q = p.XA.point(I);
        for (int J = 1; J <= 3; ++J) {
            const int col = IND(J);
            p.XB.along(J, K) = V(1, col) * q(1) + V(2, col) * q(2) + V(3, col) * q(3);
            p.XMAX(J) = std::max(p.XMAX(J), p.XB.along(J, K));
            p.XMIN(J) = std::min(p.XMIN(J), p.XB.along(J, K));
        }
    }
}

// The longest axis goes down the page when at 2 cm/A it would not fit across; the scale fits the
// longer of the two in-plane ranges into 115 characters, at most 9.84 characters per A (2.5 cm/A).
void choose_picture_scale(FragmentPicture& p) {
    const float extent1 = p.XMAX(1) - p.XMIN(1);
    if (extent1 > 0.0f && 115.0f / extent1 < 7.874015f) {
        p.N1 = 1;
        p.N2 = 2;
    }
    const float AMAX = std::max(p.XMAX(p.N2 + 1) - p.XMIN(p.N2 + 1), p.XMAX(p.N2) - p.XMIN(p.N2));
    p.SCALEP = AMAX > 0.0f ? std::min(115.0f / AMAX, 9.842520f) : 9.842520f;
}

void picture_heading(const PictureOutput& out, int32_t NNN, int32_t NOFRAG, float SCL) {
    out("");
    out("");
    out("");
    out(" " + std::string(72, '+'));
    out("");
    out(" Cluster " + edit_I(NOFRAG, 3));
    const std::string over = "+" + edit_X(17);
    if (NNN == 1) {
        out(over + " Plot on least squares plane,   scale  =" + edit_F(SCL, 6, 2) + "  cm /A");
        out("");
    } else if (NNN == 2) {
        out(over + " Plot on plane orthogonal to l.s. plane");
        out("");
    } else {
        out(over + " Plot on most squares plane");
    }
}

// The atoms (sorted down the page) drawn by their numbers: a line per step down, a column per
// character across; an atom whose label would overwrite another is drawn as "*".
void draw_projection(const PictureOutput& out, const FragmentPicture& p) {
    const float OFFSET = 2.5f, ALN = 6.0f;
    const int32_t N1 = p.N1, N2 = p.N2;
    int32_t IX = 0;
    std::string CLINE1(124, ' ');
    for (int32_t I = 1; I <= p.NUM; ++I) {
        const int32_t IXREL = INT(0.1f * ALN * p.SCALEP * (p.XMAX(N1) - p.XB.along(N1, I)) - static_cast<float>(IX) + 0.5f);
        if (IXREL > 0) {
            out(CLINE1);
            CLINE1.assign(124, ' ');
            IX += IXREL;
            for (int32_t n = 1; n <= IXREL - 1; ++n) out("");
        }
        const int32_t IY = std::clamp<int32_t>(INT(OFFSET + p.SCALEP * (p.XB.along(N2, I) - p.XMIN(N2))), 1, 122);
        const int32_t KAT = INT(p.XB.atom(I) + 0.5f);
        FStr<6> CL;
        KERI2C(KAT, CL, 3);
        const int32_t IYE = KAT <= 9 ? IY : KAT <= 99 ? IY + 1 : IY + 2;
        const int32_t ICL = IYE - IY + 1;
        bool free = true;
        for (int32_t col = IY; col <= IYE; ++col) free = free && CLINE1[static_cast<std::size_t>(col - 1)] == ' ';
        if (free) {
            for (int32_t n = 1; n <= ICL; ++n) CLINE1[static_cast<std::size_t>(IY + n - 2)] = CL(n);
        } else {
            CLINE1[static_cast<std::size_t>(IY - 1)] = '*';
        }
    }
    out(CLINE1);
}

// The axes of the next picture: after the least-squares plane the plane orthogonal to it, then
// the most-squares plane; SORT tells whether the atoms must be sorted down the page again. False
// after the third.
bool next_projection_axes(int32_t NNN, FragmentPicture& p, bool& sort) {
    if (NNN == 1) {
        if (p.N1 == 2) {
            p.N1 = 3;
            sort = true;
        } else {
            p.N2 = 3;
            sort = false;
        }
        return true;
    }
    if (NNN == 2) {
        p.N2 = 2;
        if (p.N1 == 3) {
            sort = false;
        } else {
            p.N1 = 3;
            sort = true;
        }
        return true;
    }
    return false;
}

}  // namespace

void PICTUR(int32_t NPROJ) {
    WR24();
    const int32_t IPRY = SEARDA.IPRY;
    if (IPRY == 0) return;
    const int32_t NOFRAG = SIZEX.NOFRAG;
    if (NOFRAG < 1 || NOFRAG > 20) return;
    const int32_t NUM = SIZEX.KFRAG(NOFRAG);
    if (NUM < 4) return;
    const PictureView v;
    FragmentPicture p;
    p.NOFRAG = NOFRAG;
    p.IFRAG = v.fragment_numbers;
    p.XA = PicturePoints(v.points);
    p.XB = AxisTable(v.axis_coordinates);

    FArray<float, 3> SUM;
    FArray<float, 3, 3> B;
    const int32_t members = fragment_scatter(p, SUM, B);
    // The members drawn are those the list holds (the same number as the fragment's count).
    p.NUM = std::min(NUM, members);
    if (p.NUM < 4) return;
    principal_axis_coordinates(p, B, SUM, members);
    choose_picture_scale(p);
    const float SCL = 0.254f * p.SCALEP;

    const PictureOutput out{IPRY};
    bool sort = true;
    for (int32_t NNN = 1;; ++NNN) {
        if (sort) SORT(p.XB.rows(), kMaxAtoms, p.NUM, p.N1);
        picture_heading(out, NNN, NOFRAG, SCL);
        draw_projection(out, p);
        if (NNN >= NPROJ || !next_projection_axes(NNN, p, sort)) return;
    }
}

}  // namespace tormex
