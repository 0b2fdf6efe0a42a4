// The writer of the crystal-data file CRYSDA and of its symmetry block.
//
// The file is a text file of fixed columns: each record begins with its keyword in columns 1 to
// 10, values stand from column 11 in fixed fields (a value too wide for its field is written as
// asterisks, so later fields never shift), no record is longer than 72 characters, and the file
// ends with two END records. Every main program loads its crystal data from it.
#pragma once

namespace tormex {

// Writes the crystal-data file on the unit of slot 3 from the work records (SPACE, CELTT,
// WAVETT, MATRIX, ATOMS), CRYSA and CRYSB; stores the electron count in CRYSA.NELEC and sets
// SPACE.NAXIS to 3 for the tetragonal, trigonal (hexagonal axes) and hexagonal systems. Notes
// the new file in the auxiliary listing and, for the first two runs of a compound or a job that
// named the crystal-data program, copies it there. The file stays open at its end.
void CRWRIT();

// Writes the symmetry block (NSYMM, SYMMAT, NLATT, CENVEC, NSXYZ, SYMIT) of SPACE on the unit of
// slot 3 at its current position.
void CRSYMM();

}  // namespace tormex
