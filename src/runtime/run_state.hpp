// The words of the run registers and what each one is for: one table for the whole program.
//
// The run switches (SYSTC.SWITCH), the status words (SYSTA.KSTAT) and the key words (SYSTA.KEYS)
// are reached by these names only, through SYSTC.on/set, SYSTA.kstat and SYSTA.key, so that two
// files cannot disagree about what a word means. A word that means one thing in one program and
// another in the next has one name per meaning, each saying which program reads it so.
//
// Lifetimes: the supervisor clears every switch, every key word and (unless a chain over
// candidate sets runs) the status words 1 to 20 at each of its runs; the start step of every main
// program clears the key words and the switches from kFirstProgramSwitch on, so switches 1 to 9
// are run options that pass from program to program, and so do the status words.
// The unit slots of IFILE are named in unit_roles.hpp.
#pragma once

#include <cstdint>

namespace tormex {

// SYSTC.SWITCH(n): true or false.
enum class RunSwitch : int32_t {
    SWRECY = 7,   // Fourier recycling in progress
    NORECY = 8,   // no further recycling: the job's option, or set when the recycling ends
    NOFREE = 9,   // no free addition of new atoms: every input atom is reinterpreted from the peaks
    SEMAUT = 10,  // during the supervisor run: run with the default control parameters
    SWPRI = 10,   // inside a main program: extended print (a PRINT control record sets it)
    PRIMAP = 11,  // print the map sections of the Fourier map
    FULAUT = 12,  // fully automatic run: no confirmation questions
    SWORBA = 13,  // the search model is being prepared online (ends the run after it)
    REN98 = 16,   // late-cycle mode of the peak interpretation: every input atom reinterpreted
    EXPAND = 23,  // the reflection data are expanded to P1
    search_model_atoms = 25,  // atom records go to the search-model file ATMOD, not to ATOMS
    PATTER = 26,  // supervisor run: the map of this run is a Patterson map
    LTESTR = 27,  // calculation chain: R2 of every candidate set only, no R2 printout
    P1METH = 27,  // Patterson programs: the Patterson peaks are interpreted directly, without a
                  // symmetry map (space group P1, or chosen for a monoclinic structure)
    DMAXCH = 28,  // the bonding limit was raised above 1.95 Angstrom (nothing reads it)
};

// The first switch that the start step of a main program clears; those below it pass on.
inline constexpr int32_t kFirstProgramSwitch = 10;

// SYSTA.KSTAT(n): status words kept from one main program to the next.
enum class StatusWord : int32_t {
    NOPHAS = 3,   // 1: phase expansion refused for these data (stays so for the run)
    NATNOH = 4,   // non-hydrogen atoms of the model the last peak interpretation built
    figure_of_merit_state = 5,  // phase expansion: state of the figure-of-merit stage of the symbolic
                                // addition (0 at the start of every run; raised on each failure)
    recycling_closed = 6,  // 17: the calculation chain has closed the recycling of a set itself
    IMAP = 7,     // map type of the coming Fourier step (1 phase expansion, 2 orientation
                  // search, 3 Fourier, 4 difference Fourier, 5 translation map, 6 sharpened
                  // Patterson for the heavy-atom interpretation)
    MFLEX = 10,   // number of search models on ATMOD, counted by the start dialog
    IFLEX = 12,   // fragment search: number of the search model being searched or placed
    IRUN = 13,    // run number of the compound (from the run log)
    step_queued_by_program = 14,  // 1: the next step of the chain was queued by a program itself
                                  // (the Ridorer step), not by the supervisor
    IR2MIN = 15,  // translation search: lowest R2 of all its passes x 1000 (0 = none yet)
    IFOMAX = 16,  // translation search: highest figure of merit of the placements; at its end the
                  // selection limit of the placements that the verification scores (0 = all)
    KEYWIL = 17,  // WILSON code: which of scale, Bp and Br the Wilson fit holds (4: no plots)
    KPROG = 18,   // index of the program or option chosen at the start of the run
    KEYD = 19,    // option of the running calculation program (first number of OPTION)
    KEYDS = 20,   // its sub-option (second number of OPTION, 0 when absent)
    KEXPA = 21,   // 1: the data were expanded to P1 (never cleared by the supervisor)
};

// SYSTA.KEYS(n): key words of the running main program, cleared when the next one starts.
enum class KeyWord : int32_t {
    atom_list_end = 1,  // end code of the last atom list read (4 END, 5 FINISH, 6 STOP,
                        // 3 TITLE, 7 BATCH, -1 end of file)
    deleted_atoms = 2,  // atoms the automatic structure-factor pass deleted since the last print
    NRUNS = 4,    // orientation search: 0 for every search model, 1 once its first peak
                  // selection has run
    NTYPEZ = 4,   // peak interpretation: cell-content types up to the last with an element symbol
    NRUN = 5,     // orientation search: scan run of the current model (0 before the first)
    KLAUE = 6,    // Patterson-symmetry code (-2, 1 to 4) that folds a Patterson vector and
                  // tells the Patterson programs which part of the cell they keep
    ITPL = 7,     // Patterson interpretation: read-out mode of the stored map (10 interpolate);
                  // orientation search: 2 largest of 8 neighbours, 4 four-point, 8 eight-point
    IPRPAT = 8,   // orientation search: print level of the map store (above 0 lists the map)
    NORIE = 9,    // translation search: orientation number of the fragment being placed
    IDOKA = 10,   // program-end control: 0 running, 17 finished, -17 end the run at the end step
    bindua_items = 14,   // phase expansion: items read from BINDUA by its input stage
    centric_copy = 19,   // phase expansion: CRYSA.ICENT as the input stage found it
    KP2 = 21,     // option index the supervisor hands to the crystal-data program
    KICRIN = 24,  // crystal-data program: opening CRYSIN gave 0 (exists) or -1 (none)
    rejected_carried_atoms = 24,  // peak interpretation: carried-over atoms the geometric check
                                  // rejected, taken off the structure output's count
    FRACIN = 25,  // Patterson interpretation: limit fraction of the set search, a 32-bit real
                  // held in the integer word (read and written with std::bit_cast)
    IHKLF = 26,   // crystal-data program: HKLF number of the crystal input (0 none)
    stored_map_scale = 26,  // Patterson interpretation and translation verification (SCADEK):
                            // scale from map-file values to the stored map, a 32-bit real held
                            // in the integer word
    SINGPK = 27,  // Patterson interpretation: single-peak height of the Patterson constants,
                  // truncated to a whole number; orientation search and translation
                  // verification: as a 32-bit real once the map store is loaded
    IHALF = 28,   // Fourier program: half-map flag (0 whole map, -1 or +1 half by y)
    ORIGIN = 28,  // Patterson interpretation: origin-peak height of the Patterson constants,
                  // truncated to a whole number
    origin_peak_real = 28,  // translation verification: the same height as a 32-bit real, for
                            // its map store
};

// SYSTA.FNUM(kAtomWriterScale), the parser's last number, is also the atom writer's scale
// register: a scale set there goes into the next atom-file header, which clears it.
inline constexpr int32_t kAtomWriterScale = 32;

}  // namespace tormex
