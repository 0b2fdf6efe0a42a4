// The current atom list and the reader of the atom-file family (ATOMS, ATLIT, ATMOD and the
// keep files that hold copies of their sets).
//
// A file holds sets one after another. A set is a header record (first word ATOMS, ATLIT or
// ATMOD; ATOMS and ATLIT carry the compound code as second word), then one ATOM record per atom
// ("ATOM name x y z [occupancy [B or B11 [B22 B33 B23 B13 B12]]]"), each optionally followed by
// a BIJ record with the six anisotropic values and by ATESD or BIJESD records of standard
// deviations, and an end record (END; FINISH, STOP, TITLE, BATCH or the end of the file end a
// set too).
//
// Atom parameters, ten per atom: x, y, z; occupancy; B (isotropic) or B11; then B22, B33, B23,
// B13, B12 of an anisotropic atom. Displacement values are in the B form (8 pi^2 U). An
// isotropic atom carries the isotropic mark -1.0E-6 in slot 6; an atom is anisotropic exactly
// when slot 6 is above zero.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/atom_columns.hpp"
#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

inline constexpr int32_t kMaxAtoms = 1020;

// Where the six values of a BIJ record (B11, B22, B33, B23, B13, B12) start among an atom's
// params(i): they run from here to the last, in the order of the record.
inline constexpr int32_t kBijParam = static_cast<int32_t>(Bij::b11);

struct AtomxRecord {
    FArray<float, 10, kMaxAtoms> ATXYZ;  // ATXYZ(j, n): parameter j of atom n
    FArray<int32_t, kMaxAtoms> IZAT;     // atomic number from the name
    FArray<int32_t, kMaxAtoms> ITAT;     // crystal-data atom type; set by the programs that match types
    FArray<float, 4, kMaxAtoms> ATX4;    // peak list of the last map: x, y, z, height
};

struct AtnamaRecord {
    FArray<FStr<6>, kMaxAtoms> ATNAME;
};

TORMEX_SAVED(AtomxRecord, ATOMX);
TORMEX_SAVED(AtnamaRecord, ATNAMA);

// The atom list of the process as a value that owns its count: what a program reads at its start
// into its run and hands back at its end (the peak list ATX4 is not part of it).
struct AtomListValue {
    FArray<float, 10, kMaxAtoms> ATXYZ;  // ATXYZ(j, n): parameter j of atom n
    FArray<FStr<6>, kMaxAtoms> ATNAME;
    FArray<int32_t, kMaxAtoms> IZAT;     // atomic number
    FArray<int32_t, kMaxAtoms> ITAT;     // crystal-data atom type (the structure-factor tables)
    int32_t NAT = 0;                     // atoms in the list
    int32_t KEYT = 0;                    // temperature-factor model of the list
};

// The process's atom list into a, and a back into the process.
void read_atom_list(AtomListValue& a);
void hand_over_atom_list(const AtomListValue& a);

// Reader state kept from one call to the next: the header of the set being read, and the
// look-ahead record that followed the last atom with its record code.
struct AtomReaderState {
    FStr<80> header;
    FStr<80> CHIN2;
    int32_t LEND2 = 0;
    int32_t line2 = 0;  // the line of the file that CHIN2 was read from
};
TORMEX_SAVED(AtomReaderState, atom_reader_state);

// Removes atom k (1..NAT) from the current atom list: the atoms behind it move up one place with
// their parameters, name, atomic number and type, and NAT drops by one.
void erase_atom(int32_t k, int32_t& NAT);

// Reads the set at which the file on unit IFAT (1..20) stands into ATXYZ(10, MAXAT), ATNAME and
// IZAT: NAT atoms (at most MAXAT - 2, the slot behind the last atom takes parked standard
// deviations), normalised by ATOMST, peaks (names beginning with Q) with occupancy and B 0.
// KEYS(1) receives the end code (4 END, 5 FINISH, 6 STOP, 3 TITLE, 7 BATCH, -1 end of file with a
// warning); the parser registers hold the header. Any fault of the file ends the run, with the
// file, the line and the record shown, among them a word among the numbers, a sign apart from
// its digits, a comma between digits (a decimal comma), a name holding a decimal point, a coordinate more than 99 cells out, an occupancy
// below 0 or above 10 and a displacement value the atom file cannot hold (isotropic B above 999,
// anisotropic values outside -99 to 999); an occupancy above 1 and a negative B are warned, an
// occupancy written as 0 (read as 1) is noted in the listing.
void ATOMIN(int32_t IFAT, AtomSites ATXYZ, FSpan<FStr<6>> ATNAME, FSpan<int32_t> IZAT, int32_t MAXAT,
            int32_t& NAT, int32_t& KEYT);

// Reads one atom with its follow-on records into slot NAT. LEND = 999 on entry starts a set (the
// next record must be an ATOM record); on return 0 when an atom was stored, otherwise the end
// code of the set and nothing stored.
void ATOMIA(int32_t IFAT, AtomSites ATXYZ, FSpan<FStr<6>> ATNAME, FSpan<int32_t> IZAT, int32_t MAXAT,
            int32_t NAT, int32_t& LEND);

// The item (between blanks) of an atom record that holds a comma between two digits, or an empty
// string. The parser takes a comma for a separator, so "1,5" would be read as the two numbers 1
// and 5 and shift every value behind it: such a record is refused, never read.
std::string item_with_decimal_comma(std::string_view record);

// Normalises atoms 1..NAT (an occupancy of 0 becomes 1; a B below 1.0E-6 becomes 0 with the
// isotropic mark; other isotropic atoms get the mark) and, for KEY 1, converts B to U values
// (x 0.012665146), for KEY other than 0 and 1, U to B values (x 78.95685). KEYT: 1 no
// displacement values, 2 isotropic ones only, 3 some atom anisotropic.
void ATOMST(int32_t KEY, AtomSites ATXYZ, int32_t NAT, int32_t& KEYT);

}  // namespace tormex
