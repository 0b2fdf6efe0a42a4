// The built-in help and dialog script: its text, the file QMHELP written from it, and a look-up
// of its labels.
//
// The script is a list of sections. A section opens with a label line ("+" and a label of at
// most three decimals), shows its text lines and then continues with another label, asks for an
// answer from its "+A" table or for keyword data from its "+D" line, ends the call ("C$") or
// quits one level ("Q$"). The interpreter (script_interpreter.hpp) reads it back from QMHELP.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tormex {

// Width of a script line in the file QMHELP.
inline constexpr int kHelpScriptWidth = 64;

// The script as it stands in help_script.txt (compiled into the program).
std::string_view help_script_text();
// The script lines in order, without line ends.
const std::vector<std::string_view>& help_script_lines();

// The labels of the script's label lines in file order, in thousandths (103.01 is 103010).
std::vector<int32_t> help_script_labels();
// Whether the script has a section of this label (in thousandths).
bool help_script_has_label(int32_t label);

// Writes the file QMHELP (unit 18): a heading record, a blank record and the script lines,
// 64 characters each. An existing file is replaced whole.
void XHELP();

}  // namespace tormex
