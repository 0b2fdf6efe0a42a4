// The stages of HOLVA called as the tests set up their process: the P1 method in its run switch, the
// read-out mode and the Patterson-symmetry code in the key words ITPL and KLAUE, the limit fraction
// in FRACIN, the Patterson constants in their record, and the stored map in the test's own
// (test_stored_map.hpp). A run reads these once at its entry and hands its stages the values; these
// calls do the same for a test that sets the process up and then calls one stage, so that each test
// states its case as the process states it.
#pragma once

#include <cstdint>
#include <memory>

#include "calculation/patterson_coefficients.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/shared_records.hpp"
#include "process_crystal.hpp"
#include "patterson/candidate_listing.hpp"
#include "patterson/consistency_check.hpp"
#include "patterson/cross_table_build.hpp"
#include "patterson/discrimination.hpp"
#include "patterson/evaluation_inputs.hpp"
#include "patterson/heavy_light.hpp"
#include "patterson/image_minimum.hpp"
#include "patterson/image_seeking.hpp"
#include "patterson/limit_values.hpp"
#include "patterson/map_readout.hpp"
#include "patterson/origin_classes.hpp"
#include "patterson/solution_output.hpp"
#include "patterson/holva.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/patterson_heights.hpp"
#include "patterson/peak_typing.hpp"
#include "patterson/set_construction.hpp"
#include "patterson/set_evaluation.hpp"
#include "patterson/set_recheck.hpp"
#include "patterson/size_control.hpp"
#include "patterson/stored_map.hpp"
#include "patterson/symmetry_map.hpp"
#include "patterson/symmetry_map_driver.hpp"
#include "patterson/symmetry_map_peaks.hpp"
#include "patterson/symmetry_minimum.hpp"
#include "patterson/vector_capture.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/unit_roles.hpp"
#include "supervisor/road_state.hpp"
#include "test_stored_map.hpp"

namespace tormex {

inline bool process_p1_method() { return SYSTC.on(RunSwitch::P1METH); }

// The stored map of the process in the read-out mode of ITPL, folded by KLAUE.
inline StoredMapReadout process_stored_map() {
    return StoredMapReadout{test::stored_map.layout, test::stored_map.table.flat(), SYSTA.key(KeyWord::KLAUE),
                            SYSTA.key(KeyWord::ITPL)};
}

// The test's stored map with the peak profile of the process's Patterson constants, as a run
// tabulates it.
inline void take_profile_of_the_constants() { test::stored_map.profile = PPROFI(SINGP.PATP); }

inline SymmetryMinimumInputs process_symmetry_minimum(const SymmetryMapWork& symmetry_map, const PatdatRecord& PATDAT) {
    return run_symmetry_minimum_inputs(process_crystal(), symmetry_map, process_stored_map(), PATDAT.PATAD);
}

// ---- the stored map and the minimum functions -------------------------------------------------
inline void GRDOUT(FSpan<const float> ARG, float& FUNF, int32_t ITPL) {
    GRDOUT(process_stored_map().in_mode(ITPL), ARG, FUNF);
}
inline void RDOUTT(FSpan<const float> ARG, float& FUNF, int32_t ITPL) {
    RDOUTT(process_stored_map().in_mode(ITPL), ARG, FUNF);
}
inline float SMINF(FSpan<const float> X, FSpan<const float> XS, int32_t NEQP, int32_t NXS, int32_t NXSEQX) {
    return SMINF(process_crystal(), X, PlacedMembers{XS, NEQP, NXS, NXSEQX}, process_stored_map());
}
inline float OCMINF(FSpan<const float> X, FSpan<const float> XS, int32_t NEQP, int32_t NXS, int32_t NXSEQX,
                    bool ENANTI, float PLIMM, FSpan2<float> XOUT, int32_t& NOUT, const OrignsRecord& ORIGNS,
                    const PatdatRecord& PATDAT) {
    const StoredMapReadout map = process_stored_map();
    return OCMINF(X, PlacedMembers{XS, NEQP, NXS, NXSEQX}, ENANTI, PLIMM, XOUT, NOUT,
                  ImageMinimumInputs{process_crystal(), map, ORIGNS, PATDAT.PATAD});
}
inline float SSMINF(const SymmetryMapWork& symmetry_map, FSpan<const float> X, int32_t NREQP, bool WGTING,
                    int32_t& NEMIN, const PatdatRecord& PATDAT) {
    return SSMINF(X, NREQP, WGTING, NEMIN, process_symmetry_minimum(symmetry_map, PATDAT));
}

// A scan of the origin shifts over the grid of the process's stored map, along the polar axis of
// its crystal data, as OCMINF starts one.
inline OriginScan process_origin_scan() {
    OriginScan scan;
    scan.IPOLA = CRYSA.IPOLA;
    scan.NXYZ = test::stored_map.layout.NXYZ;
    scan.GTXYZ = test::stored_map.layout.GTXYZ;
    return scan;
}

// ---- the symmetry map -------------------------------------------------------------------------
inline void SYSTOP(SymdekRecord& SYMDEK, FSpan<const float> ASY) {
    SYSTOP(process_crystal(), SYMDEK, ASY, test::stored_map);
}
inline void SYMMAP(const SymmetryMapWork& symmetry_map, const PatdatRecord& PATDAT) {
    SYMMAP(symmetry_map, process_symmetry_minimum(symmetry_map, PATDAT), PATDAT.PLIM, test::stored_map);
}
inline void STORSY(const SymmetryMapWork& symmetry_map, FSpan<const float> X, FSpan<const int32_t> IX, int32_t NSY1,
                   FSpan<const int32_t> NUMSS1, const PatdatRecord& PATDAT) {
    STORSY(symmetry_map, X, IX, NSY1, NUMSS1, process_symmetry_minimum(symmetry_map, PATDAT), test::stored_map);
}
inline void PEAKHG(const SymmetryMapWork& symmetry_map, int32_t NPEAKS, float PLEVEL, int32_t& NO, FSpan2<float> XP,
                   const PatdatRecord& PATDAT) {
    PEAKHG(symmetry_map.SYMDEK, NPEAKS, PLEVEL, NO, XP, process_symmetry_minimum(symmetry_map, PATDAT));
}
inline void SMAXMN(const SymmetryMapWork& symmetry_map, FSpan<const float> X, FSpan<const float> STEPX,
                   FSpan<float> XMAX, float& SMAX, const PatdatRecord& PATDAT) {
    SMAXMN(X, STEPX, XMAX, SMAX, process_symmetry_minimum(symmetry_map, PATDAT));
}
inline void SYMMPK(FSpan2<float> XP, int32_t& NOP, const OrignsRecord& ORIGNS, const PatpksRecord& PATPKS,
                   SymmetryMapWork& symmetry_map, const PatdatRecord& PATDAT) {
    const StoredMapReadout map = process_stored_map();
    SYMMPK(XP, NOP, symmetry_map, SymmetryMapInputs{process_crystal(), process_p1_method(), map, ORIGNS, PATPKS, PATDAT},
           test::stored_map);
}

// ---- the passes of the set search -------------------------------------------------------------
inline PassInputs process_pass(const PatdatRecord& PATDAT, const ElemaRecord& ELEMA) {
    return PassInputs{process_crystal(), process_p1_method(), PATDAT, ELEMA};
}
inline void CROS2P(FSpan2<float> XP2, int32_t NP, float PLIM0, FSpan<int32_t> MULORD, int32_t& NPKS, int32_t& MAHEAV,
                   Cros2Record& CROS2, const OrignsRecord& ORIGNS, const PatdatRecord& PATDAT,
                   const ElemaRecord& ELEMA) {
    const StoredMapReadout map = process_stored_map();
    MAHEAV = CROS2P(XP2, NP, PLIM0, MULORD, CROS2, process_pass(PATDAT, ELEMA),
                    ImageMinimumInputs{process_crystal(), map, ORIGNS, PATDAT.PATAD});
    NPKS = CROS2.NPCT;
}
inline void CROSPP(FSpan2<float> XP2, int32_t NPKS, FSpan<int32_t> MULORD, float PLIM0, Cros2Record& CROS2,
                   const OrignsRecord& ORIGNS, const PatdatRecord& PATDAT, const ElemaRecord& ELEMA) {
    const StoredMapReadout map = process_stored_map();
    CROSPP(XP2, NPKS, MULORD, PLIM0, CROS2, process_pass(PATDAT, ELEMA),
           ImageMinimumInputs{process_crystal(), map, ORIGNS, PATDAT.PATAD});
}
inline void SELCPK(FSpan2<const float> XP2, int32_t NPKS, FSpan<int32_t> ICANPK, PeakTyping& typing,
                   const Cros2Record& CROS2, const PatdatRecord& PATDAT, const ElemaRecord& ELEMA) {
    SELCPK(XP2, NPKS, ICANPK, typing, CROS2, process_pass(PATDAT, ELEMA));
}
inline void TSTPKS(int32_t NP2, FSpan<const int32_t> ICANPK, int32_t NPKS, bool& COOK, PeakTyping& typing,
                   CrossTables& cross, const PatdatRecord& PATDAT, const ElemaRecord& ELEMA) {
    TSTPKS(NP2, ICANPK, NPKS, COOK, typing, cross, process_pass(PATDAT, ELEMA));
}
inline void ATYPKS(int32_t N, int32_t I, int32_t NPKS, FSpan<const int32_t> ICANPK, int32_t NCYCLE,
                   FSpan<int32_t> ICCPK, int32_t& NHT, TypingWorkRecord& work, const Cros2Record& CROS2,
                   const PatdatRecord& PATDAT, const ElemaRecord& ELEMA) {
    NHT = ATYPKS(TypeTrial{N, I, NCYCLE}, NPKS, ICANPK, ICCPK, work, CROS2, process_pass(PATDAT, ELEMA));
}
inline void TSTATY(int32_t N, int32_t I, int32_t NP, FSpan<const int32_t> ICANPK, FSpan<int32_t> ICCPK, int32_t& NHT,
                   const Cros2Record& CROS2, const PatdatRecord& PATDAT, const ElemaRecord& ELEMA) {
    NHT = TSTATY(N, I, NP, ICANPK, ICCPK, CROS2, process_pass(PATDAT, ELEMA));
}
inline void CHCKCO(FSpan<const int32_t> ICANPK, int32_t NPKS, FSpan<const int32_t> MULORD, FSpan2<const float> XP,
                   float& PSETVL, float& ATMSVL, bool& COOK, SetCheckWork& run, CrossTables& cross,
                   const PatdatRecord& PATDAT, const ElemaRecord& ELEMA) {
    CHCKCO(CheckedPeaks{XP, NPKS, MULORD, ICANPK}, PSETVL, ATMSVL, COOK, run, cross, process_pass(PATDAT, ELEMA));
}
inline void CONSPN(FSpan2<const float> XP, int32_t NPKS, FSpan<const int32_t> MULORD, FSpan<const int32_t> ICANPK,
                   FSpan2<float> PISET, int32_t& NSTS, SetSearchWork& work, SetConstructionRun& run,
                   CrossTables& cross, const PatdatRecord& PATDAT, const ElemaRecord& ELEMA) {
    CONSPN(CheckedPeaks{XP, NPKS, MULORD, ICANPK}, PISET, NSTS, work, run, cross, process_pass(PATDAT, ELEMA));
}
namespace detail {
inline void enumerate_sets(FSpan2<const float> XP, int32_t NPKS, FSpan<const int32_t> MULORD,
                           FSpan<const int32_t> ICANPK, FSpan2<float> PISET, int32_t& NSTS, SetSearchWork& work,
                           ConsistencyCheckFn check, SetConstructionRun& run, CrossTables& cross,
                           const PatdatRecord& PATDAT, const ElemaRecord& ELEMA) {
    const PassInputs in = process_pass(PATDAT, ELEMA);
    enumerate_sets(SetEnumeration{XP, NPKS, MULORD, ICANPK, PISET, NSTS, work, run, cross, in}, check);
}
}  // namespace detail

// One pass of the candidate listing on the tables as the test keeps them: copied into the tables of
// a search and back.
inline CandidateListing CROS2S(FSpan2<const float> XP2, FSpan<const int32_t> MULORD, FSpan<int32_t> NCOSTA,
                               FSpan2<float> PISET, int32_t& IPSTS, FSpan2<const float> XZ, int32_t NSTSXZ,
                               CandidateListingRun& run, CrossTables& cross, const PatdatRecord& PATDAT,
                               const ElemaRecord& ELEMA, int64_t check_budget = kConsistencyCheckBudget) {
    const auto tables = std::make_unique<SearchPassTables>();
    for (int32_t c = 1; c <= std::min<int32_t>(XP2.cols(), MXPKS); ++c)
        for (int32_t r = 1; r <= kSearchPeakValues; ++r) tables->XP2(r, c) = XP2(r, c);
    for (int32_t n = 1; n <= std::min<int32_t>(MULORD.size(), MXPKS); ++n) tables->MULORD(n) = MULORD(n);
    for (int32_t n = 1; n <= std::min<int32_t>(NCOSTA.size(), MXHEAV); ++n) tables->NCOSTA(n) = NCOSTA(n);
    for (int32_t c = 1; c <= std::min<int32_t>(PISET.cols(), MXSTSP); ++c)
        for (int32_t r = 1; r <= kCandidateRows; ++r) tables->PISET(r, c) = PISET(r, c);
    tables->NSETS = IPSTS;
    run.check_budget = check_budget;
    const CandidateListing out = CROS2S(*tables, XZ, NSTSXZ, run, cross, process_pass(PATDAT, ELEMA));
    for (int32_t n = 1; n <= std::min<int32_t>(NCOSTA.size(), MXHEAV); ++n) NCOSTA(n) = tables->NCOSTA(n);
    for (int32_t c = 1; c <= std::min<int32_t>(PISET.cols(), MXSTSP); ++c)
        for (int32_t r = 1; r <= kCandidateRows; ++r) PISET(r, c) = tables->PISET(r, c);
    IPSTS = tables->NSETS;
    return out;
}

// The limit values with the limit fraction of the key word FRACIN.
inline void PATHLI(LimitValueState& s, const ElembRecord& ELEMB, FSpan2<const float> XP2, int32_t NP2, int32_t& NP3,
                   PatdatRecord& PATDAT, ElemaRecord& ELEMA) {
    float FRACIN = SYSTA.key_real(KeyWord::FRACIN);
    PATHLI(s, FRACIN, LimitInputs{process_p1_method(), ELEMB, ELEMA, XP2, NP2}, NP3, PATDAT);
    SYSTA.set_key_real(KeyWord::FRACIN, FRACIN);
}

// The size control with the limit fraction of the key word FRACIN.
inline void EVALUX(SizeControlState& s, FSpan2<const float> XZ, int32_t NSTSXZ, int32_t NEWXZ, FSpan<int32_t> NCOSTA,
                   bool& READY, const FractionLimitQuery& fraction_limit, const PatdatRecord& PATDAT,
                   ElemaRecord& ELEMA) {
    s.FRACIN = SYSTA.key_real(KeyWord::FRACIN);
    READY = EVALUX(s, XZ, NSTSXZ, NEWXZ, NCOSTA, ELEMA, SizeControlInputs{process_crystal(), process_p1_method(), PATDAT, fraction_limit});
    SYSTA.set_key_real(KeyWord::FRACIN, s.FRACIN);
}
inline void EVALUX(SizeControlState& s, FSpan2<const float> XZ, int32_t NSTSXZ, int32_t NEWXZ, FSpan<int32_t> NCOSTA,
                   bool& READY, const Cros2Record& CROS2, const PatdatRecord& PATDAT, ElemaRecord& ELEMA) {
    EVALUX(s, XZ, NSTSXZ, NEWXZ, NCOSTA, READY, fraction_limit_of(CROS2, PATDAT, ELEMA), PATDAT, ELEMA);
}

// ---- the evaluation of the sets ---------------------------------------------------------------
struct ProcessEvaluation {
    StoredMapReadout map;
    SymmetryMinimumInputs symmetry;
    EvaluationInputs in;
    ProcessEvaluation(const PatpksRecord& PATPKS, const SymmetryMapWork& symmetry_map, const PatdatRecord& PATDAT,
                      const ElemaRecord& ELEMA)
        : map(process_stored_map()),
          symmetry(run_symmetry_minimum_inputs(process_crystal(), symmetry_map, map, PATDAT.PATAD)),
          in{process_crystal(), process_p1_method(), map, test::stored_map.profile, symmetry, PATPKS, ELEMA} {}
};
inline void FIXONE(ImageSeeking& W, FSpan2<const float> XP, int32_t NX, FSpan2<float> PISET, int32_t NSETS,
                   FSpan<const float> PLIM, FSpan2<float> X, int32_t& NSTSX, const OrignsRecord& ORIGNS,
                   const PatdatRecord& PATDAT) {
    const StoredMapReadout map = process_stored_map();
    FIXONE(W, CandidateSets{XP, NX, PISET, NSETS}, PLIM, X, NSTSX, process_p1_method(),
           ImageMinimumInputs{process_crystal(), map, ORIGNS, PATDAT.PATAD});
}
inline void VIMAGE(ImageSeeking& W, FSpan<const float> PLIM, FSpan2<float> X, int32_t& NSTSX, ImageBudget& budget,
                   const OrignsRecord& ORIGNS, const PatdatRecord& PATDAT) {
    const StoredMapReadout map = process_stored_map();
    VIMAGE(W, PLIM, X, NSTSX, budget, ImageMinimumInputs{process_crystal(), map, ORIGNS, PATDAT.PATAD});
}
inline void DISCRX(FSpan2<const float> X, int32_t NMODX, FSpan2<float> XZ, int32_t& NMODXZ, int32_t& NEWXZ,
                   SetEvaluationWork& work, PatpksRecord& PATPKS, const SymmetryMapWork& symmetry_map,
                   PatdatRecord& PATDAT, ElemaRecord& ELEMA) {
    const ProcessEvaluation e(PATPKS, symmetry_map, PATDAT, ELEMA);
    NEWXZ = DISCRX(X, NMODX, XZ, NMODXZ, work, PATDAT, e.in);
}
inline void ATIFCO(FSpan2<float> X, int32_t NX, float& VALX, float& AMINMM, float& AMIM1, float& CONTHL, float& SUMIW,
                   SetEvaluationWork& work, PatpksRecord& PATPKS, const SymmetryMapWork& symmetry_map,
                   PatdatRecord& PATDAT, ElemaRecord& ELEMA) {
    const ProcessEvaluation e(PATPKS, symmetry_map, PATDAT, ELEMA);
    const SetFit fit = fit_candidate_set(X, NX, work, PATDAT, e.in);
    VALX = fit.VALX;
    CONTHL = fit.CONTHL;
    SUMIW = fit.SUMIW;
    if (fit.accepted) {
        AMINMM = fit.AMINMM;
        AMIM1 = fit.AMIM1;
    }
}
inline SetFit fit_candidate_set(FSpan2<float> X, int32_t NX, SetEvaluationWork& work, PatpksRecord& PATPKS,
                                const SymmetryMapWork& symmetry_map, PatdatRecord& PATDAT, ElemaRecord& ELEMA,
                                int64_t budget = kTypeAssignmentBudget) {
    const ProcessEvaluation e(PATPKS, symmetry_map, PATDAT, ELEMA);
    return fit_candidate_set(X, NX, work, PATDAT, e.in, budget);
}
inline void DISCAB(FSpan2<float> XZ, int32_t NSTSXZ, int32_t NPMAX, SetEvaluationWork& work, PatpksRecord& PATPKS,
                   const SymmetryMapWork& symmetry_map, const PatdatRecord& PATDAT, ElemaRecord& ELEMA) {
    const ProcessEvaluation e(PATPKS, symmetry_map, PATDAT, ELEMA);
    DISCAB(XZ, NSTSXZ, NPMAX, work, PATDAT, ELEMA, e.in);
}
inline void VECCHL(FSpan2<const float> X, int32_t NX, int32_t NPMAX, float& CONTHL, SetEvaluationWork& work,
                   PatpksRecord& PATPKS, const SymmetryMapWork& symmetry_map, const PatdatRecord& PATDAT,
                   const ElemaRecord& ELEMA) {
    const ProcessEvaluation e(PATPKS, symmetry_map, PATDAT, ELEMA);
    VECCHL(X, NX, NPMAX, CONTHL, work, PATDAT, e.in);
}
inline void XHELIV(FSpan2<const float> X, int32_t NHX, FSpan2<const float> ASVXX, int32_t NASV, float& AMINHL,
                   FSpan2<float> UX, int32_t& NUX, HeavyLightList& L, PatpksRecord& PATPKS,
                   const SymmetryMapWork& symmetry_map, const PatdatRecord& PATDAT, const ElemaRecord& ELEMA) {
    const ProcessEvaluation e(PATPKS, symmetry_map, PATDAT, ELEMA);
    XHELIV(SetGeometry{X, NHX, ASVXX, NASV}, AMINHL, UX, NUX, L, PATDAT, e.in);
}

// ---- the heights of the map file and the stored scale ------------------------------------------
inline void RDVECA(FSpan2<float> VEC, int32_t& NVEC, float DH1H2) {
    RDVECA(SYSTA.IFILE(unit::kAtoms), VEC, NVEC, DH1H2);
}
inline void PATHVY(float& PFMAPX, float& PORIGI, float& SCPAT, float& PLIM, FSpan2<float> VP, int32_t& NVPS,
                   FSpan2<float> XZ, int32_t& NSTSXZ, const ElemaRecord& ELEMA) {
    PatdatRecord P;
    PatpksRecord V;
    HolvaUnits units;
    units.map = SYSTA.IFILE(unit::kMap);
    units.atoms = SYSTA.IFILE(unit::kAtoms);
    PATHVY(process_crystal(), units, P, V, XZ, NSTSXZ, ELEMA);
    PFMAPX = P.PFMAPX;
    PORIGI = P.PORIGI;
    SCPAT = P.SCPAT;
    PLIM = P.PLIM;
    NVPS = V.NVPS;
    const FSpan2<const float> W = V.VP;
    for (int32_t c = 1; c <= std::min<int32_t>(VP.cols(), W.cols()); ++c)
        for (int32_t r = 1; r <= std::min<int32_t>(VP.rows(), W.rows()); ++r) VP(r, c) = W(r, c);
}
// The stored scale, with the key words SINGPK, ORIGIN and stored_map_scale set as a run sets them.
inline void PREDEK(float PFMAPX, float& PORIGI, float& SCPAT, float& PLIM, float& SCADEK, float PATAD,
                   FSpan<float> XXXX) {
    PatdatRecord P;
    P.PFMAPX = PFMAPX;
    P.PORIGI = PORIGI;
    P.SCPAT = SCPAT;
    P.PLIM = PLIM;
    P.SCADEK = SCADEK;
    P.PATAD = PATAD;
    PREDEK(P, SINGP.PATP);
    take_profile_of_the_constants();
    SYSTA.key(KeyWord::SINGPK) = INT(SINGP.SINGPK);
    SYSTA.key(KeyWord::ORIGIN) = INT(SINGP.ORIGIN);
    SYSTA.set_key_real(KeyWord::stored_map_scale, P.SCADEK);
    PORIGI = P.PORIGI;
    SCPAT = P.SCPAT;
    PLIM = P.PLIM;
    SCADEK = P.SCADEK;
    for (int32_t i = 1; i <= std::min<int32_t>(XXXX.size(), P.PATP.size()); ++i) XXXX(i) = P.PATP(i);
}

// ---- the start and the end of a run ------------------------------------------------------------
// The start of a run as its entry makes it: the crystal data loaded; what they decide goes into the
// run switch and key words at once, as the run hands them on at its end, for the stages under test
// that read them from the process.
inline void PREPRO() {
    const auto run = std::make_unique<HolvaWork>();
    run->settings = read_holva_settings();
    start_from_crystal_data(run->settings, run->crystal);
    write_hand_over(*run);
}
// The heavy-atom table with the P1 method of the run switch (switched on there when the table
// chooses it) and the crystal-data unit and compound code of the process.
inline void ELEMS(ElembRecord& ELEMB, ElemaRecord& ELEMA) {
    bool P1METH = process_p1_method();
    CRYSA.AMULT = ELEMS(process_crystal(), ELEMB, ELEMA, P1METH, CrystalDataFile{SYSTA.IFILE(unit::kCrystalData), SYSTB.CCODE});
    SYSTC.set(RunSwitch::P1METH, P1METH);
}
inline void GETOVC(OrignsRecord& ORIGNS) { GETOVC(process_crystal(), ORIGNS, SYSTA.IFILE(unit::kCrystalData)); }
// The output of the sets handed over to the units, the run number, the compound code and the
// number of solutions of the process.
inline void HCOOUT(FSpan2<const float> X, int32_t NSTSX, int32_t KATOUT, const ElembRecord& ELEMB,
                   const ElemaRecord& ELEMA) {
    HCOOUT(X, NSTSX, KATOUT, ELEMB, ELEMA,
           HolvaHandOver{SYSTA.IFILE(unit::kAtoms), SYSTA.IFILE(unit::kSlot1), SYSTA.IFILE(unit::kRunLog),
                         SYSTA.kstat(StatusWord::IRUN), SYSTB.CCODE, road().solutions()});
}

// The stored map's input with the unit, the map type and extended print of the process.
inline PattersonMapInput process_map_input(PattersonMapInput in) {
    in.map_unit = SYSTA.IFILE(unit::kMap);
    in.IMAP = SYSTA.kstat(StatusWord::IMAP);
    in.extended_print = SYSTC.on(RunSwitch::SWPRI);
    in.VOLUM = CRYSA.VOLUM;
    in.ICENT = CRYSA.ICENT;
    in.ILAUE = CRYSA.ILAUE;
    in.ORIGIN = SINGP.ORIGIN;
    return in;
}
// The load of the map into the test's stored map.
inline void PATTIN(const PattersonMapInput& in) { PATTIN(in, test::stored_map); }

}  // namespace tormex
