// The preparation of the search model that the orientation search reads: a fragment of known
// geometry in the file atmod, in Cartesian coordinates (Angstrom) about its centroid, with the
// order of its point symmetry on the header.
//
// The model comes from an atmod already present (Cartesian, or fractional in the cell its header
// names or in the compound's cell), from atoms typed at the console, or from the model library.
// It is turned into Cartesian coordinates, offered to the fragment editor (a library model goes
// to the editor at once), cleared of hydrogen atoms and peaks, centred, given its point symmetry
// and written anew as atmod.
//
// Behaviour chosen where the steps leave room:
// - hydrogen is told by its element (atomic number 1, with D, T and the peaks Q), not by the first
//   letter of its name: an Hg, Hf, Ho or He atom stays in the model;
// - a header that says CART is taken at its word for a model from a file or the library (the
//   Cartesian test by the size of the coordinates decides only for typed atoms, whose header
//   says CART whatever was typed);
// - a model of one atom is refused before anything divides by the count;
// - an existing atmod is copied to atold before a new model is made; typed atoms and library
//   models, which come in through atmod, leave it as it was (or absent) until the prepared model
//   replaces it whole, so a preparation that fails leaves no other model in its place;
// - the remark of the new file says where the model came from (the header it had);
// - the end of the console input at any question quits without a new atmod, and the job that
//   asked for the model fails (exit status 1): a preparation that did not write its model never
//   ends with status 0.
#pragma once

#include <cstdint>

#include "kernel/atom_columns.hpp"
#include "kernel/search_model.hpp"
#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"

namespace tormex {

// How an edit of the fragment ended.
enum class ModelEdit { accepted, bad_model, another_model, not_edited };

// What the preparation takes from the fragment editor and the search-model routines.
struct SearchModelServices {
    // One edit of the fragment in the current atom list (Cartesian); NAT as the edit leaves it.
    ModelEdit (*edit)() = nullptr;
    // The point symmetry of the centred model: its code, the model turned to it.
    void (*ATSYM1)(int32_t& ISM) = nullptr;
    // Writes the model as a search-model set on a unit open for output.
    void (*ATOMWO)(int32_t IATMOD, ConstAtomListCartesianSites ATXYZ, FSpan<const FStr<6>> ATNAME, int32_t NAT, int32_t MOD,
                   int32_t ISM) = nullptr;
};
// The wiring of the program, not state of a run: set once before the first run.
extern SearchModelServices installed_search_model_services;

// Prepares the model and writes atmod (closed). Returns with the prepared model in the current
// atom list, or ends the run (quit, error stop, or the end of the run at the user's request).
void prepare_search_model();

}  // namespace tormex
