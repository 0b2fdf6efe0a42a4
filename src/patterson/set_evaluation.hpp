// Evaluation of the candidate heavy-atom sets of one pass of the set search: every candidate is
// given to image seeking, and its scored images make the table of at most 30 kept sets; a
// candidate without a complete image is flagged rejected in the candidate table. In the P1 mode
// (the Patterson peaks interpreted without a symmetry map) a candidate is instead reduced to its
// symmetry-independent atoms, tested for completeness and stored as it is.
#pragma once

#include <cstdint>

#include "patterson/image_minimum.hpp"
#include "runtime/farray.hpp"

namespace tormex {

struct ImageSeeking;

// The candidate sets of a pass over their peaks: XP(5, NX) the peaks (x, y, z, height, site
// occupancy); PISET(kCandidateRows, NSETS) the candidates in descending order of their key, their
// flag row becoming kFlagRejected for a rejected set.
struct CandidateSets {
    FSpan2<const float> XP;
    int32_t NX = 0;
    FSpan2<float> PISET;
    int32_t NSETS = 0;
};

// Evaluates the candidate sets of `sets`. PLIM(3): pair thresholds between two first-type points, a first-type and another
// point, two other points. X(kPassSetRows, kPassSets) and NSTSX: the kept-set table (the caller
// passes 0); after an image-mode call column k holds the k-th best set. W: the run's image-search
// work; P1METH the P1 mode; minima what the origin scans of the image search read. A peak number
// outside 1..NX, or views smaller than the counts, end the run through the internal-error path.
void FIXONE(ImageSeeking& W, CandidateSets sets, FSpan<const float> PLIM, FSpan2<float> X, int32_t& NSTSX,
            bool P1METH, const ImageMinimumInputs& minima);

}  // namespace tormex
