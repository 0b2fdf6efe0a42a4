#include "translation/verification_program.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "calculation/patterson_coefficients.hpp"
#include "kernel/program_frame.hpp"
#include "kernel/record_reader.hpp"
#include "translation/translation_records.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/text_copy.hpp"
#include "patterson/patterson_heights.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "supervisor/road_state.hpp"
#include "translation/model_evaluation.hpp"
#include "translation/verification_control.hpp"
#include "translation/verification_map.hpp"
#include "translation/verification_model.hpp"
#include "translation/verification_ranking.hpp"
#include "translation/verification_records.hpp"

namespace tormex {

namespace {

constexpr const char* kDunselName = "DUNSEL";
constexpr int32_t kLowestLimit = 50;   // the lowest acceptance limit of the weighted figure of merit
constexpr float XXFRAC = 0.9f;         // the R2 window: this fraction of the range above R2MIN
constexpr float kNoWindow = 0.999f;    // a lowest R2 from here on leaves no window
constexpr float kQ2Limit = 0.01f;      // sets of a smaller R2 factor are not verified
constexpr int32_t kBypassSets = 20;    // sets the chain expands after a bypass

// The set numbers of a header in the listing's brackets.
std::string set_numbers(const ConvarRecord& c, int32_t m) {
    return " [" + edit_I(c.ifomx(ModelRow::MOD, m), 3) + edit_I(c.ifomx(ModelRow::OR, m), 3) +
           edit_I(c.ifomx(ModelRow::TR, m), 3) + " ]";
}

// A header that is not verified: its numbers and why, so that no placement leaves without a line.
void skip_line(int32_t NMOD, int32_t NNOR, int32_t NNTR, const std::string& why) {
    aux("");
    aux(" skip atoms set" + edit_X(8) + "MOD=" + edit_I(NMOD, 4) + " OR=" + edit_I(NNOR, 3) + " TR=" + edit_I(NNTR, 3) +
        why);
}

// The bypass: the sets of attra, unranked and in their order, replace ATVEC and ATOMS.
void bypass(int32_t IATTRA, int32_t IATOMS, DunselHandOver& hand_over) {
    listing(" File ATTRA copied to ATVEC and ATOMS");
    listing("");
    FILCLO(IATOMS, Disposition::Keep);
    KERASE("ATVEC");
    COPY80(IATTRA, "ATTRA", IATOMS, "ATVEC");
    KERASE("ATOMS");
    COPY80(IATTRA, "ATTRA", IATOMS, "ATOMS");
    hand_over.MORIE = kBypassSets;
}

// The acceptance of the input sets: the limit of the weighted figure of merit, the R2 window
// above the lowest R2 of the translation search, and the highest figure taken so far.
struct SetAcceptance {
    int32_t IFOLIM = 0;      // sets below this weighted figure of merit are not verified
    int32_t IFOMM = 0;       // twice the limit, then the highest figure taken
    float XXXADD = 0.0f;     // the width of the R2 window
    float XXX = 0.0f;        // its upper end
    bool no_window = false;  // no R2 below 1 from the translation search: Q2 is 1 for every set
};

// The limits of the run, listed as they are set; the table of the input sets opens behind them.
SetAcceptance acceptance_limits() {
    SetAcceptance a;
    int32_t& IFOLIM = SYSTA.kstat(StatusWord::IFOMAX);
    if (IFOLIM <= kLowestLimit) IFOLIM = kLowestLimit;
    a.IFOLIM = IFOLIM;
    listing(" Limit for acceptance of input sets: IFOLIM =" + edit_I(IFOLIM, 4));
    listing("");
    a.IFOMM = 2 * IFOLIM;

    const float R2KAP = decode_r2_thousandths(SYSTA.kstat(StatusWord::IR2MIN));
    listing(" R2MIN from KIMBRA:  R2KAP =" + edit_F(R2KAP, 6, 3));
    a.XXXADD = XXFRAC * (1.0f - R2KAP);
    a.XXX = R2KAP + a.XXXADD;
    // No R2 of the translation search below 1: the R2 says nothing, every set keeps its FOM.
    a.no_window = R2KAP >= kNoWindow;
    if (a.no_window) listing(" No R2 window above R2KAP: the R2 factor Q2 is 1 for every set");
    WR24();
    aux(" Table 901-1  Input sets");
    aux("");
    return a;
}

// What the reading of the input sets leaves for the closing.
struct InputSets {
    int32_t MMMOD = 0;        // sets scored
    int32_t LLMOD = 0;        // the last set the scoring reported on the screen
    int32_t MASUMZ = 0;       // the largest atomic-number sum of a scored set
    int32_t MISUMZ = 99999;   // the smallest
    bool bypassed = false;    // a set that cannot be handled: the run falls back to the bypass
};

const FArray<FStr<6>, 1> kSetWords = {FStr<6>("ATOMS")};

// The numbers of a set header: model, orientation, translation, R2, FOM and the collision
// penalty, in the order in which they stand (a number the record lacks reads as 0).
struct SetHeader {
    int32_t NMOD = 0;
    int32_t NNOR = 0;
    int32_t NNTR = 0;
    float R2X = 0.0f;
    float FOM = 0.0f;
    int32_t IBOTS = 0;
};

SetHeader set_header(const ParsedRecord& header) {
    using N = PlacementHeaderNumber;
    return SetHeader{NINT(header.FNUM(N::model)), NINT(header.FNUM(N::orientation)), NINT(header.FNUM(N::translation)),
                     header.FNUM(N::r2),          header.FNUM(N::figure_of_merit), NINT(header.FNUM(N::collisions))};
}

// The set's weighted figure of merit when the set of header h is taken, or 0 with its skip line
// when it is not.
int32_t taken_figure(SetAcceptance& a, const InputSets& in, const SetHeader& h) {
    const int32_t NMOD = h.NMOD, NNOR = h.NNOR, NNTR = h.NNTR;
    const float R2X = h.R2X;
    const float FOM = h.FOM;
    const float Q2 = a.no_window ? 1.0f : (a.XXX - R2X) / a.XXXADD;
    if (Q2 <= kQ2Limit) {
        skip_line(NMOD, NNOR, NNTR, " R2=" + edit_F(R2X, 6, 3) + " beyond the R2 window");
        return 0;
    }
    const int32_t IFOM = NINT(static_cast<double>(FOM) * std::sqrt(static_cast<double>(Q2)));
    if (IFOM < a.IFOLIM) {
        skip_line(NMOD, NNOR, NNTR, " FOM=" + edit_I(IFOM, 4) + " below IFOLIM");
        return 0;
    }
    if (in.MMMOD > 1 && IFOM < a.IFOMM / 2) {
        skip_line(NMOD, NNOR, NNTR, " FOM=" + edit_I(IFOM, 3));
        return 0;
    }
    return IFOM;
}

// The tables are full: the sets behind are counted and named in one line.
void ignore_remaining_sets(int32_t IATOMS, int32_t MMMOD) {
    screen(" DUNSEL on last  set ..=" + edit_I(MMMOD, 3) + " completed");
    int32_t LEND = 0;
    int32_t ignored = 0;
    for (;;) {
        const ParsedRecord record = read_next_record(IATOMS, kSetWords, 1, LEND);
        if (LEND >= 5 || LEND == -1) break;
        if (record.NLUSER(1) > 0) ++ignored;
    }
    if (ignored > 0) {
        listing("");
        listing(" Remaining atoms sets on input ATOMS file ignored");
        listing(" Sets not verified:" + edit_I(ignored, 5));
        listing("");
    }
}

// The input sets of ATOMS one by one: each taken set enters the model table and is scored, until
// the file ends, the tables are full or a set cannot be handled.
InputSets score_input_sets(DunselRun& run, int32_t IATOMS, SetAcceptance& a) {
    ModelScoring& W = run.scoring;
    ConvarRecord& C = W.CONVAR;
    InputSets in;
    float FSUMZ1 = -1.0f;
    FArray<float, 3, MAXAA> CARXIN;
    FArray<float, 3> XYZTIN;
    int32_t LEND = 0;
    for (;;) {
        const ParsedRecord header = read_next_record(IATOMS, kSetWords, 1, LEND);
        if (LEND >= 5 || LEND == -1) break;
        if (header.NLUSER(1) <= 0) continue;

        const SetHeader h = set_header(header);
        const int32_t NMOD = h.NMOD, NNOR = h.NNOR, NNTR = h.NNTR, IBOTS = h.IBOTS;
        // the R2 of every header read is handed on, that of a set left out too
        float& R2X = run.hand_over.R2X;
        R2X = h.R2X;
        const int32_t IFOM = taken_figure(a, in, h);
        if (IFOM == 0) continue;

        // chosen
        a.IFOMM = std::max(a.IFOMM, IFOM);
        const int32_t m = in.MMMOD + 1;
        C.ifomx(ModelRow::IFOM, m) = IFOM;
        C.ifomx(ModelRow::IBOTS, m) = IBOTS;
        C.ifomx(ModelRow::R2, m) = encode_thousandths(R2X);
        C.ifomx(ModelRow::MOD, m) = NMOD;
        C.ifomx(ModelRow::OR, m) = NNOR;
        C.ifomx(ModelRow::TR, m) = NNTR;
        aux(" input: set" + edit_I(m, 3) + set_numbers(C, m) + " R2=" + edit_F(R2X, 6, 3) + " FOM=" +
            edit_I(C.ifomx(ModelRow::IFOM, m), 4));

        // the set again from its header
        Units::instance().backspace(IATOMS);
        const int32_t ISUMZ = MODSIN(run.crystal, run.input, run.atoms, IATOMS, CARXIN, XYZTIN.flat(), W.CARATP.IZATOM.flat());
        const int32_t NAT = run.atoms.NAT;
        if (NAT > MAXAA || NAT <= 1 || ISUMZ <= 0) {
            in.bypassed = true;
            break;
        }
        if (FSUMZ1 < 0.0f) FSUMZ1 = static_cast<float>(ISUMZ);
        C.ifomx(ModelRow::SUMZ, m) = encode_sumz_thousandths(ISUMZ, FSUMZ1);
        in.MASUMZ = std::max(in.MASUMZ, ISUMZ);
        in.MISUMZ = std::min(in.MISUMZ, ISUMZ);

        run.DUNSDA.MM = m;
        aux("        set" + edit_I(m, 3) + set_numbers(C, m) + " R2=" + edit_F(R2X, 6, 3) + " FOM=" +
            edit_I(C.ifomx(ModelRow::IFOM, m), 4) + " p?=" + edit_I(C.ifomx(ModelRow::SUMZ, m), 6));
        in.LLMOD = REFMOD(ModelEvaluationInputs{run.settings, run.crystal, run.stored_map}, run.atoms, W, run.DUNSDA.MM,
                          std::as_const(CARXIN), std::as_const(XYZTIN).flat());
        if (run.DUNSDA.MM < 0) {
            in.bypassed = true;
            break;
        }

        in.MMMOD = in.MMMOD + 1;
        if (in.MMMOD < MMODH) continue;
        ignore_remaining_sets(IATOMS, in.MMMOD);
        break;
    }
    return in;
}

// The ranking of the scored sets and the spread of their atomic-number sums.
void rank_scored_sets(const DunselRun& run, DunselHandOver& hand_over, const InputSets& in) {
    FArray<int32_t, MMODH> INHVAM;
    SQMODL(run, hand_over, INHVAM.flat(), in.MMMOD);
    // the largest atomic-number sum over that of the first model (row 7 of the first column is
    // 1000 by construction)
    const float SUMZQX =
        std::sqrt(static_cast<float>(in.MASUMZ) / static_cast<float>(run.scoring.CONVAR.ifomx(ModelRow::SUMZ, 1)));
    listing("");
    listing(" MISUMZ, MASUMZ, SUMZQX =" + edit_I(in.MISUMZ, 6) + edit_I(in.MASUMZ, 6) + edit_F(SUMZQX, 6, 3));
    listing("");
}

}  // namespace

void read_process_records(DunselRun& run) {
    DunselUnits& u = run.settings.units;
    u.control_data = SYSTA.IFILE(unit::kControlData);
    u.crystal_data = SYSTA.IFILE(unit::kCrystalData);
    u.map = SYSTA.IFILE(unit::kMap);
    u.verified = SYSTA.IFILE(unit::kVerifiedSets);
    u.scored = SYSTA.IFILE(unit::kScoredSets);
    run.settings.CCODE = SYSTB.CCODE;
    run.settings.patterson_constants = SINGP;

    read_atom_list(run.atoms);

    run.hand_over.MORIE = road().fragment().sets;
    run.hand_over.R2X = XDATX.R2X;
}

void write_hand_over(const DunselRun& run) {
    hand_over_atom_list(run.atoms);

    road_verified_models(run.hand_over.MORIE);
    XDATX.R2X = run.hand_over.R2X;

    // The stored map's code, scale and heights, for the programs that load the map after this
    // one; the single-vector height only once the map was loaded.
    const VerificationMapScale& m = run.map;
    SYSTA.key(KeyWord::KLAUE) = m.KLAUE;
    SYSTA.set_key_real(KeyWord::stored_map_scale, m.SCADEK);
    SYSTA.set_key_real(KeyWord::origin_peak_real, m.ORIGIN);
    if (m.loaded) SYSTA.set_key_real(KeyWord::SINGPK, m.SINGPK);
}

void DUNSEL() {
    const auto run = std::make_unique<DunselRun>();
    verify_placements(*run);
}

void verify_placements(DunselRun& run) {
    KEPROG(kDunselName);
    read_process_records(run);
    road_verification_started();

    const int32_t IATTRA = SYSTA.IFILE(unit::kPlacedSets);
    const int32_t IATOMS = run.settings.units.verified;
    const int32_t IKLAD = run.settings.units.scored;
    // the translation search may have left attra open on unit 10
    FILCLO(unit::kSlot10, Disposition::Keep);
    // the copy appends to an ATOMS that exists: this one must be fresh
    KERASE("ATOMS");
    COPY80(IATTRA, "ATTRA", IATOMS, "ATOMS");

    PRETRA(run.settings, run.scoring.IMSEFU);
    run.crystal = read_crystal_data(run.settings.units.crystal_data);
    run.map.KLAUE = verification_symmetry_code(run.crystal.ILAUE, run.crystal.IUNIQ);
    run.map.ORIGIN = run.settings.patterson_constants.ORIGIN;
    run.stored_map.profile = PPROFI(run.settings.patterson_constants.PATP);
    CONTRA(run.map, run.scoring.CONVAR);

    // the end of every path but the error stop
    const auto finish = [&] {
        write_hand_over(run);
        FILCLO(IATOMS, Disposition::Keep);
        FILCLO(IKLAD, Disposition::Delete);
        WR24();
        KEPROX();
    };

    int32_t KSTOP = 0;
    TRADEK(run.crystal, run.settings.units.map, run.map, run.stored_map, KSTOP);
    if (KSTOP != 0) {
        bypass(IATTRA, IATOMS, run.hand_over);
        finish();
        return;
    }

    int32_t KINQ = 0;
    FILINQ(IATOMS, "ATOMS", Form::Formatted, Access::Input, KINQ);
    if (KINQ != 0) KERROR("Error on file ATOMS", -1, kDunselName);
    FILINQ(IKLAD, "ATOMK", Form::Formatted, Access::Scratch, KINQ);

    SetAcceptance acceptance = acceptance_limits();
    const InputSets in = score_input_sets(run, IATOMS, acceptance);

    if (!in.bypassed) {
        if (in.LLMOD != in.MMMOD) screen(" DUNSEL on atom set ..=" + edit_I(in.MMMOD, 3) + " completed");
        WR24();
        listing("");
        listing(" Nr of input models:" + edit_I(in.MMMOD, 4));
        listing("");
        WR24();
    }
    if (in.bypassed || in.MMMOD == 0) {
        bypass(IATTRA, IATOMS, run.hand_over);
        finish();
        return;
    }

    rank_scored_sets(run, run.hand_over, in);
    finish();
}

}  // namespace tormex
