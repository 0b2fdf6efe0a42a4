// The numbered units of the system and what each one is for: one table for the whole program.
//
// Units 5 to 9, 19 to 21 and 24 to 27 have fixed roles. The data files are opened on the unit of a
// slot of the unit table IFILE (SYSTA), and the supervisor sets IFILE(I) = I, so the slot number
// is the unit number; the slot names below say which files a routine opens through that slot.
#pragma once

#include <cstdint>

namespace tormex::unit {

// Fixed roles.
inline constexpr int32_t kConsoleIn = 5;      // console input; never closed
inline constexpr int32_t kConsoleOut = 6;     // console output; never closed
inline constexpr int32_t kLis1 = 7;           // main listing lis1
inline constexpr int32_t kLis2 = 8;           // auxiliary listing lis2 (details of the routines)
inline constexpr int32_t kScreenSpool = 9;    // screen lines until the next flush; never closed
inline constexpr int32_t kDelete = 19;        // the file layer deletes a file through it
inline constexpr int32_t kErrorStop = 20;     // qmstop during an error stop
inline constexpr int32_t kModelLibrary = 21;  // the search-model library oruser or orbase being read
inline constexpr int32_t kListingSpool = 24;  // listing lines until the next flush
inline constexpr int32_t kLis3 = 25;          // selected test results lis3
inline constexpr int32_t kLis6 = 26;          // the comparison of atom sets lis6
inline constexpr int32_t kDiscard = 27;       // print class whose lines are not written

// Slots of the unit table, by the files opened through them.
inline constexpr int32_t kSlot1 = 1;   // ATOMS, ATMOD, QMLOG, CONDA of the supervisor, CRYSIN, QMSYST, XYZN
inline constexpr int32_t kSlot2 = 2;   // ATOMS, ATOLD, ATTRA, cif, QMJOB, QMLOG, QMSYST
inline constexpr int32_t kSlot3 = 3;   // CRYSDA; QMSYST in the translation verification
inline constexpr int32_t kSlot4 = 4;   // CONDA, CRYSIN, ATTRA, the plot file
inline constexpr int32_t kSlot10 = 10; // E100, ATOLD, ATTEM
inline constexpr int32_t kSlot11 = 11; // reflection input; SHELX result file
inline constexpr int32_t kSlot12 = 12; // BINFC, BINFC2, SCHAKL, SHELX reflection file
inline constexpr int32_t kSlot13 = 13; // BINDOP, MFUN; CONDAT in the supervisor
inline constexpr int32_t kSlot14 = 14; // BINDUA, CRYSIN, stored Patterson map, SCRA14
inline constexpr int32_t kSlot15 = 15; // BINDIF, SCRA15
inline constexpr int32_t kSlot16 = 16; // BINFFT
inline constexpr int32_t kSlot17 = 17; // FMAP, FMAPT
inline constexpr int32_t kSlot18 = 18; // BINBIG (FFT work file); the help and dialog script
inline constexpr int32_t kSlot20 = 20; // ATOMK

// Units named by their role in a routine.
inline constexpr int32_t kJobRecord = kSlot2;       // QMJOB
inline constexpr int32_t kQueueDispatcher = kSlot4; // QMSYST as the dispatcher reads it
inline constexpr int32_t kQueueFrame = kSlot2;      // QMSYST as the main-program frame rewrites it
inline constexpr int32_t kCrystalData = kSlot3;     // CRYSDA
inline constexpr int32_t kShelxInput = kSlot2;      // INS, RES or XYZN read for the crystal data
inline constexpr int32_t kControlData = kSlot4;     // CONDA
inline constexpr int32_t kEndListings = kSlot4;     // lis4 and lis5 at the end of a run
inline constexpr int32_t kCopy = kSlot3;            // the back-up copies of the listings
inline constexpr int32_t kUserDefaults = kSlot13;   // CONDAT
inline constexpr int32_t kRotationMap = kSlot13;   // MFUN, the rotation map of the orientation search
inline constexpr int32_t kOrientationSetAtoms = kSlot2;  // ATOMS as the chain over orientation sets writes it
inline constexpr int32_t kHelpScript = kSlot18;     // QMHELP
inline constexpr int32_t kAtold = 15;               // ATOLD while it is copied to ATOLDX
inline constexpr int32_t kAtoldx = 16;              // ATOLDX
inline constexpr int32_t kRunLog = kSlot1;          // QMLOG, the compound's run log
inline constexpr int32_t kCrystalInput = kSlot4;    // CRYSIN as the reflection reader reads and updates it
inline constexpr int32_t kReflectionInput = kSlot11;  // the reflection file of the merge
inline constexpr int32_t kShelxInstructions = kSlot12;  // ins or res searched for an HKLF record; KWIRTZ
inline constexpr int32_t kBinfc = kSlot12;          // BINFC, the known part's amplitudes and phases
inline constexpr int32_t kReferenceAtoms = kSlot1;  // ATLIT, the reference set of the comparison
inline constexpr int32_t kCalculatedReflections = kSlot13;  // FREFG, the calculated reflection file
inline constexpr int32_t kControlCopy = 29;         // ATQXR, the work copy of closing control data
inline constexpr int32_t kAtoms = kSlot1;           // ATOMS or ATMOD as the supervisor's dialogs, the peak
                                                    // search and the structure output read and write it
inline constexpr int32_t kAtomSets = kSlot2;        // ATOMS as the utilities and the candidate-set chain
                                                    // read and write it set by set
inline constexpr int32_t kQueue = kSlot2;           // QMSYST as a dialog or a program queues the next steps
inline constexpr int32_t kPlotFile = kSlot4;        // the plot file of the structure output
inline constexpr int32_t kOldAtoms = kSlot10;       // ATOLD, the model a program starts from, kept
inline constexpr int32_t kE100 = kSlot10;           // E100, the reflections that should be weak
inline constexpr int32_t kShelxResult = kSlot11;    // the SHELX result file written from a model
inline constexpr int32_t kShelxReflections = kSlot12;  // the SHELX reflection file written from the data
inline constexpr int32_t kCrystalInputRead = kSlot14;  // CRYSIN as the crystal-data program reads it
inline constexpr int32_t kBindua = kSlot14;         // BINDUA, the normalised difference data of a pass
inline constexpr int32_t kBindif = kSlot15;         // BINDIF, the difference items
inline constexpr int32_t kScra14 = kSlot14;         // SCRA14, the translation coefficients beyond the store
inline constexpr int32_t kScra15 = kSlot15;         // SCRA15, the translation coefficients of a polar group
inline constexpr int32_t kBinfft = kSlot16;         // BINFFT, the Fourier coefficients
inline constexpr int32_t kMap = kSlot17;            // FMAP or FMAPT, the stored map
inline constexpr int32_t kBinbig = kSlot18;         // BINBIG, the FFT work file
inline constexpr int32_t kSearchModels = kSlot2;    // ATMOD as the orientation search reads it, model by model
inline constexpr int32_t kOrientationSets = kSlot1; // ATOMS as the orientation search writes its oriented sets
inline constexpr int32_t kOrientationKeep = kSlot10; // ATORI, the copy of those sets for the translation search
inline constexpr int32_t kFragmentAtoms = kSlot2;   // ATOMS: the fragment of a translation pass, then its placements
inline constexpr int32_t kBinfc2 = kSlot12;         // BINFC2, the search fragment's structure factors per rotation part
inline constexpr int32_t kPlacementKeep = kSlot10;  // ATTRA as the translation search appends the placements of a pass

}  // namespace tormex::unit
