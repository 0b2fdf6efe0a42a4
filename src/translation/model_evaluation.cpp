/*
 * Scores one placed model and writes it as an atom set for the ranking. REFMOD turns the Cartesian
 * model back into fractional coordinates, then runs a fixed chain over the shared state in
 * ModelScoring: vector window, translation matrices, vector set, overlap weights and search
 * vectors, image-seeking values. Later steps take the records that earlier ones filled, so the
 * order matters. A model can be refused after the window and again once its scores are known; both
 * exits lie ahead of ATMOUT, so a refused model leaves no set behind.
 */
#include "translation/model_evaluation.hpp"

#include <string>

#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/matrix_vector.hpp"
#include "kernel/shared_records.hpp"
#include "patterson/vector_arithmetic.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "translation/image_seeking_function.hpp"
#include "translation/model_vectors.hpp"
#include "translation/overlap_table.hpp"
#include "translation/translation_matrices.hpp"
#include "translation/verification_records.hpp"
#include "translation/verification_window.hpp"

namespace tormex {

namespace {

// A field keeps apart from the one before it only when it begins with a blank; asterisks mean the
// value did not fit at all.
bool stands_apart(const std::string& field) { return !field.empty() && field[0] == ' ' && field.find('*') == std::string::npos; }
// Weaker than stands_apart, since a field filled to its first column still passes: in F6.3 the
// value 99.999 takes all six columns, while 100.0 gives asterisks.
bool fits(const std::string& field) { return field.find('*') == std::string::npos; }
// A number for a message, without its leading blanks.
std::string number(float v) {
    // Sixteen columns leave room for values that overflow the narrower record fields, so the
    // message can show them.
    const std::string f = edit_F(v, 16, 3);
    return f.substr(f.find_first_not_of(' '));
}

// The listing line that refuses model m for one field, and the bypass line; true when refused.
bool refuse(int32_t m, bool ok, const std::string& what) {
    // A good field lists nothing, so the checks can be chained and stop at the first failure: one
    // refused model gives one pair of lines.
    if (ok) return false;
    listing(" Set" + edit_I(m, 4) + ": " + what);
    listing(" DUNSEL is bypassed.");
    return true;
}

// The header numbers and scores of model m keep to the fields of the ranked ATOMS header and of
// the ATOMK remark; otherwise readers of those records would take merged words for numbers.
bool refused_for_fields(const ConvarRecord& C, int32_t m, float CFOM, const FArray<float, 5>& VAMI) {
    // In four columns 999 keeps its leading blank; 1000 fills the field and is refused.
    if (refuse(m, stands_apart(edit_I(C.ifomx(ModelRow::MOD, m), 4)), "MOD=" + std::to_string(C.ifomx(ModelRow::MOD, m)) + " is too large for the ATOMS header"))
        return true;
    // Three columns allow 99; 100 would touch the field before it.
    if (refuse(m, stands_apart(edit_I(C.ifomx(ModelRow::OR, m), 3)), "OR=" + std::to_string(C.ifomx(ModelRow::OR, m)) + " is too large for the ATOMS header"))
        return true;
    if (refuse(m, stands_apart(edit_I(C.ifomx(ModelRow::TR, m), 3)), "TR=" + std::to_string(C.ifomx(ModelRow::TR, m)) + " is too large for the ATOMS header"))
        return true;
    // FOM= is CFOM in thousandths as the ranking writes it into the header, rounded the same way.
    if (refuse(m, stands_apart(edit_I(encode_thousandths(CFOM), 5)),
               "CFOM " + number(CFOM) + " is too large for FOM= of the ATOMS header"))
        return true;
    for (int k = 1; k <= 5; ++k)
        if (refuse(m, fits(edit_F(VAMI(k), 6, 3)), "score " + number(VAMI(k)) + " is too large for the ATOMK remark"))
            return true;
    return false;
}

}  // namespace

int32_t REFMOD(const ModelEvaluationInputs& in, const FragmentAtoms& atoms, ModelScoring& W, int32_t& NOMODL,
               FSpan2<const float> CARXIN, FSpan<const float> XYZTN) {
    const DunselSettings& settings = in.settings;
    const CrysaRecord& crystal = in.crystal;
    ModelEvaluationState& S = W.evaluation;
    ConvarRecord& CONVAR = W.CONVAR;
    ImsefuRecord& IMSEFU = W.IMSEFU;
    const int32_t n = atoms.NAT;
    const int32_t m = NOMODL;
    // A bad model number or atom count is a broken precondition and throws, whereas a model that
    // merely cannot be scored gives NOMODL -1. Two atoms are the least that form an interatomic
    // vector.
    if (m < 1 || m > MMODH || n < 2 || n > MAXAA)
        throw InternalError("REFMOD: model " + std::to_string(m) + " of " + std::to_string(n) + " atoms");
    int32_t LLMOD = 0;
    CaratpRecord& A = W.CARATP;
    for (int32_t i = 1; i <= 3; ++i) {
        A.XYZT(i) = XYZTN(i);
        for (int32_t N = 1; N <= n; ++N) A.CARXYZ(i, N) = CARXIN(i, N);
    }
    // XYZT holds the negative centroid, so subtracting it puts the model back at its place in the
    // cell.
    for (int32_t N = 1; N <= n; ++N) {
        MAT6XV(crystal.CART2F, A.CARXYZ.col(N), S.ROFXYZ.col(N));
        VMINV(S.ROFXYZ.col(N), A.XYZT, S.ROFXYZ.col(N), 3);
    }

    // A negative VMAX is the sign of refusal. LALLOW has one entry per atom pair, and VECCAL must
    // count the pairs in the same order.
    VECLCO(crystal, A, n, S.LALLOW, CONVAR.VMAX);
    if (CONVAR.VMAX < 0.0f) {
        NOMODL = -1;
        return LLMOD;
    }
    FArray<float, 5> VALISF;
    SCADIR(crystal, W.VCTSET, W.TIFMAP);
    // VECCAL raises ASYMNW when the vector counts per operation differ from those of the model
    // before; VECSET receives the flag, so it has to follow.
    VECCAL(crystal, ModelVectorInput{S.ROFXYZ, A.IZATOM, n, S.LALLOW, CONVAR.VMIN}, W.VCTSET, W.vectors, S.ASYMNW);
    VECSET(in, CONVAR, W.VCTSET, W.overlap, W.limits, IMSEFU, S.ASYMNW);
    CALISF(in.map, W.VCTSET, IMSEFU.MSUM, VALISF);
    IMSEFU.AMINMX = VALISF(kImageSeekingValue);

    VctsetRecord& V = W.VCTSET;
    FArray<float, 5> VAMI;
    // Shares of the NVV values in VECT that ISFT is asked for: with NVV 400 these are 80, 120 and
    // 200, each cut to kMaxLowestValues if larger. The three results go to the remark and take no
    // part in CFOM.
    const float fractions[3] = {0.2f, 0.3f, 0.5f};
    for (int k = 2; k <= 4; ++k) {
        int32_t MALL = NINT(static_cast<double>(fractions[k - 2]) * V.NVV);
        if (MALL > kMaxLowestValues) MALL = kMaxLowestValues;
        float v = 0.0f;
        ISFT(MALL, V.VECT, V.NVV, v);
        VAMI(k) = v;
    }
    // From here MALL is only reported in the remark; no score is computed from it.
    int32_t MALL = V.NSMAX * IMSEFU.MSUM;
    if (MALL > kMaxLowestValues) MALL = kMaxLowestValues;
    const float SUMZQ = CONVAR.decoded(ModelRow::SUMZ, m);
    VAMI(1) = IMSEFU.AMINMX;
    VAMI(5) = CONVAR.decoded(ModelRow::IFOM, m);
    // Formed in double and rounded once at the end: 0.5, 0.4 and a SUMZQ of 0.9 give 1.8.
    const float CFOM = static_cast<float>(static_cast<double>(VAMI(1)) * VAMI(5) * SUMZQ * 10.0);
    IMSEFU.CFOM = CFOM;
    // A CFOM of 9.999 is encoded as 9999 and keeps a blank in its five columns; 10 becomes 10000
    // and is refused.
    if (refused_for_fields(CONVAR, m, CFOM, VAMI)) {
        NOMODL = -1;
        return LLMOD;
    }

    aux(" temp" + edit_I(m, 4) + " fom   = 1  *5   *sumzq" + edit_F(CFOM, 6, 3) + edit_F(VAMI(1), 6, 3) +
        edit_F(VAMI(5), 6, 3) + edit_F(SUMZQ, 6, 3));
    // DMAX and DAVG are reserved fields of the remark, always 0.
    const float DMAX = 0.0f, DAVG = 0.0f;
    // The fixed widths add up to 71 of the 80 columns, with the five scores starting at column 42.
    std::string remark = "REMARK " + edit_I(m, 4) + edit_F(CFOM, 7, 3) + edit_F(DMAX, 6, 2) + edit_F(DAVG, 6, 2) +
                         edit_I(V.NASV, 4) + edit_I(V.NVV, 4) + edit_I(MALL, 3);
    for (int k = 1; k <= 5; ++k) remark += edit_F(VAMI(k), 6, 3);
    ATMOUT(settings.units.scored, settings.CCODE, FStr<80>(remark), atoms.ATNAME, n, S.ROFXYZ, n);
    W.scored.CFOM(m) = CFOM;

    // The first model of a run restarts the progress schedule: 1, 2, 4, 8, 16, 32, 50, then every
    // 25 up to 175, and last 197.
    if (m == 1) S.NEXT = 1;
    if (m == S.NEXT) {
        screen(" DUNSEL on atom set ..=" + edit_I(m, 3) + " completed");
        LLMOD = m;
        WR24();
        // This test comes before the doubling: otherwise 32 would become 64, gain 25 and miss the
        // step to 50.
        if (S.NEXT >= 50) S.NEXT = S.NEXT + 25;
        if (S.NEXT < 33) S.NEXT = 2 * S.NEXT;
        if (S.NEXT == 64) S.NEXT = 50;
        if (S.NEXT > 197) S.NEXT = 197;
    }
    return LLMOD;
}

void ATMOUT(int32_t IUNIT, const FStr<6>& CCODE, const FStr<80>& REMARK, FSpan<const FStr<6>> ATNAME,
            int32_t NNAMS, FSpan2<const float> XYZ, int32_t NAT) {
    put_line(IUNIT, "ATOMS" + edit_X(5) + edit_A(CCODE.view(), 6));
    put_line(IUNIT, REMARK.view());
    for (int32_t I = 1; I <= NAT; ++I) {
        // With fewer names than atoms the last name serves the rest: three names for five atoms
        // label atoms 3, 4 and 5 alike.
        const int32_t k = NNAMS < 1 ? 1 : (I < NNAMS ? I : NNAMS);
        std::string rec = "ATOM  " + edit_A(ATNAME(k).view(), 6);
        for (int i = 1; i <= 3; ++i) rec += edit_F(XYZ(i, I), 10, 5);
        put_line(IUNIT, rec);
    }
    put_line(IUNIT, "END");
    put_line(IUNIT, "");
}

}  // namespace tormex
