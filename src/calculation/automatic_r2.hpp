// The automatic R2 mode of the calculation chain: one structure-factor pass that gives R2 on
// normalised intensities for the model and, in the same sweep, for the model without each atom;
// from those the relative contribution of every atom to R2, the criteria and the limit of the
// cycle, and the deletion of the atoms that make R2 worse; then the reduced model's pass and, late
// in the recycling, the closing steps of the chain. With option 7 the same pass runs over every
// atom set of ATOMS and records each set's R2 for the ranking of the candidate sets.
//
// AUTOFR moves values between the shared records; the arithmetic is in the small functions below
// (the per-reflection sums are what the benchmark times and the oracle test checks).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "calculation/atom_contributions.hpp"
#include "calculation/qmmain.hpp"
#include "kernel/atom_columns.hpp"
#include "kernel/atom_list.hpp"
#include "runtime/farray.hpp"

namespace tormex {

// The automatic R2 mode for the set NSET that QMMINI has loaded (option 7: every further set);
// each pass leaves its values in the run's calculated column.
void AUTOFR(QmmainRun& run, int32_t& NSET);

// ---- Counts and limits of a call --------------------------------------------------------------

// Start value of the deletion limit for a model of NAT atoms in cycle NRECYR at stage NRECYS.
int32_t deletion_start_limit(int32_t NAT, int32_t NRECYR, int32_t NRECYS);

// The tested range: atoms ISTORE..NAT one by one, atoms 1..ISTORM as one group in slot ISTORM;
// NATFIX leading input atoms are never deleted.
struct TestedRange {
    int32_t NATFIX = 0;
    int32_t ISTART = 1;
    int32_t ISTORE = 2;
    int32_t ISTORM = 1;
};
TestedRange tested_range(int32_t NAT, int32_t NATS, int32_t NRECYR, int32_t NRECYS);

// ---- The pass ---------------------------------------------------------------------------------

// The sums of one pass (per-atom sums indexed like the atom list).
struct AutofrSums {
    float SUMFC2 = 0.0f;  // FP^2
    float SUMFO4 = 0.0f;  // (k Fo)^4
    float SUMFR4 = 0.0f;  // ((k Fo)^2 - FP^2)^2
    float SUME2 = 0.0f;   // Eo^2
    float SUME1 = 0.0f;   // |Eo^2 - 1|
    double SFPS2 = 0.0;
    double SFPS4 = 0.0;
    double TERM2 = 0.0;
    double TERM3 = 0.0;
    double RNUM2C = 0.0;
    double RDEN2C = 0.0;
    int32_t NREAD = 0;     // reflections taken from the store
    int32_t NE2 = 0;       // of them normalised and summed
    int32_t NOUTSIDE = 0;  // beyond the sin(theta)/lambda tables, left out
    FArray<double, kMaxAtoms> ATFP4;
    FArray<double, kMaxAtoms> ATFPO;
    FArray<double, kMaxAtoms> ATTOT;
};

// Adds one reflection to the sums on normalised intensities: the model's (FAP, FBP, FP) and,
// from the atoms' shares in the table, the model without the group 1..ISTORM (into slot ISTORM)
// and without each atom ISTORE..NAT. ETAO2 (> 0) normalises, FOSC is the scaled Fo.
void add_normalised_sums(const AtomContributions& parts, float FAP, float FBP, float FP, float ASYMCL, float ETAO2,
                         float FOSC, int32_t ISTORM, int32_t ISTORE, int32_t NAT, AutofrSums& S);

// R2 on normalised intensities of the model, and of the model without slot j.
double pass_r2(const AutofrSums& S);
double pass_r2_without(const AutofrSums& S, int32_t j);

// Whether the mean |E^2 - 1| of a pass warns of twinning.
bool twinning_suspected(float mean_e2_minus_1);

// Expected mean |E^2 - 1|: noncentrosymmetric (ICENT 1) or centrosymmetric.
float expected_e2_minus_1(int32_t ICENT);

// ---- Contribution analysis and deletion -------------------------------------------------------

// Per-atom values (CR, S8, S9, dR2 in the rows of the automatic mode's table `parts`) for slots
// ISTORM..NAT and their mean and spread; `sites` gives each atom's occupancy. A slot whose
// occupancy or atomic number is not positive is not assessed: its S8 is 0 (so it is never chosen
// for deletion) and it counts nowhere; `unassessed` lists it.
struct ContributionStats {
    float AVCR = 0.0f;
    float SDCR = 0.0f;
    int32_t NAVCR = 0;
    bool none_assessed = false;
    std::vector<int32_t> unassessed;
};
ContributionStats relative_contributions(ConstAtomSites sites, FSpan<const int32_t> IZAT, int32_t ISTORM, int32_t NAT,
                                         int32_t NATFIX, const AutofrSums& S, float EXPRC, AtomContributions& parts);

// Acceptance criteria: CRTES1 for atomic numbers up to 13, CRTEST for heavier ones (and the stop
// of the deletions); penalty: the last 31 atoms get a rising addition to their CR.
struct Criteria {
    float CRTES1 = 0.0f;
    float CRTEST = 0.0f;
    bool penalty = false;
};
Criteria acceptance_criteria(float AVCR, float SDCR, int32_t NRECYR, float PSQ, int32_t NATRES, int32_t NAT, float R2,
                             float R2E);

// Adds the penalty to CR of positions NAT-30..NAT.
void penalise_last_atoms(AtomContributions& parts, int32_t NAT, float SDCR);

// The deletion limit of the cycle from the start value NDELM7 and the count NDELMC of atoms beyond
// their criterion: the value after each of the seven steps (the last is the limit). PSQ at or
// below 0 leaves the steps that divide by it out (psq_guard).
struct DeletionLimit {
    FArray<int32_t, 7> after;
    int32_t NDELM = 0;
    bool psq_guard = false;
};
DeletionLimit deletion_limit(int32_t NDELM7, int32_t NDELMC, int32_t NAT, int32_t NRECYR, float PSQ, float R2,
                             float R2E);

// The deletion iterations over atoms ISTART..NAT: up to NDELM atoms, worst first, within the
// budget of 90 % of the list's summed Z^2, judged by CR and S8 of the table `parts`. Deleted
// atoms are marked there (S8, S9 = 0, dR2 = kDeletedMark).
struct Deletion {
    int32_t IAD = 0;
    float CRMAX = 0.0f;
};
struct DeletionResult {
    std::vector<Deletion> deleted;
    bool budget_stop = false;
};
DeletionResult choose_deletions(FSpan<const int32_t> IZAT, int32_t NAT, int32_t ISTART, int32_t NDELM, float CRTEST,
                                AtomContributions& parts);

// Removes the deleted atoms (positions within 1..NAT; others are passed over) from the atom list
// and the rows of its table in one pass, keeping the order of the rest; gives the new count.
int32_t compact_atom_list(int32_t NAT, const std::vector<Deletion>& deleted, AtomContributions& parts);

// The control data and queue with which the automatic mode ends the recycling.
struct AutofrClosing {
    std::vector<std::string> conda;
    std::vector<std::string> queue;
};
AutofrClosing autofr_closing_records(const std::string& CCODE);

}  // namespace tormex
