// The reflection file reader: the observed reflections of the compound one at a time, from the
// first reflection file that exists among seven kinds, in this order:
//
//   HKL (<code>.hkl) and SHELX (shelx): SHELX layout, 3I4 and two F8.2 fields (two implied
//       decimals), optional first record "HKLF n [s r11 .. r33]", data ended by h = k = l = 0;
//   FREFB, FREFC, FREFA, FREF: the program's own layout, a header "FREF<x> <code>", then
//       records of sentinel (col 1), h k l (3I3), code JC (I2), F (F9.2), sigma (F7.2), ended by
//       "E" in column 1;
//   CIF (<code>.cif): the loop of _refln_ items of the data block read (cif_file.hpp says which);
//       its columns are found by their names. A block without such a loop may hold the records of
//       a SHELX reflection file as the text of _shelx_hkl_file, as IUCr CIFs do: they are read as
//       the records of <code>.hkl are, with the same checks and messages, and the data code comes
//       from the instruction file beside it or else from the HKLF record of the result file the
//       CIF holds as _shelx_res_file.
//
// A Miller index that is not a whole number ends the run naming the file, the line and the
// record.
//
// Whatever the file holds, a reflection comes back as indices, F (never F^2), sigma(F) and the
// code JC. For SHELX files the first call of a pass settles the data code (3 amplitudes, 4
// squared amplitudes) and the index matrix from one HKLF record: the reflection file's own first
// record, else the SHELX instruction file (ins, or res when there is no ins), else CRYSIN, else
// the default F^2. CRYSIN is kept in step with that record (code and matrix), and the code goes
// into the run log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

// The saved state of the reader: one pass over one file at a time.
struct MereadState {
    bool FIRST = false;    // the file is open and its header handled
    int32_t ID = 0;        // kind found, 1..7 in the search order
    int32_t IDNUM = 0;     // layout: 1 FREF, 3 SHELX, 4 CIF loop
    bool F2 = false;       // the values are F^2 and are returned as F
    bool TRANS = false;    // the index matrix HH applies
    FArray<float, 3, 3> HH;  // HH(I,J): index J of the file into index I of the result
    FArray<float, 3> HT;     // the indices as read, while the matrix is applied
    int32_t INUM = 0;      // data code: 3 F, 4 F^2
    int32_t IHKLF = 0;     // its source: 0 none yet, 1 reflection file, 2 ins/res, 3 CRYSIN, 4 default
    int32_t INUMX = 0;     // the code found on CRYSIN
    int32_t KINCR = 0;     // 0 CRYSIN exists, -1 it does not
    FStr<80> CHINA;        // the first record of the reflection file

    // What is read, as the messages name it ("abc.hkl", "abc.cif"), and for the records of a
    // SHELX reflection file that a CIF holds as text the CIF line of the first of them (0 for a
    // file of its own, whose records are its lines).
    std::string shown;
    int32_t first_line = 0;
    // The records of the SHELX result file that the CIF holds as text, where the data code is
    // looked for when no instruction file is beside it.
    std::vector<std::string> cif_res;

    // The HKLF record in use: how many numbers it holds and the numbers (code, scale, matrix by
    // rows, and anything after), as the keyword parser found them on the whole record.
    int32_t hklf_count = 0;
    FArray<float, 32> hklf_numbers;

    // CIF loop: h, k, l, the value and its sigma of every row not yet returned, as written, and
    // the position of the next row's h.
    std::vector<std::string> cif_pending;
    std::size_t cif_next = 0;

    // Of the reflections returned in this pass: how many, and how many had a value (F or F^2 as
    // read) and a sigma above zero, so that the merge can tell data that cannot be used.
    int32_t records = 0;
    int32_t values_above_zero = 0;
    int32_t sigmas_above_zero = 0;

    // The value and sigma of the reflection last returned as the file holds them (F^2 before
    // its conversion to F when F2).
    float value_as_read = 0.0f;
    float sigma_as_read = 0.0f;
    // The record last returned as the file holds it (its trailing blanks off), for the files of
    // SHELX layout; empty for the other layouts.
    std::string record_as_read;
};
TORMEX_SAVED(MereadState, meread_state);

// One reflection per call. IEND = 1 on entry starts a pass (finds and opens the file, handles its
// header); any other value continues. IEND is 0 when a reflection is returned and -1 at the end
// of the data (the file is then closed and the other arguments carry nothing). HKL holds the
// three indices. Every other
// outcome ends the run through the error stop.
void MEREAD(FSpan<float> HKL, int32_t& JC, float& FOBS, float& SIG, int32_t& IEND);

// Whether a pass would read the reflections from the CIF <code>.cif: no reflection file of
// another kind is there, and the CIF holds a _refln_ loop with the indices and a value with its
// sigma, or the records of a SHELX reflection file as _shelx_hkl_file. Nothing is opened and
// nothing ends the run.
bool reflections_from_cif();

// The reflection file a pass would read, without opening it: its kind (0 when there is none), its
// name on disk (the name it is found under, in whatever letter case) and whether it is read as a
// CIF (<code>.cif, or a SHELX file's name that holds a CIF).
struct ReflectionFile {
    int32_t kind = 0;
    std::string name;
    bool cif = false;
};
ReflectionFile reflection_file();

// The HKLF record for a SHELX instruction file beside the reflections of the last pass written out
// as shelx_records_of_reflections writes them: the data code and, when an index matrix was
// applied to them, the scale and matrix of the record in use, for records of SHELX layout (kept
// as they were read); "HKLF    4" for the others (F squared).
std::string shelx_hklf_record_of_pass();

}  // namespace tormex
