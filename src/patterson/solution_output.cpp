#include "kernel/keyword_parser.hpp"
#include "patterson/solution_output.hpp"

#include <algorithm>
#include <string>

#include "calculation/candidate_ranking.hpp"
#include "kernel/atom_writer.hpp"
#include "kernel/record_reader.hpp"
#include "kernel/run_log.hpp"
#include "kernel/shared_records.hpp"
#include "patterson/holva_setup.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"
#include "supervisor/program_queue.hpp"

namespace tormex {

namespace {

constexpr int32_t kSlots = MXHEAV;       // atom slots of one set
constexpr float kFomTop = 10000.0f;      // the best set shows at most this FOM
constexpr float kOutputFraction = 0.666f;  // a set below this fraction of the best is the last
constexpr int32_t KPROG = 7;             // the program number of the run-log entry
constexpr int32_t kRecordWidth = 72;     // control-data records as the hand-over keeps them

std::string fixed_width(const std::string& record) { return FStr<kRecordWidth>(record).str(); }

// The record that asks QMMAIN for the R2 of every set of HOLVA: second word R2CALC, fourth HOLVA.
constexpr int32_t kR2TaskWord = 2;
constexpr int32_t kR2SourceWord = 4;

bool r2_block_record(const ParsedRecord& rec) {
    return rec.NLIT >= 4 && rec.LIT(kR2TaskWord) == "R2CALC" && rec.LIT(kR2SourceWord) == "HOLVA";
}

// With exactly one set written the R2 test over the sets has nothing to rank: CONDA keeps the
// blocks after it and the queue goes on with the phase expansion. CONDA or its R2 record missing:
// both files stay as they are.
void hand_over_single_set(const HolvaHandOver& to) {
    const int32_t ICON = to.control_unit;
    int32_t KINQ = 0;
    FILINQ(ICON, "CONDA", Form::Formatted, Access::Input, KINQ);
    if (KINQ == -1) return;
    for (;;) {
        const ParsedRecord record = read_record(ICON, kNoKeywords, 1);
        if (record.LEND != 0) return;
        if (r2_block_record(record)) break;
    }
    Units& u = Units::instance();
    std::vector<std::string> following;
    std::string record;
    while (u.read_record(ICON, record)) following.push_back(record);
    const std::optional<std::vector<std::string>> kept = records_after_r2_block(following);
    if (!kept) {
        // A control file of the header alone would send the next QMMAIN looking for a block
        // that is not there; the R2 test over the set runs instead.
        listing(" No program block after the R2 block of CONDA: no hand-over");
        return;
    }
    if (static_cast<int32_t>(kept->size()) > kKeptControlRecords) {
        KERROR("CONDA holds more than " + std::to_string(kKeptControlRecords) + " records after its R2 block", 0,
               "HCOOUT");
    }
    u.rewind(ICON);
    u.write_record(ICON, "CONDA " + FStr<6>(to.CCODE.view()).str());
    for (const std::string& r : *kept) u.write_record(ICON, r);
    u.endfile(ICON);
    FILCLO(ICON, Disposition::Keep);
    write_program_queue(ICON, {"QMMAIN", "GELMOR", "QMMAIN", "VOZO"});
}

// MPAT of a job word without a number of solutions: the ranking chooses.
constexpr int32_t kSolutionsNotGiven = 55;

}  // namespace

std::vector<std::string> sets_output_note(int32_t MA, int32_t MPAT) {
    if (MA <= 1) return {};
    const std::string first = " These are candidate sets: an R2 test ranks them and the chain";
    if (MPAT < 1 || MPAT == kSolutionsNotGiven) {
        return {" These are candidate sets: an R2 test ranks them and chooses how",
                " many the chain expands."};
    }
    if (MPAT >= MA) return {first, " expands each of them."};
    return {first, " expands the best" + edit_I(MPAT, 3) + " (the max nr of solutions)."};
}

std::optional<std::vector<std::string>> records_after_r2_block(const std::vector<std::string>& following) {
    std::vector<std::string> kept;
    bool started = false;
    for (const std::string& r : following) {
        started = started || r.compare(0, 7, "PROGRAM") == 0;
        if (started) kept.push_back(fixed_width(r));
    }
    if (!started) return std::nullopt;
    return kept;
}

void AZATNA(FSpan<const float> X, int32_t N, AtomSites ATXYZ, FSpan<FStr<6>> ATNAME, const ElembRecord& ELEMB,
            const ElemaRecord& ELEMA) {
    const ConstKeptSet set(X);
    int32_t M = 0;
    for (int32_t NE = 1; NE <= ELEMA.NELMS; ++NE) {
        const std::string_view symbol = ELEMB.ACELTY(NE).view();
        int32_t IL = static_cast<int32_t>(symbol.find(' ')) + 1;  // 0 when there is no blank
        if (IL != 2) IL = 3;
        for (int32_t N1 = 1; N1 <= N; ++N1) {
            const int32_t IZN1 = set.element(N1);
            if (IZN1 != ELEMA.NCELLZ(NE)) continue;
            ++M;
            int32_t NANR = 1;
            for (int32_t k = 1; k < N1; ++k) NANR += set.element(k) == IZN1 ? 1 : 0;
            const std::string CNANR = edit_I(NANR, 4);
            const std::size_t IN = CNANR.find_first_not_of(' ');
            FStr<6> name;
            name.set_sub(1, IL - 1, symbol.substr(0, static_cast<std::size_t>(IL - 1)));
            name.set_sub(IL, 6, std::string_view(CNANR).substr(IN));
            ATNAME(M) = name;
            ATXYZ.x(M) = set.x(N1);
            ATXYZ.y(M) = set.y(N1);
            ATXYZ.z(M) = set.z(N1);
            ATXYZ.occupancy(M) = set.weight(N1);
        }
    }
}

void HCOOUT(FSpan2<const float> X, int32_t NSTSX, int32_t KATOUT, const ElembRecord& ELEMB, const ElemaRecord& ELEMA,
            const HolvaHandOver& to) {
    const bool final_output = KATOUT != 0;
    FArray<float, kAtomParams, kSlots> ATXYZ;
    FArray<FStr<6>, kSlots> ATNAME;
    const AtomSites sites(ATXYZ);
    for (int32_t n = 1; n <= kSlots; ++n) sites.occupancy(n) = 1.0f;
    int32_t NAT = 0;
    const ConstKeptSet best = kept_set(X, 1);
    const float FMUL = std::max(best.score() / kFomTop, 1.0f);
    const float FPVAL = kOutputFraction * best.score();
    if (final_output) {
        listing("");
        listing(std::string(" Set  FOM  MinAv  Min1  Minx  ") + "  Atom       x        y        z      mult");
    }
    const int32_t IATOMS = to.atoms_unit;
    int32_t MA = 0;
    int32_t NAT1 = 0;
    int32_t atoms_written = 0;
    for (int32_t MX = 1; MX <= NSTSX; ++MX) {
        // the FOM shown: nint(FOM / max(FOM of the best set / 10000, 1))
        const ConstKeptSet set = kept_set(X, MX);
        const int32_t ISETVL = NINT(set.score() / FMUL);
        const int32_t NHEOUT = set.atoms();
        if (atoms_written + NHEOUT > kMaxCandidateAtoms || MA >= kMaxCandidateSets) {
            // The ranking of the sets that follows would drop what it cannot hold without a word.
            if (final_output) {
                listing(" Output stops after set" + edit_I(MA, 3) + ": the set ranking holds" +
                        edit_I(kMaxCandidateAtoms, 4) + " atoms");
            }
            break;
        }
        atoms_written += NHEOUT;
        if (final_output) {
            // A set of MXHEAV atoms holds its last atom where the statistics would stand: it shows 0.
            const auto statistic = [&](float value) { return edit_F(set.has_figures() ? value : 0.0f, 6, 3); };
            listing(edit_I(MX, 4) + edit_I(ISETVL, 6) + statistic(set.min_av()) + statistic(set.min1()) +
                    statistic(set.minx()));
        }
        AZATNA(X.col(MX), NHEOUT, sites, ATNAME, ELEMB, ELEMA);
        for (int32_t n = 1; n <= NHEOUT; ++n) {
            if (final_output) {
                listing(edit_X(33) + edit_A(ATNAME(n).view(), 6) + edit_F(sites.x(n), 9, 5) + edit_F(sites.y(n), 9, 5) +
                        edit_F(sites.z(n), 9, 5) + edit_F(sites.occupancy(n), 6, 2));
            }
            sites.occupancy(n) = 1.0f;
        }
        NAT = NHEOUT;
        if (MX == 1) Units::instance().rewind(IATOMS);
        ATOMWR(IATOMS, sites, ATNAME, NAT, " Model PAT" + edit_I(MX, 3) + " FOM=" + edit_I(ISETVL, 6));
        if (MX == 1) NAT1 = NAT;
        ++MA;
        if (set.score() < FPVAL) break;
    }
    if (!final_output) {
        Units::instance().endfile(IATOMS);
        return;
    }
    Units::instance().endfile(IATOMS);
    FILCLO(IATOMS, Disposition::Keep);
    const int32_t log_unit = to.run_log_unit;
    LOGWR(log_unit, "RUN " + edit_I(to.IRUN, 3) + " ATOMS NAT= " + edit_I(NAT1, 4) + " KPROG " + edit_I(KPROG, 3));
    FILCLO(log_unit, Disposition::Keep);
    screen(" Number of ATOM sets output: " + edit_I(MA, 3));
    for (const std::string& line : sets_output_note(MA, to.MPAT)) screen(line);
    if (MA > 1) return;
    hand_over_single_set(to);
}

}  // namespace tormex
