// The routines of the peak interpretation that call one another across its parts: the map
// interpretation and its cycle, the geometric checks, expected peak heights and fragments, and
// the structure output of a Fourier cycle with the R2 refinement.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"

namespace tormex {

// Map interpretation and cycle.
void TORBON(int32_t IMAP, float& ZSCAL);
void TORBF(float& ZSCAL);
void ATN2CN(const FStr<6>& ATNAM, FStr<2>& CHEM, int32_t& NUMB);
// ATNEW may be an entry of ATNAME itself: it is blanked first, so its old name is no clash.
void ATN4CN(const FStr<2>& CHEM, int32_t NUMB, int32_t KEY, FSpan<const FStr<6>> ATNAME, int32_t NAT, FStr<6>& ATNEW);
void ATN24X(const FStr<6>& ATNAM, FSpan<const FStr<6>> ATNAME, int32_t NAT, FStr<6>& ATNEW);

// Geometric checks, expected peak heights, the other map types and the fragments.
void EXPEAK(int32_t KEY, int32_t IAT, int32_t MIAT, int32_t& IZOLD);
void TORBB();
void TORBD();
void TORBP();
void GEOFOB(int32_t KEYGEO, int32_t IGEO, float ZSCAL);
void CLSTRS();
void PICTUR(int32_t NPROJ);
int32_t JSYMM(int32_t I, int32_t J, int32_t K, FSpan<int32_t> IB, FSpan<float> XS, FSpan<float> X1);
// The whole number of cells that brings a coordinate difference d to within half a cell (a
// difference of exactly 0.5 stays), found at once. 0 for NaN and infinities.
float cells_to_within_half(float d);
// Moves the image coordinate XS by whole cells to within half a cell of A and gives the signed
// number of cells, exactly as steps of one cell in single precision would, without taking them:
// far out such steps run for ever (above 2**24 a step changes nothing), and a shift made in one
// addition rounds otherwise than the steps and moves the recycling's later choices.
int32_t move_next_to(float A, float& XS);
void ISORT(FSpan<int32_t> N, int32_t M);
void EIGEN(FSpan2<float> B, FSpan2<float> V, FSpan<int32_t> IND);

// Structure output of a Fourier cycle and the R2 refinement.
void SCHOUT(float SCALAT, float ZSCAL);
void FCALR2();

// The name routine of a re-typed atom (ATN4CN's interface).
using AtomNamer = void (*)(const FStr<2>& CHEM, int32_t NUMB, int32_t KEY, FSpan<const FStr<6>> ATNAME,
                           int32_t NAT, FStr<6>& ATNEW);

// The services the interpretation of a cycle and the R2 refinement call beyond their own steps:
// the expected-peak-height test and the name of a re-typed atom. The program passes its own
// (program_services()); a test passes stand-ins, so that a phase or the refinement can run alone.
struct InterpretationServices {
    void (*EXPEAK)(int32_t KEY, int32_t IAT, int32_t MIAT, int32_t& IZOLD);
    AtomNamer ATN4CN;
};
InterpretationServices program_services();

}  // namespace tormex
