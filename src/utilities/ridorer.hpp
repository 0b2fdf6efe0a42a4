// The Ridorer analysis of the absolute structure (option RIDORER): the observed Friedel pairs of
// the reflection file (MERBIB), their calculated structure factors with anomalous dispersion and
// the table of the pairs that carry the signal (FCALCB, FCALB1, SORTP), then the statistics and
// the decision (RIDORX, ridorer_statistics.hpp).
//
// The analysis keeps its measurements, its observed pairs and its pair table in a record of its
// own (RIDORR): the merged reflection store of the calculation chain is never touched, so a later
// program of the same process still reads the merged reflections. The resolution of the tables
// (XDATX.STLMAX), which the analysis sets to that of its own measurements, is put back when the
// analysis ends.
#pragma once

#include <cstdint>

#include "calculation/structure_factor.hpp"
#include "kernel/atom_columns.hpp"
#include "runtime/farray.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

inline constexpr int32_t kRidorerBlock = 6000;  // codes merged per pass; pair-table size

// The analysis' own storage. FBINX(3, n): signed pair code, F squared, sigma(F squared) of each
// stored measurement, ended by (0, -1, 0); it grows with the reflection file, which may hold any
// number of measurements. FOBSAB(5, n): pair code, F(h0), sigma, F(-h0), sigma, ascending in the
// code, ended by an entry whose value 2 is -999; sized for the measurements stored, since a pair
// takes at least two of them. PAIRS(6, MPAIR): the pair table
// (Bt, code, dFc, dFo, var, mean Fc squared) in order of decreasing |Bt|; DFCMAX the largest
// |dFc| of all observed pairs.
struct RidorrRecord {
    HArray<float, 2> FBINX;
    HArray<float, 2> FOBSAB;
    FArray<float, 6, kRidorerBlock> PAIRS;
    int32_t MPAIR = 0;
    float DFCMAX = 0.0f;
};
TORMEX_SAVED(RidorrRecord, RIDORR);

// The option: model from ccode.ins (user's run with an instruction file) or ATOMS, then the
// pairs, their structure factors, the statistics and the decision.
void RIDORE();

// The observed pairs into RIDORR.FOBSAB; sets KEYS(10) = 17 when a queued step finds none.
void MERBIB();

// The model's Fc(h), Fc(-h) for every observed pair and the pair table.
void FCALCB();

// Inserts entry A (NA values, A(1) the key) into table B(NA, NB) of M entries kept in order of
// decreasing key; a full table drops the entry unless its key beats the last one.
void SORTP(FSpan<const float> A, int32_t NA, FSpan2<float> B, int32_t NB, int32_t& M);

// Fc(h) into FCALCA.FP and Fc(-h) into FCALCA.PHIP for the reflection in FCALCA (HKLX(., 1), STL,
// STL2) and the atoms 1..XDATX.NAT of the list prepared by FCALCI.
void FCALB1(ConstAtomSites sites, FSpan<const int32_t> ITAT, int32_t NAT9);

// The pair code of a reflection from the largest codes of the equivalents of h (CPLUS) and of -h
// (CMINUS): signed, positive when h is equivalent to the pair's reference h0; 0 when the
// reflection is centric (the two codes are the same to the nearest integer).
float ridorer_signed_code(float CPLUS, float CMINUS);

}  // namespace tormex
