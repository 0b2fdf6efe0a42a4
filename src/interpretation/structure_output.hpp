// The structure output of a Fourier cycle (SCHOUT): the new model's names are settled (weak
// carried-over atoms and surplus peaks become Q peaks, strong tail peaks become atoms), Table 321
// is printed, the model is written to ATOMS and appended to the history ATTEM, the plot-parameter
// file for PLUTON is written beside it, and a changed atom count goes into the run log. Before
// that, while recycling runs, QMRECY writes its note and renames weak peaks of light-atom
// compounds.
//
// The routines of the other parts that the output calls (the geometric check GEOFOB, the unique
// atom name ATN24X) come in through OutputServices, so that the output can be run with stand-ins;
// SCHOUT and QMRECY pass the real ones. The clustering's fragment numbers and self-bond codes
// are read through OutputView (overlay_views.hpp).
#pragma once

#include <cstdint>
#include <string>

#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

struct OutputServices {
    void (*GEOFOB)(int32_t KEYGEO, int32_t IGEO, float ZSCAL);
    void (*ATN24X)(const FStr<6>& ATNAM, FSpan<const FStr<6>> ATNAME, int32_t NAT, FStr<6>& ATNEW);
};
OutputServices interpretation_services();

// Calls of QMRECY in this process: the recycling note is written only by the first.
struct QmrecyState {
    int32_t NCALL = 0;
};
TORMEX_SAVED(QmrecyState, qmrecy_state);

void QMRECY();
void recycling_note_and_renaming(const OutputServices& services);

void write_structure_output(float SCALAT, float ZSCAL, const OutputServices& services);

// Per-entry values of the output, from the packed peak value h: the peak integral in hundredths
// INT(ZSCAL h h) and the peak height in hundredths from the first four decimals of h.
int32_t peak_integral(float ZSCAL, float h);
int32_t peak_height(float h);

// The symmetry mark of a site: blank for a general position, else a blank, the reduction factor
// IMULT / site count left-justified in two columns (a colon in the empty second one) and R.
std::string symmetry_mark(int32_t IMULT, float site_count);

// Cluster number c as written after "$" (left-justified, at most two digits, "0" for none) and
// its twelve-column display with the digits from column min(c + 1, 11).
FStr<6> cluster_text(int32_t c);
std::string cluster_column(int32_t c);

// The name rule of the peak renaming: the new element symbol CAT (two characters) followed by
// the number part of the old name.
FStr<6> renamed_with_symbol(const FStr<6>& old, const FStr<2>& CAT);

// The records of the plot-parameter file.
std::string plot_title_record(const FStr<6>& CCODE);
std::string plot_cell_record(FSpan<const float> CELL);
std::string plot_space_group_record(const FStr<16>& SPGR);
std::string plot_atom_record(const FStr<6>& name, float x, float y, float z);

}  // namespace tormex
