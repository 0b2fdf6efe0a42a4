// Console input of a small atom list: one atom per answer, written as a new atom file.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/fstr.hpp"

namespace tormex {

// Whether an atom name (upper case, at most six characters) is acceptable for typed input: not a
// peak (Q...), an element symbol of one letter, or of two when the second character is a letter,
// then a digit, a blank, "+", "-", "'" or "(".
bool typed_atom_name_valid(const FStr<6>& name);

// Asks for atoms ("name x y z" per answer, Q after the last one) and writes them as the file of
// the type word FATOMX (ATOMS or ATMOD; for ATMOD the search-model header and a scratch-file
// remark). The file appears only once it is complete, with its END record, open on IATOMS at
// its start; NAT atoms (at least one). The end of the console input ends the list like Q; before
// the first atom it ends the run through the error stop.
void ATTERM(int32_t IATOMS, std::string_view FATOMX, int32_t& NAT);

}  // namespace tormex
