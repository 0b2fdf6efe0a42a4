// Files that the utility options write for other programs (the SHELX result and reflection
// files, the graphics exports, the atom file) are collected on a scratch unit and put in place
// whole only when the option has finished them: a run that stops half-way leaves the earlier
// file as it was. A SHELX file that the user wrote is kept as a back-up before it is replaced.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tormex {

enum class Backup {
    None,          // the file is the system's own
    UserFile,      // an existing file is kept unless it is identical to the new one
    UnlessOwnRes,  // as UserFile, except for a result file this system wrote (its TITL record)
};

// Connects IUNIT to a scratch file that collects the records of an output file.
void open_work_output(int32_t IUNIT);

// The records collected on IUNIT so far.
std::vector<std::string> work_output_records(int32_t IUNIT);

// Puts the records collected on IUNIT in place as the file of type word FNAMEX and closes the
// unit; an existing file is first renamed to "<name>.bak" (or .bak2, .bak3 ... whichever is
// free) as the policy says, with a line in the listing. A failure ends the run through the error
// stop, naming the file, and leaves the old file in place.
void commit_work_output(int32_t IUNIT, std::string_view FNAMEX, Backup policy, std::string_view routine);

// The disk path of a type word in the working directory.
std::string type_word_path(std::string_view FNAMEX);

}  // namespace tormex
