#include "phase_expansion/solution_combination.hpp"

#include <algorithm>
#include <memory>
#include <string>

#include "phase_expansion/consistency_codes.hpp"
#include "phase_expansion/figures_of_merit.hpp"
#include "phase_expansion/numeric_phases.hpp"
#include "phase_expansion/symbol_value.hpp"
#include "phase_expansion/symbolic_store.hpp"
#include "phase_expansion/trial_store.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

constexpr int32_t kSolutionRows = 15;
constexpr int32_t kNumberRow = 11;

// A figure against a reference of 0: equal to it counts 1000, anything else 0.
int32_t relative_to_zero(int32_t figure) { return figure == 0 ? 1000 : 0; }

// NINT(1000 figure / reference) in single precision; see relative_to_zero for a reference of 0.
int32_t relative_figure(int32_t figure, int32_t reference) {
    if (reference == 0) return relative_to_zero(figure);
    return NINT(1000.0f * static_cast<float>(figure) / static_cast<float>(reference));
}

// The CONS1 of a combination of two solutions against the sum of the two best, reference: the
// figure divided by reference / 1000, in single precision and rounded, which can differ by one
// from relative_figure; see relative_to_zero for a reference of 0.
int32_t combined_relative_figure(int32_t figure, int32_t reference) {
    if (reference == 0) return relative_to_zero(figure);
    const float CONMAX = static_cast<float>(reference) / 1000.0f;
    return NINT(static_cast<float>(figure) / CONMAX);
}

// The accepted solutions being collected, and what the trials need besides: the store of the
// series, which judges every trial against those accepted before it.
struct Collection {
    FArray<int32_t, kSolutionRows, kMaxSolutions> KBXX{};
    FArray<int32_t, kMaxSymbols, 2> IX{};
    int32_t IACC = 0;
    int32_t ICONS2 = 0;
    std::unique_ptr<TrialPhaseStore> trials = std::make_unique<TrialPhaseStore>();
};

// One trial of the symbol phases in column I of `table`: true when the trial pass accepted it.
bool try_solution(FSpan2<const int32_t> table, int32_t I, int32_t number, int32_t JSYMB, Collection& c,
                  const SolcomCalls& calls, SolutionTables parts) {
    for (int32_t n = 1; n <= JSYMB; ++n) c.IX(n, 1) = table(n, I);
    int32_t ISOL = number;
    calls.XXLINK(c.IX, ISOL, *c.trials, parts);
    return ISOL == number;
}

// Column IACC + 1 of KBXX takes the accepted trial: its phases, number, CONS1 and CONS2.
void accept(int32_t JSYMB, int32_t number, int32_t cons1, Collection& c) {
    c.IACC += 1;
    for (int32_t n = 1; n <= JSYMB; ++n) c.KBXX(n, c.IACC) = c.IX(n, 1);
    c.KBXX(kNumberRow, c.IACC) = number;
    c.KBXX(kCons1Row, c.IACC) = cons1;
    c.KBXX(kCons2Row, c.IACC) = c.IX(1, 2);
    c.ICONS2 = std::max(c.ICONS2, c.IX(1, 2));
}

// Every column of the single list, in order (at least KBMAX2 of them).
void try_single_list(int32_t& KBMAX1, int32_t KBMAX2, FSpan2<const int32_t> KB10X, int32_t JSYMB, Collection& c,
                     const SolcomCalls& calls, SolutionTables parts) {
    const int32_t ICONS1 = KB10X(kCons1Row, 1);
    KBMAX1 = std::max(KBMAX1, KBMAX2);
    for (int32_t I = 1; I <= KBMAX1; ++I) {
        if (!try_solution(KB10X, I, I, JSYMB, c, calls, parts)) continue;
        accept(JSYMB, I, relative_figure(KB10X(kCons1Row, I), ICONS1), c);
    }
}

// Forms every combination of the two lists into KBTEMP, in order; returns their number.
int32_t form_combinations(const SolutionList& symmetrical, const SolutionList& antisymmetrical, int32_t IDC,
                          int32_t JSYMB, SolcpcRecord& r) {
    const int32_t KBMAX1 = symmetrical.count;
    const int32_t KBMAX2 = antisymmetrical.count;
    const FSpan2<const int32_t> KB10X = symmetrical.table;
    const FSpan2<const int32_t> KB10XX = antisymmetrical.table;
    const int32_t reference = KB10XX(kCons1Row, 1) + KB10X(kCons1Row, 1);
    int32_t JALL = 0;
    for (int32_t I = 1; I <= KBMAX1; ++I) {
        for (int32_t J = 1; J <= KBMAX2; ++J) {
            JALL += 1;
            r.KBTEMP(kNumberRow, JALL) = JALL;
            const int32_t sum = KB10X(kCons1Row, I) + KB10XX(kCons1Row, J);
            r.KBTEMP(kCons1Row, JALL) = combined_relative_figure(sum, reference);
            for (int32_t n = 1; n <= JSYMB; ++n) r.KBTEMP(n, JALL) = symbol_value(IDC, KB10X(n, I), KB10XX(n, J));
        }
    }
    return JALL;
}

// KBORD receives the combinations in descending order of CONS1, each inserted before the first
// entry that it reaches or beats, so that of equal figures the later combination stands first.
void sort_combinations(int32_t JALL, SolcpcRecord& r) {
    for (int32_t N = 1; N <= JALL; ++N) {
        const int32_t value = r.KBTEMP(kCons1Row, N);
        int32_t at = N;
        for (int32_t M = 1; M <= N - 1; ++M) {
            if (r.KBORD(kCons1Row, M) <= value) {
                at = M;
                break;
            }
        }
        for (int32_t M = N; M > at; --M)
            for (int32_t row = 1; row <= kCombinationRows; ++row) r.KBORD(row, M) = r.KBORD(row, M - 1);
        for (int32_t row = 1; row <= kCombinationRows; ++row) r.KBORD(row, at) = r.KBTEMP(row, N);
    }
}

void try_combinations(const SolutionList& symmetrical, const SolutionList& antisymmetrical, int32_t IDC, int32_t JSYMB,
                      Collection& c, const SolcomCalls& calls, SolutionTables parts) {
    aux(edit_I(antisymmetrical.count, 6) + " solutions for the antisymmetrical part ");
    aux(" ");
    const auto work = std::make_unique<SolcpcRecord>();
    SolcpcRecord& r = *work;
    r.KBTEMP.fill(0);
    r.KBORD.fill(0);
    const int32_t JALL = form_combinations(symmetrical, antisymmetrical, IDC, JSYMB, r);
    sort_combinations(JALL, r);

    const FSpan2<const int32_t> sorted(&r.KBORD(1, 1), kCombinationRows, kMaxCombinations);
    int32_t JSOL = 0;
    for (int32_t I = 1; I <= JALL && c.IACC < kMaxSolutions; ++I) {
        JSOL += 1;
        if (!try_solution(sorted, I, JSOL, JSYMB, c, calls, parts)) continue;
        accept(JSYMB, r.KBORD(kNumberRow, I), r.KBORD(kCons1Row, I), c);
    }
}

void print_solutions(int32_t KBMAX1, FSpan2<const int32_t> KB10X, bool combined) {
    if (combined) {
        aux("");
        aux(edit_I(KBMAX1, 5) + " combined solutions (symmetrical and antisymmetrical part)");
    } else {
        aux(" ");
    }
    aux("         A    B    C    D    E    F    G    H    I    J   No CONS1 CONS2");
    for (int32_t I = 1; I <= KBMAX1; ++I) {
        std::string line = edit_I(I, 3) + ") ";
        for (int32_t row = 1; row <= kCons2Row; ++row) line += edit_I(KB10X(row, I), 5);
        aux(line);
    }
}

}  // namespace

int32_t solcom_steps(int32_t KBMAX1, FSpan2<int32_t> KB10X, const SolutionList& antisymmetrical, int32_t IDC,
                     int32_t JSYMB, const SolcomCalls& calls, SolutionTables parts) {
    const int32_t KBMAX2 = antisymmetrical.count;
    if (KBMAX1 < 0 || KBMAX1 > kMaxSolutions || KBMAX2 < 0 || KBMAX2 > kMaxSolutions || JSYMB < 1 ||
        JSYMB > kMaxSymbols) {
        throw InternalError("SOLCOM: solution counts " + std::to_string(KBMAX1) + ", " + std::to_string(KBMAX2) +
                            " or number of symbols " + std::to_string(JSYMB) + " out of range");
    }
    aux(edit_I(KBMAX1, 6) + " solutions for the symmetrical part ");
    Collection c;
    reset_trials(*c.trials, parts.settings, parts.crystal);

    const bool combined = IDC == 2 || IDC == 3;
    if (combined) {
        try_combinations(SolutionList{KBMAX1, KB10X}, antisymmetrical, IDC, JSYMB, c, calls, parts);
    } else {
        try_single_list(KBMAX1, KBMAX2, KB10X, JSYMB, c, calls, parts);
    }

    for (int32_t I = 1; I <= kMaxSolutions; ++I)
        for (int32_t row = 1; row <= kSolutionRows; ++row) KB10X(row, I) = 0;
    for (int32_t I = 1; I <= c.IACC; ++I) {
        for (int32_t row = 1; row <= kSolutionRows; ++row) KB10X(row, I) = c.KBXX(row, I);
        KB10X(kCons2Row, I) = relative_figure(KB10X(kCons2Row, I), c.ICONS2);
    }
    print_solutions(c.IACC, KB10X, combined);
    return c.IACC;
}

SolcomCalls solcom_calls() { return SolcomCalls{&trial_pass}; }

void SOLCOM(int32_t& KBMAX1, int32_t KBMAX2, FSpan2<int32_t> KB10X, FSpan2<const int32_t> KB10XX, int32_t IDC,
            int32_t JSYMB, SolutionTables parts) {
    KBMAX1 = solcom_steps(KBMAX1, KB10X, SolutionList{KBMAX2, KB10XX}, IDC, JSYMB, solcom_calls(), parts);
}

}  // namespace tormex
