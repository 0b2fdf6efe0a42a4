// The search of the overall scale and the two temperature factors (Bp of the known partial
// structure, Br of the rest) by E-value statistics, before the phase expansion.
//
// A grid of trials (three overall B values around the merge's B, each split nine ways into Bp and
// Br with the scattering-weighted mean kept) is compared with the data twice. The first pass sets
// against each other the observed reflections whose E exceeds a threshold and a simulation of
// the same data (the known part plus a random rest drawn from a fixed normal sample), which
// gives every trial two scale estimates. The second pass rates every trial with each estimate,
// and the current model, by the mean expected E^2 of the difference data (Ra) and the relative
// misfit of the intensities (Rb); the lowest figure Ra spread(Rb) + Rb spread(Ra) wins.
#pragma once

#include <cstdint>

#include "reflections/reflection_store.hpp"
#include "runtime/farray.hpp"

namespace tormex {

// The fixed sample of 200 values of a normal distribution with mean 0 and variance 1/2; the
// first 100 are the real parts of the random rest, the last 100 the imaginary parts.
extern const FArray<float, 200> kNormalSample;

// Work record of one search: made by the call and handed to each of its steps; nothing in it
// outlives the call.
struct ScastaWork {
    float FKEYP2 = 0.0f;
    float EGRENS = 0.0f;
    FArray<float, 21> SCERR;
    FArray<float, 3> FBEX;
    int32_t IEXS = 1;
    FArray<float, 10, 3> BPVAR;
    FArray<float, 10, 3> BRVAR;
    int32_t IREF = 0;
    FArray<int32_t, 2, 9, 3> IREFST;
    FArray<float, 2, 9, 3> FPGOS;
    FArray<float, 2, 9, 3> PGOS1;
    FArray<float, 2, 9, 3> PGOS2;
    FArray<int32_t, 9, 21, 3> IPGO;
    FArray<float, 9, 21, 3> PGO1;
    FArray<float, 9, 21, 3> PGO2;
    FArray<float, 2, 9, 3> SCTAB;
    int32_t ITAB1 = 0;
    int32_t ITAB2 = 0;
    int32_t ITAB3 = 0;
    // second half
    FArray<float, 2, 9, 3> E2SUMT;
    FArray<float, 2, 9, 3> RSCTL;
    FArray<float, 2, 9, 3> RSCNM;
    FArray<float, 2, 9, 3> E2FOM;
    FArray<float, 2, 9, 3> RSC;
    float E2SMT2 = 0.0f, RSCTL2 = 0.0f, RSCNM2 = 0.0f, E2FOM2 = 0.0f, RSC2 = 0.0f;
    int32_t IAVE = 0;
    float E2AVE = 0.0f, RSCAVE = 0.0f, E2SDIF = 0.0f, RSCDIF = 0.0f;
    float FOMMN1 = 999.0f, FOMMN2 = 999.0f, FOMMN3 = 999.0f;
    float SCMIN1 = 0.0f, SCMIN2 = 0.0f, SCMIN3 = 0.0f;
    float BPMIN1 = 0.0f, BPMIN2 = 0.0f, BPMIN3 = 0.0f;
    float BRMIN1 = 0.0f, BRMIN2 = 0.0f, BRMIN3 = 0.0f;
};

// Rating Ra of a mean expected E^2: 2 (1 - mean) below 1.0, mean - 1.1 above 1.1, else 0 (a
// shortfall weighs twice as much as an excess).
float expected_e2_rating(float mean_e2);

// Called after the structure-factor pass of the same run that filled fc_column, the calculated
// column beside the store (known-part amplitude and phase per stored reflection). Replaces XDATX.SCALE, BP and BR by the
// best candidate, sets XDATX.BOV to the merge's BOVMER and writes one run-log entry. Nothing
// changes for the WILSON code 4 or a known part that is too small.
void SCASTA(const CalculatedColumn& fc_column);

// The steps of SCASTA on a work record that the caller made: the search starts it afresh, and
// the caller can read the trials and the three best candidates afterwards. SCASTA is this on a
// record of its own.
void scale_search(const CalculatedColumn& fc_column, ScastaWork& w);

}  // namespace tormex
