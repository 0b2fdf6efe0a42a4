// The file layer: type words to disk names, existence test, open with checks, close, delete.
//
// Every data file is known by a type word (ATOMS, CONDA, HKL ...) whose disk name in the working
// directory is the word's first six characters in lower case; the words SPF, CIF, HKL, INS and RES
// become "<compound code in lower case>.<word>" while a compound code is set. The compound code
// thereby becomes part of a path, so only codes of at most six letters, digits, "_" and "-" that
// begin with a letter are accepted; any other code ends the run through the quit stop for an
// unusable code before a name is made.
//
// A disk name that begins with blanks names the same file as the name without them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kernel/fstr.hpp"

namespace tormex {

// Type word at the start of FNAME in; its disk name, blank-padded, out.
void FILINX(FStr<64>& FNAME);
// KINQ: -1 no file of that disk name; 0 the file exists and is not connected; n > 0 connected to
// unit n.
void FILTES(std::string_view FNAMEX, int32_t& KINQ);
// Opens the file of a type word on IUNIT (1..29) for "INPUT", "OUTPUT" or "SCRATCH", form
// "FORMATTED" or "UNFORMATTED". KINQ 0: the file existed; -1: it did not (for "INPUT" nothing is
// then connected). Returns only on success; every failure ends the run through the error stop.
void FILINQ(int32_t IUNIT, std::string_view FNAMEX, std::string_view FFORMX, std::string_view FKEYX,
            int32_t& KINQ);
// Closes IUNIT with "KEEP" or "DELETE" when it is connected; units 5, 6 and 9 are never closed.
// A bad key or a failing close stops the process with stop code 35.
void FILCLO(int32_t IUNIT, std::string_view FKEYX);
// Deletes the file of a type word if it exists, open or not.
void KERASE(std::string_view FNAMEX);

// Whether a compound code (left-adjusted, trailing blanks aside) may become part of a disk name:
// one to six letters, digits, "_" or "-", the first a letter. A blank code is not usable.
bool is_usable_compound_code(std::string_view code);
// Why a word as given cannot be a compound code ("more than 6 characters"); empty when it can.
std::string compound_code_fault(std::string_view code);

// Why the file of a type word cannot take a run's output ("a directory", "not writable"); empty
// when it can. A link or a damaged file there is no reason: output replaces it.
std::string output_fault(std::string_view FNAMEX);
// Why the file of a type word cannot be read as text ("a NUL byte in line 3"); empty when it can
// or when there is none.
std::string text_fault(std::string_view FNAMEX);

// The path in the working directory that a disk name (FNAME as FILINX leaves it) stands for.
std::string disk_path(const FStr<64>& FNAME);

}  // namespace tormex
