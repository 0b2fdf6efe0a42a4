// The records of one run of the translation verification DUNSEL: the model under evaluation
// (DUNSDA), the model being scored (CARATP), the control values and the per-model table (CONVAR),
// the size and result of the image-seeking value (IMSEFU), the translation matrices (TIFMAP) and
// the vector set of the model with its search vectors (VCTSET), with the state its steps keep
// from model to model. They live in the run object DunselRun, which DUNSEL makes and hands to its
// steps; nothing of it outlives the run. Within a run the search-vector selection (INDXHV, IPVECT,
// NVV, MINNVS) and the per-operation counts IPOASV carry over from model to model, so that a model
// laid out like the last one reuses its selection; a run starts without one.
//
// Operation numbers NS: 1 to NSYMM of the crystal data for the stored symmetry operations with their
// translations (1 the identity) and, in a centrosymmetric space group only, NSYMM + 1 to 2 NSYMM
// for the same operations followed by the inversion through the origin; centring vectors are not
// numbered. Vector set NS holds the vectors between the model and its copy under operation NS, set
// 1 the model's intramolecular vectors.
//
// Patterson symmetry operation: rotation NS (1..NSYMM), centring vector NLT (1..NLATT) and sign
// +1 or -1; the image of a vector u is sign (R u + centring vector), without the operators' own
// translations; its signed rotation code is sign x NS.
//
// Pair number: the atom pairs (J, K), J < K, numbered 1, 2, ... for J = 1..NAT-1 and, within J,
// K = J+1..NAT.
#pragma once

#include <cstdint>

#include "calculation/patterson_coefficients.hpp"
#include "kernel/crystal_data_record.hpp"
#include "patterson/stored_map.hpp"
#include "runtime/farray.hpp"
#include "runtime/intrinsics.hpp"
#include "translation/translation_records.hpp"

namespace tormex {

inline constexpr int32_t MAXAA = 213;   // atoms of one placed model
inline constexpr int32_t MMODH = 197;   // placed models scored in one run
inline constexpr int32_t MAXVEC = 3600; // vectors of one model over all operations; atom pairs
inline constexpr int32_t MAXSV = 960;   // search vectors

// Room of the table of equivalent vector sets: every group NI = 2..48 of the largest group at its
// largest (a header, a pair for every set NIM = 2..NI and rotation q = 1..24, a closing 0) and the
// final 0, so that no equivalence of any space group is ever cut off.
constexpr int32_t equivalence_table_room(int32_t nsmax, int32_t nsymm) {
    int32_t n = 1;
    for (int32_t NI = 2; NI <= nsmax; ++NI) n += 2 + 2 * (NI - 1) * nsymm;
    return n;
}
inline constexpr int32_t MAXEQT = equivalence_table_room(MAXSYC, MAXSYC / 2);

struct DunsdaRecord {
    int32_t MM = 0;  // model under evaluation, 1 for the first of a run; -1: the model cannot be handled
};

// The model being scored.
struct CaratpRecord {
    FArray<float, 3, MAXAA> CARXYZ;  // Cartesian (A) about the model's centroid; columns 1..NAT of the run's atoms
    FArray<int32_t, MAXAA> IZATOM;   // atomic numbers
    FArray<float, 3> XYZT;           // the negative centroid (fractional): x = CART2F CARXYZ - XYZT
};

// Rows of the model table IFOMX, one column per scored model in scoring order.
enum class ModelRow : int32_t {
    IFOM = 1,      // R2-weighted figure of merit of the set, in thousandths
    IBOTS = 2,     // collision penalty of the set (percent; 0 when none)
    R2 = 3,        // the set's R2 x 1000, rounded
    MOD = 4,       // model number of its header
    OR = 5,        // orientation number
    TR = 6,        // translation number
    SUMZ = 7,      // 1000 x the atomic-number sum over that of the first scored model, rounded
};

// DUNSEL's codes in thousandths: the model table's R2 row, the FOM= of a ranked set's header (and
// the evaluation's check that it fits its field) and the CFOM limit of the ranking, the product
// taken in double and rounded (ConvarRecord::decoded reads the table's rows back).
inline int32_t encode_thousandths(float value) { return NINT(static_cast<double>(value) * 1000.0); }

// The SUMZ row: 1000 times the model's atomic-number sum ISUMZ, then divided by the first scored
// model's FSUMZ1, in double, rounded.
inline int32_t encode_sumz_thousandths(int32_t ISUMZ, float FSUMZ1) {
    return NINT(1000.0 * static_cast<double>(ISUMZ) / static_cast<double>(FSUMZ1));
}

struct ConvarRecord {
    float VMAX = 0.0f;   // A: longest intramolecular vector used (10.0 per run, lowered by the
                         // vector-length window for the rest of the run; -99.0: model too large)
    float VMIN = 0.0f;   // A: shortest vector kept in the vector set (0.7)
    float FRACM = 0.0f;  // fraction of an operation's search vectors behind MSUM (0.3)
    FArray<int32_t, 7, MMODH> IFOMX;  // the model table: IFOMX(row, model)

    int32_t& ifomx(ModelRow row, int32_t m) { return IFOMX(static_cast<int32_t>(row), m); }
    int32_t ifomx(ModelRow row, int32_t m) const { return IFOMX(static_cast<int32_t>(row), m); }
    // The rows kept in thousandths (IFOM, R2, SUMZ) as the value they code.
    float decoded(ModelRow row, int32_t m) const { return static_cast<float>(ifomx(row, m) / 1000.0); }
};

struct ImsefuRecord {
    int32_t MSUM = 0;     // lowest weighted Patterson values per operation in the image-seeking
                          // value (200 per run, lowered by each new selection; at least 1)
    float AMINMX = 0.0f;  // the current model's image-seeking value
    float CFOM = 0.0f;    // the current model's combined figure of merit
};

// D(NS) = I - s R(NS): how a shift of the model moves the vectors of set NS.
struct TifmapRecord {
    FArray<int32_t, 3, 3, MAXSYC> ISM;
};

// The rows of ASVECT: the vector itself (the fractional difference), then its weights.
struct VectorRow {
    static constexpr int32_t x = 1;                // components along a, b, c
    static constexpr int32_t y = 2;
    static constexpr int32_t z = 3;
    static constexpr int32_t base_weight = 4;      // Z_J Z_K, halved or doubled as its set has it
    static constexpr int32_t combined_weight = 5;  // after the overlap with its partners
};

// The rows of VECT: the search vector itself (fractional), then its weight and values.
struct SearchVectorRow {
    static constexpr int32_t x = 1;               // components along a, b, c
    static constexpr int32_t y = 2;
    static constexpr int32_t z = 3;
    static constexpr int32_t weight = 4;          // w, the vector's combined weight
    static constexpr int32_t weighted_value = 5;  // P / w
    static constexpr int32_t patterson = 6;       // P, the Patterson value at the vector
};

struct VctsetRecord {
    int32_t NSMAX = 0;   // operations (vector sets): NSYMM, doubled when centrosymmetric; 1..48
    int32_t NASV = 0;    // vectors of the model in ASVECT, 0..3600
    int32_t MINNVS = 0;  // fewest search vectors kept by any one operation
    int32_t NVV = 0;     // search vectors, IPVECT(NSMAX), at most 960
    FArray<int32_t, MAXSYC> IPOASV;  // last ASVECT column of operation s (IPOASV(0) reads as 0);
                                     // the previous model's counts until rewritten
    FArray<int32_t, MAXSYC> IPVECT;  // last search vector of operation s in INDXHV and VECT
    FArray<float, 6, MAXVEC> ASVECT; // per vector: 1..3 fractional difference, then VectorRow;
                                     // row 6 unused
    FArray<int32_t, 2, MAXVEC> NA1A2;  // declared with the record; not read
    FArray<int32_t, MAXVEC> INDXHV;  // 1..NVV: ASVECT columns of the search vectors, by operation,
                                     // by falling combined weight; behind NVV work space
    FArray<int32_t, MAXSV> INDVEC;   // declared with the record; not read
    FArray<float, 6, MAXSV> VECT;    // per search vector: 1..3 vector, then SearchVectorRow
    FArray<int32_t, MAXEQT> IQTRVS;  // groups: header set, pairs (set, signed rotation code), 0;
                                     // a final 0 ends the table
};

// What the model input keeps from one model to the next: the models read so far (the heading
// line of the listing comes with the first).
struct ModelInputState {
    int32_t NATINP = 0;
};

// What the vector set keeps from one model to the next.
struct ModelVectorState {
    int32_t NSBEF = 0;    // 1 once the run's first vector set is made
    FArray<float, 3> DM;  // ISELFG: largest fractional component of a vector of length DMIN
    float DMINSQ = 0.0f;  // ISELFG: DMIN squared
};

// The limits of the balanced quota of the search vectors, lowered for the group on the first
// selection of the run.
struct SearchVectorLimits {
    int32_t MXAV1 = 24;
    int32_t MXAV2 = 48;
};

// The bounds of ISELGG, made on its first call of the run for its limit and the cell.
struct OverlapDistanceBounds {
    FArray<float, 3> DM1;  // largest fractional component along each axis of a vector of length DMAX1
    float DMASQ1 = 0.0f;   // DMAX1 squared
    bool DMA1CH = true;    // the bounds are still to be made
    float DMAX1 = 0.0f;    // the limit they were made for
    int32_t load = -1;     // the load of the crystal data they were made from
};

// What the evaluation keeps from one model to the next.
struct ModelEvaluationState {
    FArray<float, 3, MAXAA> ROFXYZ;  // fractional coordinates of the model's atoms
    FArray<bool, MAXVEC> LALLOW;     // the window's pair flags
    bool ASYMNW = false;             // the search vectors are to be chosen anew
    int32_t NEXT = 0;                // the next model whose completion the screen shows
};

// The combined figure of merit of each model scored in the run, by model number, as formed: the
// ranking orders the models on these values, not on their three-decimal text in ATOMK.
struct ScoredModels {
    FArray<float, MMODH> CFOM;
};

// The units of the files the stages read and write, from the unit table at the start.
struct DunselUnits {
    int32_t control_data = 0;  // conda
    int32_t crystal_data = 0;  // CRYSDA
    int32_t map = 0;           // FMAP, the sharpened Patterson map of the orientation search
    int32_t verified = 0;      // ATOMS and ATVEC, the ranked sets
    int32_t scored = 0;        // ATOMK, the scored sets
};

// What the stages read of the process, as values: read by the entry at the start of the run.
struct DunselSettings {
    DunselUnits units;
    FStr<6> CCODE;  // compound code
    // The Patterson constants of the coefficients the map was made from: the origin-peak height
    // and the peak shape.
    SingpRecord patterson_constants;
};

// The stored Patterson map's code and heights: the Patterson-symmetry code of the crystal
// (PRETRA), the scale from map-file values to the stored map (CONTRA), the origin-peak height of
// the Patterson constants (a real, from the entry) and the single-vector peak height on the
// stored scale computed from them when the map is loaded (TRADEK). The entry hands them on at
// the end of the run.
struct VerificationMapScale {
    int32_t KLAUE = 0;
    float SCADEK = 0.0f;
    float ORIGIN = 0.0f;
    float SINGPK = 0.0f;
    bool loaded = false;  // SINGPK is made
};

// The words the run hands on, written back at its end: the sets to expand and the R2 of the
// last set read or ranked.
struct DunselHandOver {
    int32_t MORIE = 0;
    float R2X = 0.0f;
};

// What the scoring of the placed models (REFMOD and its steps) fills and keeps from model to
// model, with the control values (PRETRA, CONTRA) and the model table that the entry and the
// ranking read and write around it.
struct ModelScoring {
    CaratpRecord CARATP;
    ConvarRecord CONVAR;
    ImsefuRecord IMSEFU;
    TifmapRecord TIFMAP;
    VctsetRecord VCTSET;
    ModelVectorState vectors;         // VECCAL, ISELFG
    SearchVectorLimits limits;        // SELVEC
    OverlapDistanceBounds overlap;    // ISELGG
    ModelEvaluationState evaluation;  // REFMOD
    ScoredModels scored;              // REFMOD, read by SQMODL
};

// The run object of DUNSEL (on the heap: the vector set is large). DUNSEL makes one per run and
// hands it to every step by reference:
//
//     const auto run = std::make_unique<DunselRun>();
//     PRETRA(run->settings, run->scoring.IMSEFU);         // MSUM of the run
//     run->crystal = read_crystal_data(...);             // the crystal data, const to the stages
//     CONTRA(run->map, run->scoring.CONVAR);             // VMIN, VMAX, FRACM of the run
//     TRADEK(run->crystal, ..., run->map, run->stored_map, ...);  // the map, stored
//     MODSIN(run->crystal, run->input, run->atoms, ...); // per placed model: read,
//     REFMOD(ModelEvaluationInputs{...}, run->atoms, run->scoring, ...);  // then score into ATOMK
//     SQMODL(*run, run->hand_over, ...);                 // the ranking of the scored models
struct DunselRun {
    DunselSettings settings;
    VerificationMapScale map;
    // The stored Patterson map (TRADEK) with the peak profile of the Patterson constants; the
    // scoring of the models reads it const.
    StoredMap stored_map;
    DunselHandOver hand_over;
    FragmentAtoms atoms;              // the placed set being read (MODSIN), as a value with its count
    CrysaRecord crystal;              // the crystal data, read by the entry after the control data
    DunsdaRecord DUNSDA;
    ModelInputState input;            // MODSIN
    ModelScoring scoring;             // the control values, model table and the scoring of each model
};

// What the evaluation of one model reads of the run: the settings, the crystal data and the
// stored map with its peak profile.
struct ModelEvaluationInputs {
    const DunselSettings& settings;
    const CrysaRecord& crystal;
    const StoredMap& map;
};

}  // namespace tormex
