// The work of one GELMOR run that its stages hand on to each other: GELMOR() makes one run and
// hands it by reference to the stages that share it, so nothing of an earlier run's work is seen.
// A stage that only needs this record includes this header, never the program's driver.
#pragma once

#include <cstdint>

#include "kernel/atom_list.hpp"
#include "kernel/item_files.hpp"
#include "phase_expansion/difta.hpp"
#include "phase_expansion/figures_of_merit.hpp"
#include "phase_expansion/origin_shift.hpp"
#include "phase_expansion/secondary_set.hpp"
#include "phase_expansion/symbol_reduction.hpp"
#include "phase_expansion/symbolic_store.hpp"
#include "phase_expansion/symbolic_triplets.hpp"
#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"
#include "runtime/unit_roles.hpp"

namespace tormex {

// The units of the files a run reads and writes; the entry takes them from the process, a stage
// test may leave the usual numbers.
struct GelmorUnits {
    int32_t crystal_data = unit::kCrystalData;  // CRYSDA
    int32_t control_data = unit::kControlData;  // CONDA
    int32_t run_log = unit::kRunLog;            // QMLOG
    int32_t atoms = unit::kAtoms;               // ATOMS, read by the search for a centre
    int32_t e100 = unit::kE100;                 // E100, its head by the input, its list by the figures
    int32_t bindua = unit::kBindua;             // BINDUA, the difference data read in
    int32_t bindop = unit::kSlot13;             // BINDOP, the work file of the origin fixation
    int32_t bindif = unit::kBindif;             // BINDIF, the refined phases written out
};

// The values of the process that the stages read, taken by the entry at the start of a run. The
// input stage settles the two the GELMOR block may change (the P1 treatment and STLMAX); from then
// on every stage reads them here.
struct GelmorSettings {
    GelmorUnits units;
    FStr<6> CCODE;                // the compound, as the head of E100 must name it
    bool extended_print = false;  // PRINT: as the records read so far left it
    bool treat_as_p1 = false;     // the data are treated as expanded to P1 (TORP1, or the data say so)
    float STLMAX = 0.0f;          // the sin(theta)/lambda limit of the reflections read in
    float E000R = 0.0f;           // reference magnitude of the normalised amplitudes
    float PSQ = 0.0f;             // scattering fraction of the known atoms
    float R2X = 0.0f;             // R2 of the known atoms
};

// The atom list of the process as a value that owns its count: the search for a centre of the
// partial structure reads the atom file into it, and the entry hands it back to the process.
struct GelmorAtoms {
    FArray<float, 10, kMaxAtoms> ATXYZ;
    FArray<FStr<6>, kMaxAtoms> ATNAME;
    FArray<int32_t, kMaxAtoms> IZAT;
    int32_t NAT = 0;   // atoms in the list
    int32_t KEYT = 0;  // temperature-factor model of the list
};

// What the input stage found that the closing stage reports, handed back to the process at the end.
struct GelmorInputCounts {
    int32_t centric = 0;       // CRYSA.ICENT as the input stage found it
    int32_t bindua_items = 0;  // items read from BINDUA
};

struct GelmorRun {
    // What the run reads of the process (units, switches, values of the known part), and the atom
    // list; the entry fills them, and hands the atoms and what the input settled back.
    GelmorSettings settings;
    GelmorAtoms atoms;
    GelmorInputCounts input_counts;
    // The item buffers of the binary files (BINDUA, BINDOP, BINDIF), handed by the entry: the
    // process keeps them between programs.
    BufbufRecord* item_buffers = nullptr;
    BufbufRecord& buffers() const {
        if (item_buffers == nullptr) throw InternalError("GELMOR run without the item buffers");
        return *item_buffers;
    }
    // The input table, the reflection table and the working list with their bookkeeping, and the
    // scalars that pass from one stage to the next (120 KB: a run is only ever made on the heap).
    DiftaRecord DIFTA;
    // The candidates for the symbols: registered by the primary choices (DAMAIN) or the
    // enantiomorph discrimination (DCMAIN), reduced by the symbolic addition (DACEND).
    RedsymState reduction;
    // The acceptance limit of the secondary set as the symbolic addition first found it.
    TaccepState secondary;
    // The translations of the space-group operators before the input stage moved the origin onto
    // a centre of symmetry; the tangent refinement restores them at its end.
    SavedTranslations SAVED_TSYMM;
    // The symbolic relations generated so far in the current pass of the symbolic addition.
    GenercState GENERC_STATE;
    // The solution table of the trials of a small partial structure and the values the figures of
    // merit keep between their calls; the PSI0 figure starts as possible in every run.
    DafopcRecord DAFOPC;
    DafomsState DAFOMS_STATE;
    // The symbolic store with its bookkeeping, and the solution tables of the sign analysis
    // (100 KB: a run is only ever made on the heap).
    DiftbRecord DIFTB;
    // The values clamped when stored into a 16-bit word since a stage last took the count.
    WordClampCount clamps;
};

}  // namespace tormex
