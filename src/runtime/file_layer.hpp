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
//
// Input files a user brings (the crystal input, the SHELX and CIF files, the reflection file, the
// atom files) are also found under a name that differs from their disk name in letter case only
// (ZZULI2.ins for zzuli2.ins), when no file has the disk name itself and exactly one has such a
// name; the main listing says so once. Two such names and no file of the disk name end the run
// with both named. Files the program writes, and its own work files, keep their disk names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/fstr.hpp"
#include "runtime/units.hpp"

namespace tormex {

// Type word at the start of FNAME in; its disk name, blank-padded, out.
void FILINX(FStr<64>& FNAME);
// KINQ: -1 no file of that disk name; 0 the file exists and is not connected; n > 0 connected to
// unit n. A user's input file is looked for as input_disk_name finds it.
void FILTES(std::string_view FNAMEX, int32_t& KINQ);
// How a file is opened: read from its start, written from its start, or a scratch file that
// stands for it on the unit.
enum class Access { Input, Output, Scratch };
// What becomes of a file when its unit is closed.
enum class Disposition { Keep, Delete };

// The words of the listings for an access mode ("INPUT", "OUTPUT", "SCRATCH").
std::string_view access_word(Access access);

// Opens the file of a type word on IUNIT (1..29) for input, output or as a scratch file, as
// formatted or unformatted records. KINQ 0: the file existed; -1: it did not (for input nothing
// is then connected). Input opens the file input_disk_name finds. Returns only on success; every
// failure ends the run through the error stop.
// A damaged file (text with a NUL byte, an unformatted file not made of framed records) is
// refused as input; output takes its place, and the screen names it and the damage.
// pass_over_damage: a damaged line of a text file is passed over instead (Units::passed_over()
// names it), for a file whose lines stand each for itself and that is the user's to keep (the
// run log).
void FILINQ(int32_t IUNIT, std::string_view FNAMEX, Form form, Access access, int32_t& KINQ,
            bool pass_over_damage = false);
// Closes IUNIT, keeping or deleting its file, when it is connected; units 5, 6 and 9 are never
// closed. A file that cannot be written back ends the run through the error stop with its name
// and the reason (while an error stop already runs, the close goes on quietly: the run has failed
// and said why).
void FILCLO(int32_t IUNIT, Disposition disposition);
// Connects IUNIT to the file of a type word for formatted output as FILINQ does, but never stops
// the run: when the file cannot be made or opened, the unit gets a scratch file whose lines go
// nowhere (false). For the error stop and the end of a failed run, whose own files must not hide
// the message that says why it failed. KINQ as FILINQ gives it.
bool open_output_or_discard(int32_t IUNIT, std::string_view FNAMEX, int32_t& KINQ);
// A symbolic link under the name of a type word is removed (what it points to is neither read
// nor touched) and the screen says so: true then. For the program's own files that are read
// before they are written (the run log, the listings), which a link never stands for.
bool drop_link(std::string_view FNAMEX);
// A symbolic link under the name of a type word that leads to no regular file (a folder, a pipe,
// nothing) is removed and the screen says so: true then. For the program's own files that a run
// reads before it moves or replaces them (the old atom sets), whose link to a file is read as
// the file.
bool drop_link_to_no_file(std::string_view FNAMEX);
// Deletes the file of a type word if it exists, open or not; only the file of the disk name
// itself, never a user's file of another letter case.
void KERASE(std::string_view FNAMEX);

// The name under which the input file of a type word is found: its disk name when anything has
// that name, or else, for a file a user brings, the one regular file whose name differs from it
// in letter case only; otherwise the disk name (there is no file). Two or more such names and
// none of the disk name end the run through the error stop, naming them. reading: the file is
// about to be read, and a name of other letter case is noted in the main listing (once a
// process for each file).
std::string input_disk_name(std::string_view FNAMEX, bool reading = false);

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

// The file of a type word as the screen and the listings name it: its disk name ("atoms",
// "abc12.res"), the name a user finds it under.
std::string shown_file_name(std::string_view FNAMEX);

// The file layer reports through the spooled output and ends a run through the error stop, both
// of which open their own files through this layer; so the spool installs them here as hooks,
// once, when its library is loaded, and this layer does not know the spool. Neither error_stop
// nor failed_write returns.
struct FileLayerHooks {
    // One line to a unit of the spool or a listing (put_line).
    void (*line)(int32_t unit, std::string_view text) = nullptr;
    // The error stop with its message, key and routine name (KERROR).
    void (*error_stop)(std::string_view message, int32_t key, std::string_view name) = nullptr;
    // Whether an error stop is already running.
    bool (*stopping)() = nullptr;
    // The error stop for a file that could not be written back.
    void (*failed_write)(const std::string& path, const std::string& why) = nullptr;
};
// Installs the hooks; gives true, so that the installer can run as a static initialiser.
bool install_file_layer_hooks(FileLayerHooks hooks);

}  // namespace tormex
