// The five X-ray radiations the system knows, and their look-up by symbol.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"

namespace tormex {

// The radiation table, index 1..5 = Ag, Mo, Cu, Fe, Cr K-alpha.
// The readers of outside files choose the radiation whose mean K-alpha wavelength (RLAM3) is
// nearest to the wavelength they read.
namespace radiation_table {
inline constexpr int kCount = 5;
inline constexpr FArray<FStr<2>, kCount> RADTN = {"AG", "MO", "CU", "FE", "CR"};
inline constexpr FArray<float, kCount> RLAM1 = {0.5594075f, 0.7093f, 1.540562f, 1.936042f, 2.2897f};
inline constexpr FArray<float, kCount> RLAM2 = {0.563798f, 0.71359f, 1.54439f, 1.93998f, 2.293606f};
// (2 K-alpha-1 + K-alpha-2) / 3, to six decimals
inline constexpr FArray<float, kCount> RLAM3 = {0.560871f, 0.71073f, 1.541838f, 1.937355f, 2.291002f};
inline constexpr FArray<float, kCount> RLAM4 = {0.497069f, 0.632288f, 1.392218f, 1.75661f, 2.08487f};
}  // namespace radiation_table

// Looks the radiation symbol up (both characters exactly, upper case). Found: WAVETT receives
// the four wavelengths and the index, WAVEAT the table's symbol, NEND = 0. Not found: NEND = -1
// and nothing changes.
void WAVELN(FStr<2>& WAVEAT, int32_t& NEND);

// The wavelength the crystal input files gave (CRYSA.WAVE, 0 for none) when it differs from the
// mean K-alpha wavelength of the radiation in WAVETT at five decimals, the precision the files
// write (a CIF's 1.54178 for Cu, whose mean is 1.54184); 0 otherwise. The crystal-data file and the
// SHELX result file then carry it, not the table's.
float wavelength_of_the_files();

}  // namespace tormex
