// The input atoms of a Fourier cycle: pairing with the peaks of the map and the satellites of
// heavy atoms, rejection of weak original atoms, compaction of the kept ones, the return of the
// secondary atoms to the peak list, the per-type table, the height scale from the mates, and the
// table of the input atoms with their averaged mates.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "fourier/fourier_records.hpp"
#include "interpretation/cycle_atom_values.hpp"
#include "interpretation/cycle_records.hpp"
#include "interpretation/image_cells.hpp"
#include "kernel/atom_columns.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/cell_contents.hpp"
#include "kernel/coordinates.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/lattice_geometry.hpp"
#include "kernel/peak_list.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/site_multiplicity.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {
bool reinterpreting_all() { return SYSTC.on(RunSwitch::NOFREE) || SYSTC.on(RunSwitch::REN98); }

// Site divisor of atom I: the operations that map it onto itself.
int32_t site_divisor(int32_t I) {
    FArray<int32_t, 1> IOCC;
    ATOMOC(0, FSpan2<float>(ATOMX.ATXYZ.col(I), 10), IOCC, 1);
    return std::max(IOCC(1), 1);
}

void satellite_test(TorbfWork& w, int32_t I, int32_t J, float DIST2, float DPAR2, const CycleView& o) {
    const int32_t Z = ATOMX.IZAT(I);
    if (!(Z > 10 && (SYSTC.on(RunSwitch::REN98) || I <= XDATX.NATS || Z > 18))) return;
    const PeakList peaks = ATOMX.ATX4;
    if (!(peaks.open(J) && DIST2 <= DPAR2)) return;
    const float h = peaks.magnitude(J);
    // Stale read, kept: before atom I has its mate this is what the cycle start loaded from its
    // B22 slot (the isotropic mark, or B22 of an anisotropic atom).
    const float H = cycle_atom_values.height(I);
    if (h > 0.25f * H) {
        ++w.IRECY(2);
        const bool kept = h > 0.5f * H;
        listing(" WARNING: strong peak" + edit_I(J, 3) + "  close to heavy atom" + " (nr" + edit_I(I, 3) + " = " +
                ATNAMA.ATNAME(I).str() + (kept ? ")  retained" : ")  deleted"));
        if (kept) return;
    }
    w.NSATL = std::min(w.NSATL + 1, kSatelliteCapacity);
    w.SATLD(w.NSATL) = std::sqrt(DIST2);
    w.ISATL(w.NSATL) = I;
    w.JSATL(w.NSATL) = J;
    peaks.take(J);
    set_peak_partner(o, J, PeakPartner::satellite_of(I));
}

// The first cell-content type of atom I's atomic number, which it takes as its type.
int32_t cell_content_type(int32_t I) {
    int32_t N = 0;
    for (int32_t k = 1; k <= CRYSA.NTYPE; ++k) {
        if (TORBFA.NCELLZ(k) == ATOMX.IZAT(I)) {
            N = k;
            break;
        }
    }
    if (N == 0) KERROR(" Impossible...", 310, "TORBF");
    cycle_atom_values.type(I) = static_cast<float>(N);
    return N;
}

// The first image of peak J (at XJ) within the mate radius DAV of atom I (at XI) (operator, then
// inversion, then centring vector), with its shift XSHIFT from the atom and squared length DIST2;
// the images passed over on the way go to the satellite test. False when no image is that close.
bool mate_image(TorbfWork& w, int32_t I, const Fractional& XI, int32_t J, const Fractional& XJ, float DTEST,
                float DPAR2, const CycleView& o, FracDelta& XSHIFT, float& DIST2) {
    Fractional XS, XST;
    for (int32_t IS = 1; IS <= CRYSA.NSYMM; ++IS) {
        SYMOP1(IS, XJ, XS);
        for (int32_t IC = 1; IC <= CRYSA.ICENT; ++IC) {
            for (int32_t IL = 1; IL <= CRYSA.NLATT; ++IL) {
                SYMOP2(IC, IL, XS, XST);
                DISTSQ(XI, XST, DTEST, XSHIFT, DIST2);
                if (DIST2 > w.DAV2) satellite_test(w, I, J, DIST2, DPAR2, o);
                else return true;
            }
        }
    }
    return false;
}

// Peak J, at squared distance DIST2, becomes the mate of atom I: the atom moves towards it, takes
// its height (the peak is used up) and is typed afresh by EXPEAK. True when the atom is heavy
// enough to go on through the peak list for its satellites.
bool take_mate(TorbfWork& w, int32_t I, int32_t J, float DIST2, const FracDelta& XSHIFT, float ZSCAL,
               const InterpretationServices& services, const CycleView& o) {
    const AtomSites atoms = ATOMX.ATXYZ;
    const PeakList peaks = ATOMX.ATX4;
    CycleAtomValues& cycle = cycle_atom_values;
    const int32_t NATIN = SEARDA.NATIN;
    float DIST = std::sqrt(DIST2);
    const float WAV = shift_divisor(DIST, J, NATIN);
    for (int k = 1; k <= 3; ++k) atoms.coord(k, I) += XSHIFT(k) / WAV;
    const float SHIFT = DIST / WAV;
    // A mate at 0.23 A, to within the rounding of the coordinates it is measured from, lies on
    // the limit, not beyond it: held just below 0.23, it is neither counted (below) nor warned of
    // (in the table of input atoms) as a distant mate, and it still prints as 0.23.
    if (DIST > 0.2298f && DIST < 0.2302f) DIST = 0.2298f;
    o.mate_distances(I) = DIST;
    o.mate_shifts(I) = SHIFT;
    // Mates farther than 0.05 A, the real moves, are counted for the cycle's record.
    if (DIST > 0.05f) ++w.IRECYD;
    const float h = peaks.magnitude(J);
    cycle.height(I) = h;
    cycle.integral(I) = ZSCAL * h * h;
    peaks.value(J) = -h;
    set_mate(o, I, MateWord::mate_peak(J));
    if (peak_partner(o, J).is_satellite()) {
        listing(" Warning: suspect input atom " + ATNAMA.ATNAME(I).str() + " (number" + edit_I(I, 3) +
                ") : check bonds");
    }
    set_peak_partner(o, J, PeakPartner::mate_of(I));
    if (DIST > 0.23f) {
        ++w.MSGT;
        if (I <= XDATX.NATS) ++w.MSGS;
    }
    int32_t IZOLD = 0;
    services.EXPEAK(1, I, SEARDA.NATSN, IZOLD);
    if (IZOLD != 0) {
        w.ATNAMX(I) = ATNAMA.ATNAME(I);
        ++w.IRECY(1);
    }
    w.ZSCALA += static_cast<float>(ATOMX.IZAT(I));
    w.ZSCALX += h * h;
    // Heavy atoms go on through the list for their satellites: beyond argon always, beyond neon
    // when original or in the late-cycle mode.
    const int32_t Z = ATOMX.IZAT(I);
    return Z > 18 || (Z > 10 && (I <= XDATX.NATS || SYSTC.on(RunSwitch::REN98)));
}

// Atom I found no mate: it is marked by a tiny height no rescaling touches, and from the second
// cycle on an original atom is rejected, unless it is the only one.
void reject_unmated(TorbfWork& w, int32_t I, const CycleView& o) {
    CycleAtomValues& cycle = cycle_atom_values;
    const int32_t NATS = XDATX.NATS;
    cycle.mark_no_mate(I);
    ++w.NNOMAT;
    ++w.IRECY(3);
    if (I <= NATS) {
        ++w.NNOMAS;
        if (RECYXX.NRECYR >= 2) {
            if (NATS >= 2) {
                ++w.NNOMAX;
                set_mate(o, I, MateCode::rejected_no_mate);
            } else {
                set_mate(o, I, MateCode::kept_alone);
                cycle.mark_sole_atom_kept(I);
            }
        }
    }
    cycle.height(I) = cycle.integral(I);
}

// The peaks an atom meets. A peak left out must be one no image of which lies within the mate
// radius or the satellite distance of the atom: the pairing would measure it and do nothing.
class PeakCandidates {
public:
    virtual ~PeakCandidates() = default;
    // The peaks after peak `after` that may lie within sqrt(reach2) of X, ascending.
    virtual void gather(const Fractional& X, int32_t after, float reach2, std::vector<int32_t>& out) = 0;
};

// Every peak: the exhaustive loop.
class AllPeaks final : public PeakCandidates {
public:
    void gather(const Fractional&, int32_t after, float, std::vector<int32_t>& out) override {
        out.clear();
        for (int32_t J = after + 1; J <= SEARDA.NPIC; ++J) out.push_back(J);
    }
};

// The longest squared reach any atom's search has: the mate radius or a type's satellite
// distance, squared as each atom squares its own.
float longest_reach2(const TorbfWork& w) {
    float R2 = w.DAV2;
    for (int32_t N = 1; N <= std::min<int32_t>(CRYSA.NTYPE, 10); ++N) R2 = std::max(R2, w.RCELTY(N) * w.RCELTY(N));
    return R2;
}

CellReach pairing_reach(float R2) {
    CellReach reach;
    reach.R = std::sqrt(static_cast<double>(R2));
    // Beyond 100 A an image DISTSQ turns away (at 9999.9) would count as near: no cells then.
    reach.bounded = std::isfinite(R2) && R2 < 9999.0f;
    reach.box = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                 std::numeric_limits<double>::infinity()};
    return reach;
}

// The peaks near an atom through the cell list of the peaks' images; a search that reaches
// farther than the cells were made for meets every peak.
class NearPeaks final : public PeakCandidates {
public:
    explicit NearPeaks(const TorbfWork& w)
        : R2_(longest_reach2(w)), bounded_(pairing_reach(R2_).bounded), cells_(SEARDA.NPIC, pairing_reach(R2_), nullptr) {}
    void gather(const Fractional& X, int32_t after, float reach2, std::vector<int32_t>& out) override {
        if (!bounded_ || !(reach2 <= R2_)) {
            all_.gather(X, after, reach2, out);
            return;
        }
        out.clear();
        const std::vector<ImageCells::Image>& images = cells_.images();
        cells_.visit(X, std::sqrt(reach2), [&](int32_t k) {
            const int32_t J = images[static_cast<std::size_t>(k)].J;
            if (J > after) out.push_back(J);
        });
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }

private:
    float R2_;
    bool bounded_;
    ImageCells cells_;
    AllPeaks all_;
};

// The pairing with the peaks each atom meets, in index order (highest first); a used-up or
// negligible peak (0.1 or less) is passed over.
void pair_with_peaks(TorbfWork& w, float ZSCAL, const InterpretationServices& services, PeakCandidates& near) {
    const CycleView o;
    for (int i = 1; i <= 8; ++i) w.IRECY(i) = 0;
    w.IRECYD = 0;
    for (int i = 1; i <= kMaxAtoms; ++i) w.XBTEMP(i) = 0.0f;
    const AtomSites atoms = ATOMX.ATXYZ;
    const PeakList peaks = ATOMX.ATX4;
    const int32_t NATIN = SEARDA.NATIN;
    const bool images = CRYSA.NSYMM >= 1 && CRYSA.ICENT >= 1 && CRYSA.NLATT >= 1;
    // The first peak not passed over; a peak passed over stays so for the rest of the pairing.
    int32_t first_open = 1;
    std::vector<int32_t> candidates;
    for (int32_t I = 1; I <= NATIN; ++I) {
        set_mate(o, I, MateCode::none);
        o.new_numbers(I) = 0;
        w.ATNAMX(I) = ATNAMA.ATNAME(I);
        o.mate_distances(I) = 0.0f;
        o.mate_shifts(I) = 0.0f;
        cycle_atom_values.images(I) = static_cast<float>(CRYSA.IMULT / site_divisor(I));
        const int32_t N = cell_content_type(I);
        const float DPAR = w.RCELTY(N);
        const float DPAR2 = DPAR * DPAR;
        const float DTEST = std::max(w.DAV, DPAR);
        // A peak within the mate radius is a mate, one within the satellite distance may be a
        // satellite; no other is touched.
        const float reach2 = std::max(w.DAV2, DPAR2);
        // The distance bounds are made for DTEST when the atom measures its first peak: made
        // here, they stand as they would whichever peaks it measures.
        while (first_open <= SEARDA.NPIC && peaks.value(first_open) <= 0.1f) ++first_open;
        if (images && first_open <= SEARDA.NPIC) {
            FracDelta Z;
            float DIST2 = 0.0f;
            DISTSQ(atoms.position(I), atoms.position(I), DTEST, Z, DIST2);
        }
        // The atom's position, loaded once and again after each move towards a mate, and the
        // peaks near it gathered afresh.
        Fractional XI = atoms.position(I);
        near.gather(XI, 0, reach2, candidates);
        bool SWMATE = false;
        for (std::size_t n = 0; n < candidates.size(); ++n) {
            const int32_t J = candidates[n];
            if (peaks.value(J) <= 0.1f) continue;
            const Fractional XJ = peaks.position(J);
            FracDelta XSHIFT;
            float DIST2 = 0.0f;
            if (!mate_image(w, I, XI, J, XJ, DTEST, DPAR2, o, XSHIFT, DIST2)) continue;
            SWMATE = true;
            if (!take_mate(w, I, J, DIST2, XSHIFT, ZSCAL, services, o)) break;
            XI = atoms.position(I);
            near.gather(XI, J, reach2, candidates);
            n = static_cast<std::size_t>(-1);
        }
        if (!SWMATE) reject_unmated(w, I, o);
    }
}

}  // namespace

void torbf_pairing(TorbfWork& w, float ZSCAL, const InterpretationServices& services) {
    NearPeaks near(w);
    pair_with_peaks(w, ZSCAL, services, near);
}

void torbf_pairing_exhaustive(TorbfWork& w, float ZSCAL, const InterpretationServices& services) {
    AllPeaks all;
    pair_with_peaks(w, ZSCAL, services, all);
}

void torbf_satellite_report(TorbfWork& w, float ZSCAL) {
    if (w.NSATL <= 0) return;
    if (!SYSTC.on(RunSwitch::REN98) && SEARDA.NATIN > XDATX.NATS) {
        aux("");
        aux(" (May be based on the tentative chemical assignement:)");
    }
    aux(" We have removed " + edit_I(w.NSATL, 4) + " peaks from the Fourier-peaklist,");
    aux("    because they are too close to the input heavy atom.     They are:");
    aux("  No. peakhght     x       y       z     close to atom:  No.");
    listing(" We have removed " + edit_I(w.NSATL, 4) + " peaks from the peaklist,");
    listing("    because they are too close to the heavy atom: see lis2");
    const PeakList peaks = ATOMX.ATX4;
    for (int32_t N = 1; N <= w.NSATL; ++N) {
        const int32_t I = w.ISATL(N), J = w.JSATL(N);
        const float h = peaks.magnitude(J);
        const Fractional p = peaks.position(J);
        aux(edit_I(J, 5) + edit_F(h * h * ZSCAL, 8, 0) + edit_F(p(1), 8, 4) + edit_F(p(2), 8, 4) + edit_F(p(3), 8, 4) +
            "  close to " + ATNAMA.ATNAME(I).str() + edit_I(I, 5) + "   Dist=" + edit_F(w.SATLD(N), 5, 2));
    }
}

void torbf_weak_atoms(TorbfWork& w) {
    if (!(RECYXX.NRECYR > 1 && !reinterpreting_all())) return;
    const CycleView o;
    CycleAtomValues& cycle = cycle_atom_values;
    for (int N = 1; N <= 10; ++N) {
        w.WCELTY(N) = 0.0f;
        w.TCELTY(N) = 0.01f;
    }
    for (int32_t I = 1; I <= SEARDA.NATIN; ++I) {
        const float s8 = cycle.integral(I);
        if (!(s8 > 0.1f)) continue;
        const int32_t N = NINT(cycle.type(I));
        if (w.TCELTY(N) <= 8.5f) {
            w.WCELTY(N) += s8;
            w.TCELTY(N) += 1.0f;
        } else {
            w.WCELTY(N) = (w.WCELTY(N) + s8) * 0.9f;
            w.TCELTY(N) = 9.01f;
        }
    }
    for (int32_t N = 1; N <= CRYSA.NTYPE; ++N) w.WCELTY(N) = w.WCELTY(N) / w.TCELTY(N);
    const PeakList peaks = ATOMX.ATX4;
    for (int32_t I = 1; I <= XDATX.NATS; ++I) {
        const float s8 = cycle.integral(I);
        if (!(s8 >= 0.1f)) continue;
        const int32_t Z = ATOMX.IZAT(I);
        if (s8 < 200.0f && Z >= 5 && Z <= 9 && RECYXX.NRECYR == 3) w.NQQQ = 1;
        const int32_t N = NINT(cycle.type(I));
        if (s8 < 0.3f * w.WCELTY(N)) {
            cycle.mark_too_weak(I);
            const MateWord mate = mate_of(o, I);
            if (mate.has_mate()) peaks.take(mate.peak());
            set_mate(o, I, MateCode::rejected_weak);
            ++w.NNOMAW;
        }
    }
    w.NQQQ += w.NNOMAX + w.NNOMAW;
}

void torbf_compaction() {
    if (RECYXX.NRECYR > 1 && reinterpreting_all()) return;
    const CycleView o;
    const int32_t NATS = XDATX.NATS;
    if (SEARDA.NATIN <= 10 && NATS == 1) {
        o.new_numbers(1) = 1;
        return;
    }
    const AtomSites atoms = ATOMX.ATXYZ;
    int32_t II = 0;
    for (int32_t I = 1; I <= NATS; ++I) {
        // Kept: an atom with its mate, one not judged (no code), the sole atom kept without one.
        const MateWord mate = mate_of(o, I);
        if (!(mate.is(MateCode::kept_alone) || mate.is(MateCode::none) || mate.has_mate())) continue;
        ++II;
        o.new_numbers(I) = II;
        if (II < I) {
            atoms.copy_site(I, II);
            cycle_atom_values.copy_row(I, II);
            ATOMX.IZAT(II) = ATOMX.IZAT(I);
            ATNAMA.ATNAME(II) = ATNAMA.ATNAME(I);
            if (mate.has_mate()) set_peak_partner(o, mate.peak(), PeakPartner::mate_of(II));
        }
    }
    SEARDA.NATSN = II;
}

void torbf_return_secondary(TorbfWork& w) {
    const CycleView o;
    const AtomSites atoms = ATOMX.ATXYZ;
    const PeakList peaks = ATOMX.ATX4;
    for (int32_t I = XDATX.NATS + 1; I <= SEARDA.NATIN; ++I) {
        const MateWord mate = mate_of(o, I);
        if (mate.has_mate() && !peak_partner(o, mate.peak()).is_satellite()) {
            const int32_t J = mate.peak();
            peaks.set_position(J, atoms.position(I));
            peaks.value(J) = cycle_atom_values.height(I);
            w.XBTEMP(J) = atoms.b(I);
        }
    }
}

void torbf_type_table(TorbfWork& w) {
    const int32_t NTYPE = CRYSA.NTYPE;
    if (!reinterpreting_all()) {
        aux("");
        std::string line = " Cell contents:  atoms:  ";
        for (int32_t N = 1; N <= NTYPE; ++N) line += "   " + TORBFB.ACELTY(N).str();
        aux(line);
        aux(" Count  original input,");
        CELZIN(ATOMX.ATXYZ, ATOMX.IZAT, SEARDA.NATSN, TORBFA.NCELLZ, TORBFA.NCELIN);
        aux(" = symmetry included =");
        if (TORBFA.NCELLZ(1) >= 10) {
            line = " Satellite skip-distance ";
            for (int32_t N = 1; N <= SYSTA.key(KeyWord::NTYPEZ); ++N) line += edit_F(w.RCELTY(N), 5, 2);
            aux(line);
        }
    }
    for (int32_t N = 1; N <= NTYPE; ++N) w.RCELTY(N) = approximate_radius(TORBFA.NCELLZ(N));
    aux("");
    std::string line = "             For atom type: ";
    for (int32_t N = 1; N <= NTYPE; ++N) line += " " + TORBFB.ACELTY(N).str() + "  ";
    aux(line);
    line = " Approximate atomic radius: ";
    for (int32_t N = 1; N <= NTYPE; ++N) line += edit_F(w.RCELTY(N), 5, 2);
    aux(line);
    if (w.NNOMAW > 0) {
        line = " Averaged low peak level:    ";
        for (int32_t N = 1; N <= NTYPE; ++N) line += edit_F(w.WCELTY(N), 5, 0);
        aux(line);
    }
    aux(" ");
}

void torbf_rejection_summary(TorbfWork& w) {
    if (w.NNOMAT == 0) {
        listing(" Results: all input atoms recognized.");
    } else {
        listing(" Nr of input atoms rejected because no mate was found:" + edit_I(w.NNOMAT, 4));
        if (w.NNOMAS > 0 && w.NNOMAS < w.NNOMAT) {
            listing(edit_I(w.NNOMAS, 6) + " of these belong to the original list of input atoms");
        }
    }
    if (w.NNOMAW > 0) {
        listing(" Nr of original input atoms rejected: too low Peakheight:" + edit_I(w.NNOMAW, 3));
        w.IRECY(4) += w.NNOMAW;
    }
    if (w.NNOMAX + w.NNOMAW > 0) {
        const std::string lines[] = {" Because" + edit_I(w.NNOMAX + w.NNOMAW, 3) +
                                         " of the original input atoms will be rejected,",
                                     " the original input atoms have been reordered.",
                                     " The atom-names are not changed  ",
                                     "    except when the atom type is changed !  ."};
        for (const std::string& l : lines) listing(l);
        for (const std::string& l : lines) aux(l);
    }
}

void torbf_second_scale(TorbfWork& w, float& ZSCAL) {
    w.ZSCAL1 = ZSCAL;
    if (w.ZSCALX >= 0.0001f) {
        ZSCAL = 100.0f * w.ZSCALA / w.ZSCALX;
        aux("");
        aux(" $TEMP :   old and new ZSCAL =" + edit_F(w.ZSCAL1, 15, 7) + edit_F(ZSCAL, 15, 7));
    }
}

void torbf_input_table(TorbfWork& w, float ZSCAL) {
    const CycleView o;
    WR24();
    aux("");
    aux(" Table 307     INPUT ATOMS AND THEIR AVERAGED MATES");
    aux("");
    aux("   ATOM        PEAK        modified coordinates    mate atom-  (input:)");
    aux("  No. NAME    No. Integr.   x        y        z   -DIST SHIFT  No. NAME");
    if (w.NNOMAW + w.NNOMAS >= 1 || w.MSGS > 0) {
        listing(" ");
        listing("  No. ATOM    No. PEAK");
    }
    if (reinterpreting_all()) return;
    const AtomSites atoms = ATOMX.ATXYZ;
    CycleAtomValues& cycle = cycle_atom_values;
    for (int32_t I = 1; I <= XDATX.NATS; ++I) {
        const int32_t II = o.new_numbers(I);
        const MateWord mate = mate_of(o, I);
        if (II > 0) {
            if (std::fabs(cycle.integral(II)) > 1.0f) cycle.integral(II) *= ZSCAL / w.ZSCAL1;
            const int32_t J = mate.encode();  // the peak, or the code -4 (printed as it stands)
            const float H = std::fabs(cycle.integral(II));
            const FStr<6> name = II == I ? w.ATNAMX(I) : ATNAMA.ATNAME(II);
            if (II == I) {
                aux(table307_row(II, name, J, H, atoms.x(II), atoms.y(II), atoms.z(II), o.mate_distances(I),
                                 o.mate_shifts(I)));
            } else {
                aux(table307_row(II, name, J, H, atoms.x(II), atoms.y(II), atoms.z(II), o.mate_distances(I),
                                 o.mate_shifts(I), I, w.ATNAMX(I)));
            }
            if (o.mate_distances(I) > 0.23f) {
                aux(edit_X(53) + "----" + edit_X(8) + "WARNING");
                listing(edit_I(II, 5) + " " + name.str() + edit_I(J, 5) + edit_F(H, 7, 0) + " MATE FOR INPUT ATOM No." +
                        edit_I(I, 4) + " found at DIST = " + edit_F(o.mate_distances(I), 4, 2));
            }
            if (mate.is(MateCode::kept_alone)) listing(edit_X(12) + "  This only input atom is not rejected");
        } else if (mate.is(MateCode::rejected_weak)) {
            const std::string line = edit_X(4) + "0 " + w.ATNAMX(I).str() + edit_F(-1.0, 6, 0) +
                                     " : peak height is too low for input atom" + edit_I(I, 3);
            listing(line);
            aux(line);
        } else {
            const std::string l1 = edit_I(0, 5) + " " + w.ATNAMX(I).str() + "  WARNING: no mate found for input atom" +
                                   edit_I(I, 4);
            const std::string l2 = " ---> " + w.ATNAMX(I).str() + "  will be removed from the list of original input atoms";
            aux(l1);
            aux(l2);
            listing(l1);
            listing(l2);
            if (mate.is(MateCode::none)) KERROR("CANNOT", 555, "TORBF");
        }
    }
    const char* const append[] = {" The input atoms are appended by the remaining (unidentified) peaks,",
                                  " the tentative chemical  assignment is based on the crysda file",
                                  " and the peak height, not on any chemical argument."};
    const char* const merge[] = {" Note: the secondary input atoms, tentatively assigned and added to",
                                 " the original list in the foregoing cycle(s), are now merged with the ",
                                 " new (unidentified) peaks, sorted to peakheight, and reinterpreted."};
    const char* const* note = RECYXX.NRECYR < 2 ? append : RECYXX.NRECYR == 2 ? merge : nullptr;
    if (note != nullptr) {
        listing("");
        for (int k = 0; k < 3; ++k) listing(note[k]);
        listing("");
        aux("");
        for (int k = 0; k < 3; ++k) aux(note[k]);
        aux("");
    }
}

}  // namespace tormex
