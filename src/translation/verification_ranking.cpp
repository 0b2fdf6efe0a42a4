#include "translation/verification_ranking.hpp"

#include <string>

#include "kernel/record_reader.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/text_copy.hpp"
#include "runtime/conversions.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "translation/model_evaluation.hpp"
#include "translation/ordered_selection.hpp"
#include "translation/verification_records.hpp"

namespace tormex {

namespace {

const FArray<FStr<6>, 1> kRemarkWord = {FStr<6>("REMARK")};

// The scores of one model as its ATOMK remark holds them.
struct RemarkValues {
    int32_t NOMODL = 0;
    float AMINMX = 0.0f;  // CFOM
    float DMAX = 0.0f;
    float DAVG = 0.0f;
    int32_t NASV = 0;
    int32_t NVV = 0;
    int32_t MALL = 0;
    FArray<float, 5> VAMI;  // F_D, the 20 %, 30 % and 50 % values, F_K
};

// Reads records of ATOMK until the next remark record: true when one was read (into remark).
bool next_remark(int32_t IKLAD, ParsedRecord& remark) {
    for (;;) {
        remark = read_record(IKLAD, kRemarkWord, 1);
        if (remark.LEND == -1) return false;
        if (remark.NLUSER(1) > 0) return true;
    }
}

// The fields of the remark record CHIN: 7X, I4, F7.3, 2F6.2, 2I4, I3, 5F6.2.
RemarkValues read_remark(const FStr<80>& CHIN) {
    const std::string r(CHIN.view());
    RemarkValues v;
    bool ok = read_I(columns(r, 8, 11), v.NOMODL) && read_F(columns(r, 12, 18), 3, v.AMINMX) &&
              read_F(columns(r, 19, 24), 2, v.DMAX) && read_F(columns(r, 25, 30), 2, v.DAVG) &&
              read_I(columns(r, 31, 34), v.NASV) && read_I(columns(r, 35, 38), v.NVV) &&
              read_I(columns(r, 39, 41), v.MALL);
    for (int k = 1; k <= 5 && ok; ++k) ok = read_F(columns(r, 42 + 6 * (k - 1), 47 + 6 * (k - 1)), 2, v.VAMI(k));
    // The evaluation writes every field within its width; anything else is not its remark.
    if (!ok) throw InternalError("SQMODL: unreadable remark in ATOMK: " + r);
    return v;
}

// Why a header field would run into the word before it, or "" when every field stands apart.
std::string merged_field(int32_t MOD, int32_t OR, int32_t TR, int32_t TV, float R2, int32_t IFOM) {
    const auto apart = [](const std::string& f) { return !f.empty() && f[0] == ' ' && f.find('*') == std::string::npos; };
    if (!apart(edit_I(MOD, 4))) return "MOD=" + std::to_string(MOD);
    if (!apart(edit_I(OR, 3))) return "OR=" + std::to_string(OR);
    if (!apart(edit_I(TR, 3))) return "TR=" + std::to_string(TR);
    if (!apart(edit_I(TV, 3))) return "TV=" + std::to_string(TV);
    if (!apart(edit_F(R2, 6, 3))) return "R2";
    if (!apart(edit_I(IFOM, 5))) return "FOM=" + std::to_string(IFOM);
    return "";
}

void table_heads() {
    const std::string sorted = " Results for all input models, sorted on CFOM = KIMBRA * DUNSEL * 10";
    for (const char* l : {"", " Table 925-1", ""}) put_line(unit::kLis1, l);
    put_line(unit::kLis1, sorted);
    for (const char* l : {"", " ###   < atoms-sets            FOM    FOM   ", " TV=   MOD= OR= TR=    CFOM KIMBRA DUNSEL     R2 ",
                          ""})
        put_line(unit::kLis1, l);
    for (const char* l : {"", " Table 925-2", ""}) put_line(unit::kLis2, l);
    put_line(unit::kLis2, sorted);
    put_line(unit::kLis2, "");
    put_line(unit::kLis2, " ##  atoms-sets  CFOM   FOM FOM          Nr of Vectors   Select > MIN:");
    put_line(unit::kLis2, " TV  MOD OR TR       KIMBRA DUNSEL   R2    all sel MIN   20%  30%  50%");
    put_line(unit::kLis2, "");
}

// What the ranks leave for the closing: the collision penalty of the first, the rank of the
// lowest R2, and the CFOM limit with the last rank above it.
struct RankSummary {
    int32_t IBOX = 0;
    float R2MIN = 999.0f;
    int32_t N2MIN = 0;
    float CFOMM = 0.0f;
    int32_t NFOMM = 0;
};

// The ranking value of each model is its CFOM as the evaluation formed it, in model order; INHVAM
// receives the models by rank. Gives the number of models with a remark in ATOMK.
int32_t rank_models(const DunselRun& run, int32_t IKLAD, FSpan<int32_t> INHVAM, int32_t MMOD) {
    FArray<float, MMODH> VAMINM;
    int32_t NRMODL = 0;
    ParsedRecord remark;
    for (int32_t k = 1; k <= MMOD; ++k) {
        if (!next_remark(IKLAD, remark)) break;
        NRMODL = NRMODL + 1;
        VAMINM(NRMODL) = run.scoring.scored.CFOM(NRMODL);
    }
    if (NRMODL > 0) DETSET(INHVAM, NRMODL, VAMINM, 1, NRMODL, 1, 0);
    return NRMODL;
}

// The set of rank N (its numbers MOD, OR and TR, its scores, penalty IBOTS) into ATOMS under a
// header that carries its rank, its atom records copied from ATOMK, which stands behind its
// remark.
// The numbers of a ranked set's header.
struct RankedSet {
    int32_t N = 0;                        // rank
    int32_t NNMOD = 0, NNNOR = 0, NNNTR = 0;  // MOD, OR, TR
    float R2 = 0.0f;
    float CFOM = 0.0f;
    int32_t IBOTS = 0;
};

void write_ranked_set(const FStr<6>& CCODE, int32_t IATOMS, int32_t IKLAD, const RankedSet& set) {
    const int32_t N = set.N, NNMOD = set.NNMOD, NNNOR = set.NNNOR, NNNTR = set.NNNTR, IBOTS = set.IBOTS;
    const float CFOM = set.CFOM;
    const int32_t IFOM = encode_thousandths(CFOM);
    std::string CBOTS = edit_X(6);
    if (IBOTS > 0) {
        FStr<6> digits;
        KERI2C(IBOTS, digits, 2);
        CBOTS = " X= " + std::string(digits.sub(1, 2));
    }

    // A header whose numbers would run into their words would be read wrongly by every reader
    // of the ranked sets: such a rank is left out, and the listing names it.
    const std::string merged = merged_field(NNMOD, NNNOR, NNNTR, N, set.R2, IFOM);
    if (!merged.empty()) {
        listing(" Rank" + edit_I(N, 4) + " (MOD=" + std::to_string(NNMOD) + " OR=" + std::to_string(NNNOR) +
                " TR=" + std::to_string(NNNTR) + ") left out of ATOMS: " + merged + " too wide");
        return;
    }
    put_line(IATOMS, "ATOMS " + edit_A(CCODE.view(), 6) + " < DUNSEL MOD=" + edit_I(NNMOD, 4) + " OR=" +
                         edit_I(NNNOR, 3) + " TR=" + edit_I(NNNTR, 3) + " TV=" + edit_I(N, 3) + " R2=" +
                         edit_F(set.R2, 6, 3) + " FOM=" + edit_I(IFOM, 5) + CBOTS);
    put_line(IATOMS, "REMARK from OR=" + edit_I(NNNOR, 3) + " TR=" + edit_I(NNNTR, 3) + " FOM " +
                         "based on KIMBRA+DUNSEL:" + edit_F(CFOM, 6, 3) + "  (not R2)");
    // The set's atom records follow its remark up to its END; a set cut short by the end of
    // the file is closed all the same.
    for (;;) {
        const ParsedRecord record = read_record(IKLAD, kRemarkWord, 1);
        if (record.LEND == 4 || record.LEND == -1) break;
        put_line(IATOMS, record.CHIN.view());
    }
    put_line(IATOMS, "END");
    put_line(IATOMS, "");
}

// Rank N, the model whose remark ATOMK holds as its INHVAM(N)-th: its lines in both tables and
// its set in ATOMS.
void write_rank(const DunselRun& run, float& R2X, int32_t N, int32_t model, RankSummary& s) {
    const ConvarRecord& C = run.scoring.CONVAR;
    const int32_t IATOMS = run.settings.units.verified;
    const int32_t IKLAD = run.settings.units.scored;
    Units& units = Units::instance();
    units.rewind(IKLAD);
    bool found = true;
    ParsedRecord remark;
    for (int32_t k = 1; k <= model && found; ++k) found = next_remark(IKLAD, remark);
    if (!found) {
        listing(" Rank" + edit_I(N, 4) + ": model" + edit_I(model, 4) + " has no remark in ATOMK and is left out");
        return;
    }
    const RemarkValues v = read_remark(remark.CHIN);
    const int32_t m = v.NOMODL;
    if (m < 1 || m > MMODH) throw InternalError("SQMODL: model " + std::to_string(m) + " in ATOMK");
    const float CFOM = v.AMINMX;
    R2X = C.decoded(ModelRow::R2, m);
    if (R2X < s.R2MIN) {
        s.R2MIN = R2X;
        s.N2MIN = N;
    }
    if (N == 1) s.CFOMM = static_cast<float>(static_cast<double>(CFOM) * 0.6f + -0.01f);
    if (CFOM > s.CFOMM) s.NFOMM = N;
    const int32_t NNMOD = C.ifomx(ModelRow::MOD, m);
    const int32_t NNNOR = C.ifomx(ModelRow::OR, m);
    const int32_t NNNTR = C.ifomx(ModelRow::TR, m);
    WR24();
    put_line(unit::kLis1, edit_I(N, 4) + edit_I(NNMOD, 6) + edit_I(NNNOR, 4) + edit_I(NNNTR, 4) + edit_F(CFOM, 9, 3) +
                              edit_F(v.VAMI(5), 7, 3) + edit_F(v.VAMI(1), 7, 3) + edit_F(R2X, 7, 3));
    put_line(unit::kLis2, edit_I(N, 3) + edit_I(NNMOD, 5) + edit_I(NNNOR, 3) + edit_I(NNNTR, 3) + edit_X(1) +
                              edit_F(CFOM, 6, 3) + edit_F(v.VAMI(5), 6, 3) + edit_F(v.VAMI(1), 6, 3) + edit_X(1) +
                              edit_F(R2X, 6, 3) + edit_X(2) + edit_I(v.NASV, 4) + edit_I(v.NVV, 4) +
                              edit_I(v.MALL, 4) + edit_X(1) + edit_F(v.VAMI(2), 5, 2) + edit_F(v.VAMI(3), 5, 2) +
                              edit_F(v.VAMI(4), 5, 2));
    const int32_t IBOTS = C.ifomx(ModelRow::IBOTS, m);
    if (N == 1) s.IBOX = IBOTS;
    write_ranked_set(run.settings.CCODE, IATOMS, IKLAD, RankedSet{N, NNMOD, NNNOR, NNNTR, R2X, CFOM, IBOTS});
}

// The closing: the warning when the best set collides, the CFOM limit, and the number of sets
// to expand (MORIE of the hand-over).
void close_ranking(const RankSummary& s, int32_t& MORIE) {
    if (s.IBOX > 0) {
        for (const char* l : {"", " All parameter sets are written to the  ATOMS file,  sorted.",
                              " The first and best  ATOMS  set, however, is not acceptable,",
                              " as the molecule collides with symmetry related molecules !!",
                              " The search model probably is incorrect.",
                              " If the model consists of more than a symmetry - independent",
                              " molecular fragment, then part of the molecule may have been",
                              " put at a symmetry-related position which may not be too bad.",
                              " And maybe we can overcome the collision problem by chance ?",
                              " So we try GELMOR recycling for completion of the tructure !"})
            screen(l);
    }
    listing("");
    listing(" All accepted sets are written to the ATVEC file; ");
    listing(" CFOM limit is" + edit_I(encode_thousandths(s.CFOMM), 5) + " leaving" +
            edit_I(s.NFOMM, 3) + " sets.");

    if (MORIE < 55 && s.N2MIN > MORIE) MORIE = s.N2MIN;
    if (s.NFOMM < MORIE) MORIE = s.NFOMM;
    if (MORIE > 20) MORIE = 20;

    WR24();
    screen("");
    screen("");
    screen(" Nr of atom sets to be expanded:" + edit_I(MORIE, 3));
    screen(" ----------------------------------");
    screen("");
    WR24();
}

}  // namespace

void SQMODL(const DunselRun& run, DunselHandOver& hand_over, FSpan<int32_t> INHVAM, int32_t MMOD) {
    const int32_t IATOMS = run.settings.units.verified;
    const int32_t IKLAD = run.settings.units.scored;
    const int32_t ICOPY = unit::kSlot2;  // the unit the copy to ATVEC is made on
    if (MMOD < 1 || MMOD > MMODH) throw InternalError("SQMODL: " + std::to_string(MMOD) + " models");
    Units& units = Units::instance();

    WR24();
    table_heads();
    units.rewind(IKLAD);
    units.rewind(IATOMS);

    const int32_t NRMODL = rank_models(run, IKLAD, INHVAM, MMOD);
    RankSummary summary;
    for (int32_t N = 1; N <= NRMODL; ++N) write_rank(run, hand_over.R2X, N, INHVAM(N), summary);

    FILCLO(ICOPY, Disposition::Keep);
    KERASE("ATVEC");
    COPY80(IATOMS, "ATOMS", ICOPY, "ATVEC");
    FILCLO(IKLAD, Disposition::Delete);
    close_ranking(summary, hand_over.MORIE);
}

}  // namespace tormex
