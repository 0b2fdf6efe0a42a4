/*
 * Collects candidate atom sets in fixed tables, adds the R2 test result of each, ranks them by a
 * combined figure and rewrites ATOMS and ATPAT in rank order. QFOMR2 is the entry and expects a
 * reset, then the sets in the order of their numbers with their results, then the ranking. The
 * running state of a pass is in qfomr2_state, the values and atoms of the sets in ATQR2 and the
 * atom names in ATQC2, which share the slot number K. After ranking, control returns normally for
 * a single set to expand and leaves by SetsReady otherwise.
 */
#include "calculation/candidate_ranking.hpp"

#include <algorithm>
#include <cmath>

#include "calculation/calculation_records.hpp"
#include "calculation/next_cycle_control.hpp"
#include "calculation/r2_statistics.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/keyword_parser.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/text_copy.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "supervisor/road_state.hpp"

namespace tormex {

namespace {

constexpr int32_t kAtpatUnit = unit::kSlot10;

// The positions in this list are the case numbers in set_header_values (FOM= is 5, PAT 6, R2= 7,
// PAT= 10), so a word cannot be moved or inserted without changing them there.
const FArray<FStr<6>, 10> LITA = {FStr<6>("OR="),  FStr<6>("ISIG="), FStr<6>("TR="),  FStr<6>("TV="),
                                  FStr<6>("FOM="), FStr<6>("PAT"),   FStr<6>("R2="),  FStr<6>("RUN"),
                                  FStr<6>("X="),   FStr<6>("PAT=")};

// Set number and figure of merit of the record in SYSTB.CHIN.
SetHeaderValues parse_set_record() {
    KERINB(LITA, 10);
    return set_header_values();
}

void record_set(int32_t NSET, const FStr<80>& CHIN3) {
    Qfomr2State& s = qfomr2_state;
    if (NSET <= 0) return;
    // A set number below the lowest seen starts a new pass. After a reset NSET9 is 999, so set 1
    // clears the sums, the highest figure and the slot count; set 2 is not below 1 and adds to
    // them.
    if (NSET < s.NSET9) {
        s.PFOMM = 0.0f;
        s.NSET9 = NSET;
        s.MSET = NSET;
        s.K = 0;
        s.BPST = s.BRST = 0.0f;
        s.BPMIN = s.BRMINP = 999.0f;
        s.FULL = false;
    }
    if (road().solutions() >= 2) XDATX.SCALE = XDATX.SCAMER;
    SetHeaderValues v = parse_set_record();
    // When the header record gives no usable set number, the record after it is parsed instead and
    // SYSTB.CHIN keeps that text. If this one gives none either, the set is still recorded, with
    // zeros for number, figure and R2.
    if (v.NPAT <= 0) {
        SYSTB.CHIN = CHIN3;
        v = parse_set_record();
    }
    if (s.FULL) return;
    // The tables hold 51 sets and 513 atoms of all sets together: a set that does not fit is
    // not recorded, and neither is any later set of the pass.
    if (NSET > kMaxCandidateSets || s.K + XDATX.NAT > kMaxCandidateAtoms) {
        // The test comes before the tables are touched, so MSET and K still describe whole sets.
        // With K at 500 a set of 13 atoms just fills slot 513, while one of 14 is refused.
        s.FULL = true;
        WR24();
        listing(" Candidate set" + edit_I(NSET, 4) + " and later ones do not fit the tables (" +
                std::to_string(kMaxCandidateSets) + " sets, " + std::to_string(kMaxCandidateAtoms) +
                " atoms): only sets 1 to" + edit_I(s.MSET, 3) + " are ranked, the others follow them in atoms");
        return;
    }
    Atqr2Record& t = ATQR2;
    t.NPATS(NSET) = v.NPAT;
    t.PFOMS(NSET) = v.FOM;
    t.R2S(NSET) = v.R2;
    // Without a later test result the expected R2 stays 0, and combined_figure then uses its lower
    // limit of 0.01 for the product.
    t.R2ES(NSET) = 0.0f;
    t.BPS(NSET) = 0.0f;
    t.BRS(NSET) = 0.0f;
    s.PFOMM = std::max(s.PFOMM, v.FOM);
    t.NATSS(NSET) = XDATX.NAT;
    const ConstAtomSites sites(ATOMX.ATXYZ);
    const CandidateAtoms atoms = t.atoms();
    for (int32_t i = 1; i <= XDATX.NAT; ++i) {
        // K runs on over all sets, so the atoms of a set directly follow those of the set before.
        // write_ranked_file finds them again by adding up NATSS, which holds only if the sets
        // arrive as 1, 2, 3 without gaps.
        ++s.K;
        atoms.set_position(s.K, sites.position(i));
        atoms.occupancy(s.K) = sites.occupancy(i);
        atoms.b(s.K) = sites.b(i);
        ATQC2.ATNMS(s.K) = ATNAMA.ATNAME(i);
    }
    // MSET is the last recorded number rather than a separate count; the loops over 1 to MSET
    // depend on the same gapless order.
    s.MSET = NSET;
}

void record_result(int32_t NSET, float R2E, float R2) {
    Qfomr2State& s = qfomr2_state;
    // A set that was not recorded (beyond the tables) has no place for its result.
    if (NSET >= 1 && NSET <= s.MSET && NSET <= kMaxCandidateSets) {
        Atqr2Record& t = ATQR2;
        t.R2ES(NSET) = R2E;
        t.R2S(NSET) = R2;
        t.BPS(NSET) = XDATX.BP;
        t.BRS(NSET) = XDATX.BR;
        // These remain sums until bp_br_statistics divides them, so a set must report its result
        // once; a second report would count twice in the averages.
        s.BPST += XDATX.BP;
        s.BRST += XDATX.BR;
        if (XDATX.BP < s.BPMIN) {
            s.BPMIN = XDATX.BP;
            s.BRMINP = XDATX.BR;
        }
    }
    // Bp, Br and the scale go back to their common start values even when the result had no place
    // in the tables, so that the next set's test does not begin with the values of this one.
    XDATX.BP = XDATX.BOVMER;
    XDATX.BR = XDATX.BOVMER;
    XDATX.SCALE = XDATX.SCAMER;
}

// Changes the saved values in place: the sums become averages and each figure of merit is divided
// by the highest. It must therefore run once per pass, before combined_figure reads PFOMS. The
// caller has made sure that MSET is at least 1 and PFOMM positive, the two divisors.
void bp_br_statistics(int32_t MSET) {
    Qfomr2State& s = qfomr2_state;
    Atqr2Record& t = ATQR2;
    s.BPST /= static_cast<float>(MSET);
    s.BRST /= static_cast<float>(MSET);
    const float bpmax = 1.1f * s.BPST;
    float bplow = 0.0f, brlow = 0.0f;
    int32_t nbps = 0;
    for (int32_t i = 1; i <= MSET; ++i) {
        t.PFOMS(i) /= s.PFOMM;
        // A ratio above 1 marks a Bp below the average: an average of 4.0 and a Bp of 3.2 give
        // 1.25. The limit of 0.01 keeps zero and negative values out of the division.
        t.BPSS(i) = t.BPS(i) > 0.01f ? s.BPST / t.BPS(i) : 0.0f;
        // Leaves high values out of the lower averages. Bp values of 3, 4 and 8 average 5, the
        // limit is 5.5, and the lower average is that of 3 and 4, which is 3.5.
        if (t.BPS(i) <= bpmax) {
            bplow += t.BPS(i);
            brlow += t.BRS(i);
            ++nbps;
        }
    }
    // With no Bp at or below 1.1 times the average (a negative average) the lower averages
    // have no value; they are only printed, as zeros then.
    if (nbps > 0) {
        bplow /= static_cast<float>(nbps);
        brlow /= static_cast<float>(nbps);
    }
    listing("");
    listing(" Values of Bp and Br for all HOLVA sets");
    listing("");
    listing(" Nset    Bp     Br    BpFOM ");
    listing("");
    for (int32_t i = 1; i <= MSET; ++i) {
        listing(edit_I(i, 4) + edit_F(t.BPS(i), 7, 2) + edit_F(t.BRS(i), 7, 2) + edit_F(t.BPSS(i), 9, 2));
    }
    listing("");
    listing(" Average values of Bp and Br" + edit_F(s.BPST, 6, 2) + edit_F(s.BRST, 6, 2));
    listing(" Lower average  of Bp and Br" + edit_F(bplow, 6, 2) + edit_F(brlow, 6, 2));
    listing(" Lowest value of Bp, with Br" + edit_F(s.BPMIN, 6, 2) + edit_F(s.BRMINP, 6, 2));
}

// The records of the atom file on `unit` from the header of set n + 1 on, up to FINISH or the
// end of the file.
std::vector<std::string> sets_after(int32_t unit, int32_t n) {
    Units& u = Units::instance();
    u.rewind(unit);
    std::vector<std::string> rest;
    std::string r;
    int32_t headers = 0;
    while (u.read_record(unit, r)) {
        if (r.rfind("FINISH", 0) == 0) break;
        // The count goes up before the test below, so the header of set n + 1 is itself copied.
        // Records ahead of the first header have count 0 and are dropped.
        if (r.rfind("ATOMS ", 0) == 0) ++headers;
        if (headers > n) rest.push_back(r);
    }
    return rest;
}

void write_ranked_file(int32_t MSET, FSpan<const int32_t> LLL, bool NNNPAT) {
    const Atqr2Record& t = ATQR2;
    const int32_t unit = SYSTA.IFILE(unit::kAtomSets);
    // Offsets of the sets' atoms in the tables.
    FArray<int32_t, kMaxCandidateSets> NSKIP;
    // Sets of 5, 7 and 4 atoms get the offsets 0, 5 and 12, so the atoms of the third set are in
    // slots 13 to 16.
    NSKIP(1) = 0;
    for (int32_t n = 2; n <= MSET; ++n) NSKIP(n) = NSKIP(n - 1) + t.NATSS(n - 1);
    std::vector<std::string> records;
    const ConstCandidateAtoms atoms = t.atoms();
    for (int32_t M = 1; M <= MSET; ++M) {
        // M is the new rank and IM the input number of the set that holds it. The tables stay in
        // input order, so they are read with IM, while the new header gets M as its PAT= number.
        const int32_t IM = LLL(M);
        records.push_back(
            ranked_set_header(SYSTB.CCODE.view(), SYSTA.kstat(StatusWord::IRUN), M, t.R2S(IM), t.QFOMS(IM)));
        records.push_back("REMARK BpBr= " + edit_F(t.BPS(IM), 9, 4) + edit_F(t.BRS(IM), 9, 4));
        if (NNNPAT) {
            records.push_back("REMARK original from HOLVA:" + edit_I(t.NPATS(IM), 3) + ", was now input NSET=" +
                              edit_I(M, 3));
        }
        for (int32_t k = NSKIP(IM) + 1; k <= NSKIP(IM) + t.NATSS(IM); ++k) {
            records.push_back("ATOM   " + edit_A(ATQC2.ATNMS(k).view(), 6) + edit_F(atoms.coord(1, k), 9, 5) +
                              edit_F(atoms.coord(2, k), 9, 5) + edit_F(atoms.coord(3, k), 9, 5) +
                              edit_F(atoms.occupancy(k), 9, 4) + edit_F(atoms.b(k), 9, 4));
        }
        records.push_back("END");
        records.push_back("");
    }
    // Sets beyond the tables were not ranked: they follow the ranked ones as they stood, so
    // that rewriting ATOMS loses none of them.
    if (qfomr2_state.FULL) {
        // The remaining sets are read from ATOMS itself, so this must happen before FILINQ opens
        // the same unit for output.
        const std::vector<std::string> rest = sets_after(unit, MSET);
        records.insert(records.end(), rest.begin(), rest.end());
    }
    records.push_back("FINISH");
    // The whole file is prepared first, so that ATOMS is only replaced by a complete one.
    int32_t KINQ = 0;
    FILINQ(unit, "ATOMS", Form::Formatted, Access::Output, KINQ);
    Units& u = Units::instance();
    for (const std::string& r : records) u.write_record(unit, r);
    u.endfile(unit);
}

void rank_and_hand_over(int32_t NSETM_in, int32_t NSETM2_in) {
    Qfomr2State& s = qfomr2_state;
    Atqr2Record& t = ATQR2;
    // Closes the pass before the early returns below: with ISTOP at 999 further calls for
    // recording or ranking do nothing until KEY 0, even if there was nothing to rank.
    s.ISTOP = 999;
    if (s.PFOMM <= 0.0f) return;
    const int32_t MSET = s.MSET;
    if (MSET < 1) return;
    bp_br_statistics(MSET);
    SYSTA.kstat(StatusWord::KEYWIL) = -2;
    float qmax = 0.0f;
    for (int32_t i = 1; i <= MSET; ++i) {
        // The 1 is stored in the table, not just used in the formula, so the listing and the
        // rewritten header show it as well.
        if (t.R2S(i) < 0.01f) t.R2S(i) = 1.0f;
        t.QFOMS(i) = combined_figure(t.R2ES(i), t.PFOMS(i), t.R2S(i));
        qmax = std::max(qmax, t.QFOMS(i));
    }
    // qmax cannot be 0 here, because combined_figure takes the root of at least 0.01 and divides
    // it by a positive R2.
    for (int32_t i = 1; i <= MSET; ++i) t.QFOMS(i) /= qmax;
    FArray<int32_t, kMaxCandidateSets> LL, LLL;
    rank_by_figure(t.QFOMS, MSET, LL, LLL);
    listing("");
    listing(" final R2 TEST results ");
    listing("");
    listing(std::string(" input  HOLVA-results  R2-results   Combined  new order") + "     Bp-results");
    listing(std::string(" NSET    PAT   FOM=    R2Expect R2     FOM=     PAT=   ") + "     BpFOM");
    listing("");
    int32_t MPAT2 = 1;
    if (MSET >= 2) {
        // The two set numbers come from the caller and are used as indices of LL, so they are
        // forced into 1 to MSET.
        const int32_t nsetm = std::clamp(NSETM_in, 1, MSET);
        const int32_t nsetm2 = std::clamp(NSETM2_in, 1, MSET);
        int32_t first = std::max(LL(1), LL(2));
        if (MSET >= 3) first = std::max(first, LL(3));
        WR24();
        aux(" $TE best HOLVA" + edit_I(LL(1), 3) + edit_I(LL(2), 3) + edit_I(first, 3));
        const int32_t MPAT3 = std::max(LL(nsetm), LL(nsetm2));
        aux(" $TE best < R2 " + edit_I(LL(nsetm), 3) + edit_I(LL(nsetm2), 3) + edit_I(MPAT3, 3));
        MPAT2 = sets_to_expand(LL, MSET, nsetm, nsetm2);
    }
    bool NNNPAT = false;
    for (int32_t i = 1; i <= MSET; ++i) {
        listing(edit_I(i, 5) + edit_I(t.NPATS(i), 7) + edit_I(NINT(t.PFOMS(i) * 10000.0f), 7) +
                edit_F(t.R2ES(i), 9, 3) + edit_F(t.R2S(i), 6, 3) + edit_F(t.QFOMS(i), 9, 4) + edit_I(LL(i), 9) +
                edit_F(t.BPSS(i), 12, 2));
        // One set whose number in the file differs from its input position is enough to add the
        // REMARK with both numbers to every ranked set.
        if (t.NPATS(i) != i) NNNPAT = true;
    }
    // The sets to expand: as many as the job asked for, or as the ranking chooses when it gave no
    // number; never more than were ranked.
    int32_t to_expand = road().solutions();
    if (road().solutions_not_given()) {
        to_expand = std::min(MPAT2, MSET);
        screen("");
        screen(" HOLVA, max nr of solutions:" + edit_I(to_expand, 3));
        screen("");
    }
    to_expand = std::min(to_expand, MSET);
    WR24();
    listing("");
    listing(" Nr of HOLVA sets to be expanded:" + edit_I(to_expand, 3));
    listing("");
    if (NNNPAT) {
        listing("");
        listing(" NOTE: the sequence of input sets (NSET) is not equal");
        listing(" to the original HOLVA output sequence (PAT):");
        listing(" see REMARK on atoms file when NSET and PAT do not match.");
        listing(" The present output ATOMS sequence is denoted PAT=");
        listing("");
    }
    // record_result left the common start value in Bp and Br, so the values found for the best set
    // are brought back from the tables.
    XDATX.BP = t.BPS(LLL(1));
    XDATX.BR = t.BRS(LLL(1));
    write_ranked_file(MSET, LLL, NNNPAT);
    listing("");
    listing(" All accepted parameter sets are written to the atpat file");
    listing("");
    KERASE("ATPAT");
    COPY80(SYSTA.IFILE(unit::kAtomSets), "ATOMS", kAtpatUnit, "ATPAT");
    // One set goes on to the expansion that follows in the job; several go to the chain.
    if (to_expand == 1) {
        XDATX.PATBP = XDATX.BP;
        XDATX.PATBR = XDATX.BR;
        road_single_set();
        return;
    }
    WR24();
    throw SetsReady(to_expand);
}

}  // namespace

const FArray<FStr<6>, 10>& set_header_keywords() { return LITA; }

// Walks through the kinds of the parsed items, counting words and numbers separately: a negative
// kind is a word, a positive one a number, 0 the end. A number belongs to the last word before it,
// and that word's position in LITA selects the value. So "PAT= 3 R2= 0.25 FOM= 1.2" in a header
// gives set 3, R2 0.25 and figure 1.2.
SetHeaderValues set_header_values() {
    SetHeaderValues v;
    if (SYSTA.NFNUM < 2 || SYSTA.NLIT < 3) return v;
    int32_t npat1 = 0, npat2 = 0;
    float fom = 0.0f, r2 = 0.0f;
    int32_t n = 0, w = 0;
    for (int32_t item = 1; item <= 32; ++item) {
        const int32_t kind = SYSTA.NFDOL(item);
        if (kind == 0) break;
        if (kind < 0) {
            ++w;
            continue;
        }
        ++n;
        // A number before any word has no word to belong to.
        if (w < 1 || w > 32 || n > 32) continue;
        const float value = SYSTA.FNUM(n);
        switch (SYSTA.NLUSER(w)) {
            case 5: fom = value; break;
            case 6: npat1 = NINT(value); break;
            case 7: r2 = value; break;
            case 10: npat2 = NINT(value); break;
            default: break;
        }
    }
    // A set number counts only together with a figure above 0.01, and PAT is preferred to PAT=.
    // Otherwise the zeros go back, even if an R2 was read.
    if (fom > 0.01f && npat1 > 0) {
        v.NPAT = npat1;
    } else if (fom > 0.01f && npat2 > 0) {
        v.NPAT = npat2;
    } else {
        return v;
    }
    v.FOM = fom;
    v.R2 = r2;
    return v;
}

// A higher expected R2 and figure of merit raise the result, a higher R2 lowers it. R2E 0.4, FOM
// 0.9 and R2 0.3 give sqrt(0.36) / 0.3 = 2.0.
float combined_figure(float R2E, float FOM, float R2) {
    const float r2 = R2 < 0.01f ? 1.0f : R2;
    float f = R2E * FOM;
    if (f < 0.01f) f = 0.01f;
    return std::sqrt(f) / r2;
}

// Picks the largest remaining figure N times from a working copy, so Q stays as it is. Figures
// 0.5, 1.0 and 0.8 give LLL = 2, 3, 1 and LL = 3, 1, 2. N may not exceed kMaxCandidateSets, and
// each figure must be above -1; otherwise best stays 0, which is no valid index.
void rank_by_figure(FSpan<const float> Q, int32_t N, FSpan<int32_t> LL, FSpan<int32_t> LLL) {
    FArray<float, kMaxCandidateSets> QQ;
    for (int32_t i = 1; i <= N; ++i) QQ(i) = Q(i);
    for (int32_t L = 1; L <= N; ++L) {
        int32_t best = 0;
        float value = -1.0f;
        for (int32_t i = 1; i <= N; ++i) {
            if (QQ(i) > value) {
                value = QQ(i);
                best = i;
            }
        }
        LL(best) = L;
        LLL(L) = best;
        QQ(best) = -1.0f;  // below every figure, which is positive
    }
}

// Goes down the ranking far enough to include input sets 1 to 3 and the two sets named by NSETM
// and NSETM2, but not beyond 10. With ranks 2, 5, 1, 3, 4 and the numbers 4 and 3, the result is
// 5, the rank of input set 2.
int32_t sets_to_expand(FSpan<const int32_t> LL, int32_t MSET, int32_t NSETM, int32_t NSETM2) {
    if (MSET < 2) return 1;
    int32_t mpat2 = std::max(LL(1), LL(2));
    if (MSET >= 3) mpat2 = std::max(mpat2, LL(3));
    const int32_t mpat3 = std::max(LL(NSETM), LL(NSETM2));
    return std::min(std::max(mpat2, mpat3), 10);
}

std::string ranked_set_header(std::string_view CCODE, int32_t IRUN, int32_t M, float R2, float QFOM) {
    // an R2 of 9.99 or more reads as none, as in the headers of the recycling
    return "ATOMS " + code_field(CCODE) + " < PAT.R2 0 RUN" + edit_I(IRUN, 4) + " PAT=" + edit_I(M, 3) + " R2=" +
           edit_F(R2 < kRNotAvailable ? R2 : kRNotAvailable, 6, 3) + " FOM=" + edit_F(QFOM, 6, 3);
}

void QFOMR2(int32_t KEY, int32_t NSET, float R2E, float R2, const FStr<80>& CHIN3) {
    Qfomr2State& s = qfomr2_state;
    WR24();
    if (KEY == 0) {
        s.ISTOP = 0;
        // The tables and sums are not cleared here; the high number makes the next recorded set do
        // it in record_set.
        s.NSET9 = 999;
        return;
    }
    // A job of another kind switches the ranking off, and it remains off until the next call with
    // KEY 0.
    if (SYSTA.kstat(StatusWord::KEYD) != 7 || !(QMJOBX.LITJ(2) == "HOLVA")) s.ISTOP = 1;
    if (s.ISTOP > 0) return;
    if (KEY == 1) {
        record_set(NSET, CHIN3);
    } else if (KEY == 2) {
        record_result(NSET, R2E, R2);
    } else if (KEY == -1) {
        // R2E and R2 carry set numbers in this call; a value that rounds to 0 or less is taken as
        // set 1.
        rank_and_hand_over(NINT(R2E) > 0 ? NINT(R2E) : 1, NINT(R2) > 0 ? NINT(R2) : 1);
    }
}

}  // namespace tormex
