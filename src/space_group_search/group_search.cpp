#include "space_group_search/group_search.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <utility>

#include "ab_initio/charge_flipping.hpp"
#include "ab_initio/flip_terms.hpp"
#include "ab_initio/origin_search.hpp"
#include "runtime/fortran_edit.hpp"

namespace tormex {

namespace {

constexpr Rotation kIdentityRotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
constexpr Rotation kInversionRotation = {-1, 0, 0, 0, -1, 0, 0, 0, -1};
constexpr std::string_view kLatticeOrder = "PABCIFR";
constexpr std::size_t kWholeTable = 16;  // candidates listed each, whatever their absences

// The operations of a group as the flipping and the origin search take them: one per rotation
// (the centring maps no index onto another), the identity first.
SymmetryOperators operations_of(const OperatorSet& group) {
    SymmetryOperators s;
    RotationSet seen;
    auto add = [&](const GroupOperator& op) {
        if (!seen.insert(op.R).second) return;
        SymmetryOperation o;
        for (int i = 1; i <= 3; ++i) {
            for (int j = 1; j <= 3; ++j) o.R(i, j) = op.R[static_cast<std::size_t>((i - 1) * 3 + j - 1)];
            o.t(i) = static_cast<float>(op.t[static_cast<std::size_t>(i - 1)]) / 24.0f;
        }
        s.ops.push_back(o);
    };
    for (const GroupOperator& op : group) {
        if (op.R == kIdentityRotation) add(op);
    }
    for (const GroupOperator& op : group) add(op);
    s.centrosymmetric = seen.count(kInversionRotation) > 0;
    return s;
}

// The space groups of each Laue class with lattice met in one search, found once.
class ClassTable {
public:
    const std::vector<GroupOfClass>& of(const OperatorSet& laue) {
        auto at = known_.find(laue);
        if (at == known_.end()) at = known_.emplace(laue, groups_of_laue_class(laue)).first;
        return at->second;
    }

private:
    std::map<OperatorSet, std::vector<GroupOfClass>> known_;
};

// The symbol of the group among those of its class, or empty.
std::string symbol_among(const std::vector<GroupOfClass>& groups, const OperatorSet& group) {
    for (const GroupOfClass& g : groups) {
        if (g.ops.size() == group.size() && enantiomorphic(g.ops, group)) return g.symbol;
    }
    return "";
}

// The Laue group's name as the symbol of its primitive centrosymmetric group in the cell's setting
// writes it ("2/m", "m m m", "-3 1 m").
std::string laue_name(const RotationSet& laue, ClassTable& classes) {
    const OperatorSet primitive = with_centring(laue, {{0, 0, 0}});
    std::string symbol = symbol_among(classes.of(primitive), primitive);
    if (symbol.empty()) return "(" + std::to_string(laue.size()) + " operations)";
    symbol = written_symbol(symbol);
    return symbol.substr(symbol.find(' ') + 1);
}

char lattice_of(const OperatorSet& group) {
    std::set<std::array<int32_t, 3>> translations;
    for (const GroupOperator& op : group) {
        if (op.R == kIdentityRotation) translations.insert(op.t);
    }
    for (const char L : kLatticeOrder) {
        const std::vector<std::array<int32_t, 3>> c = centring_of_letter(L);
        if (std::set<std::array<int32_t, 3>>(c.begin(), c.end()) == translations) return L;
    }
    return 'P';
}

std::string mean_text(const AbsenceCount& c, int width) {
    return c.count > 0 ? edit_F(static_cast<float>(c.sum / c.count), width, 2) : std::string(static_cast<std::size_t>(width - 1), ' ') + "-";
}

// ---- Laue group and lattice -----------------------------------------------------------------

struct Lattice {
    char letter = 'P';
    std::vector<MeasuredReflection> present;  // merged in the Laue group, the centring's absences out
};

// The lattice of the data among those the Laue group's family takes, with a line of the mean
// I/sigma of what each centring extinguishes among the reflections as measured (judged as the
// merge judges absences).
Lattice lattice_of_data(const std::vector<MeasuredReflection>& measured, const RotationSet& laue, char stated,
                        std::vector<std::string>& lines) {
    std::string letters = lattice_letters_of(with_centring(laue, {{0, 0, 0}}));
    if (letters.find(stated) == std::string::npos) letters += stated;
    Lattice chosen;
    std::size_t most = 1;  // centring vectors of the lattice chosen
    float chosen_mean = 0.0f;
    std::string figures;
    for (const char L : letters) {
        if (L == 'P') continue;
        const std::vector<std::array<int32_t, 3>> centring = centring_of_letter(L);
        AbsenceCount c;
        for (const MeasuredReflection& r : measured) {
            if (extinguished_by_centring(r.h, centring)) c.add(r.ratio());
        }
        figures += std::string(figures.empty() ? "" : ",") + " " + L + mean_text(c, 7);
        const bool absent = c.count == 0 ? L == stated : !c.strong();
        const float mean = c.count > 0 ? static_cast<float>(c.sum / c.count) : 0.0f;
        const bool better = centring.size() > most ||
                            (centring.size() == most && (L == stated || (chosen.letter != stated && mean < chosen_mean)));
        if (absent && better) {
            chosen.letter = L;
            most = centring.size();
            chosen_mean = mean;
        }
    }
    if (!figures.empty()) {
        lines.push_back(" Mean I/sigma of the reflections each centring extinguishes:");
        lines.push_back(figures + ": lattice " + chosen.letter);
    }
    const std::vector<std::array<int32_t, 3>> centring = centring_of_letter(chosen.letter);
    for (const MeasuredReflection& r : merged(measured, laue)) {
        if (!extinguished_by_centring(r.h, centring)) chosen.present.push_back(r);
    }
    return chosen;
}

struct ClassOfData {
    RotationSet laue;
    Lattice lattice;
    std::vector<GroupOfClass> groups;
};

// The Laue group, the lattice and the space groups of that class: the largest Laue group within
// the stated one whose equivalents merge well and whose class has groups in the cell's setting.
ClassOfData class_of_data(const GroupSearchInput& in, ClassTable& classes, std::vector<std::string>& lines) {
    const RotationSet stated = rotations_of(laue_group_of(in.stated));
    const MergeFigure friedel = merge_figure(in.measured, {kIdentityRotation, kInversionRotation});
    const double limit = std::max(kMergeLimit, friedel.R + kMergeMargin);
    const char stated_lattice = lattice_of(in.stated);
    std::vector<RotationSet> subgroups = laue_subgroups(stated);
    ClassOfData found;
    std::size_t at = 0;
    while (at < subgroups.size()) {
        // the subgroups of one order, those whose equivalents agree best first
        std::size_t end = at;
        while (end < subgroups.size() && subgroups[end].size() == subgroups[at].size()) ++end;
        std::vector<std::pair<MergeFigure, const RotationSet*>> level;
        for (std::size_t i = at; i < end; ++i) level.emplace_back(merge_figure(in.measured, subgroups[i]), &subgroups[i]);
        std::stable_sort(level.begin(), level.end(), [](const auto& a, const auto& b) { return a.first.R < b.first.R; });
        for (const auto& [figure, laue] : level) {
            const bool judged = figure.sets > 0;
            const bool merges = !judged || figure.R <= limit;
            std::string line = " Laue group " + laue_name(*laue, classes) + ": ";
            line += judged ? "R(merge)" + edit_F(static_cast<float>(figure.R), 6, 3) + " over" + edit_I(figure.sets, 7) +
                                 " sets"
                           : "no equivalents measured twice";
            if (!merges) {
                lines.push_back(line);
                continue;
            }
            std::vector<std::string> lattice_lines;
            Lattice lattice = lattice_of_data(in.measured, *laue, stated_lattice, lattice_lines);
            std::vector<GroupOfClass> groups = classes.of(with_centring(*laue, centring_of_letter(lattice.letter)));
            if (groups.empty()) {
                lines.push_back(line);
                lines.push_back("   no space group of it in the cell's setting");
                continue;
            }
            lines.push_back(line);
            if (judged && friedel.sets > 0) {
                lines.push_back(" (Friedel mates alone:" + edit_F(static_cast<float>(friedel.R), 6, 3) + "; limit" +
                                edit_F(static_cast<float>(limit), 6, 3) + ")");
            }
            lines.insert(lines.end(), lattice_lines.begin(), lattice_lines.end());
            found.laue = *laue;
            found.lattice = std::move(lattice);
            found.groups = std::move(groups);
            return found;
        }
        at = end;
    }
    return found;
}

// ---- The phases --------------------------------------------------------------------------------

// The order in which the candidates are tried by the phases, that of the choice: those whose
// absences stand, those that explain more measured reflections as absent first, then those of
// more operators.
bool tried_before(const CandidateGroup& a, const CandidateGroup& b) {
    if (a.absences.violated() != b.absences.violated()) return !a.absences.violated();
    if (a.absences.all.count != b.absences.all.count) return a.absences.all.count > b.absences.all.count;
    return a.order > b.order;
}

// The candidates in the order of the choice, each judged by the factors of the starts it has not
// seen yet (taking the figures of the start that fits it best), until one agrees and those of as
// many absences and operators beside it are judged (none after them could be chosen); the stated
// group is judged in any case, for the reason it stands or not. Gives whether the choice is clear:
// no group before the one that agrees came within kNearAgreement of the limit.
bool judge_candidates(const FlipTerms& terms, const std::vector<P1StartRun>& runs, const OperatorSet& stated,
                      std::vector<CandidateGroup>& candidates, std::vector<std::size_t>& seen) {
    const CandidateGroup* agreeing = nullptr;
    bool near = false;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        CandidateGroup& c = candidates[i];
        if (c.absences.violated()) break;
        const bool beside = agreeing == nullptr ||
                            (c.absences.all.count == agreeing->absences.all.count && c.order == agreeing->order);
        if (!beside && !enantiomorphic(c.group.ops, stated)) continue;
        const SymmetryOperators ops = operations_of(c.group.ops);
        for (; seen[i] < runs.size(); ++seen[i]) {
            const P1StartRun& run = runs[seen[i]];
            const OriginFound o = find_origin(P1Factors{terms, run.start.re, run.start.im}, ops);
            if (!c.phased || o.weakest > c.weakest) {
                c.agreement = o.agreement;
                c.weakest = o.weakest;
            }
            c.phased = true;
        }
        if (agreeing == nullptr && c.agrees()) agreeing = &c;
        if (agreeing == nullptr && c.weakest >= kLeastAgreement - kNearAgreement) near = true;
    }
    return agreeing != nullptr && !near;
}

// The P1 starts, each judging the candidates once it has converged, until the choice is clear or
// kEnoughStarts have converged. Gives the starts that converged.
int32_t judge_by_phases(const std::vector<UniqueReflection>& reflections, const SymmetryOperators& laue_ops,
                        int32_t starts, const OperatorSet& stated, std::vector<CandidateGroup>& candidates,
                        std::vector<int32_t>& cycles) {
    const FlipTerms terms = p1_terms(reflections, laue_ops, flip_term_settings(reflections), grid_for(reflections, laue_ops));
    std::stable_sort(candidates.begin(), candidates.end(), tried_before);
    std::vector<std::size_t> seen(candidates.size(), 0);
    std::vector<P1StartRun> runs;
    for (int32_t s = 1; s <= starts && static_cast<int32_t>(runs.size()) < kEnoughStarts; ++s) {
        P1StartRun run = flip_start_in_p1(s, terms);
        if (run.converged_at <= 0) continue;
        cycles.push_back(run.converged_at);
        runs.push_back(std::move(run));
        if (judge_candidates(terms, runs, stated, candidates, seen)) break;
    }
    return static_cast<int32_t>(runs.size());
}

// Whether a is to be chosen (or listed) before b: of the groups whose operators agree, the one that
// explains more of the measured reflections as absent, then the one of more operators, then the
// one whose weakest operator agrees better; the groups ruled out by their absences last.
bool before(const CandidateGroup& a, const CandidateGroup& b) {
    if (a.agrees() != b.agrees()) return a.agrees();
    if (a.absences.violated() != b.absences.violated()) return !a.absences.violated();
    if (a.phased != b.phased) return a.phased;
    if (a.absences.all.count != b.absences.all.count) return a.absences.all.count > b.absences.all.count;
    if (a.order != b.order) return a.order > b.order;
    return a.weakest > b.weakest;
}

std::string padded(std::string s, std::size_t width) {
    if (s.size() < width) s += std::string(width - s.size(), ' ');
    return s;
}

std::string candidate_line(const CandidateGroup& c, bool chosen) {
    std::string line = " " + padded(written_symbol(c.group.symbol), 16);
    line += edit_I(c.absences.all.count, 6) + edit_I(c.absences.all.above3, 6) + mean_text(c.absences.all, 8);
    line += c.phased ? edit_F(c.agreement, 7, 3) + edit_F(c.weakest, 8, 3) : std::string("      -       -");
    if (chosen) {
        line += "  chosen";
    } else if (c.absences.violated()) {
        line += "  ruled out";
    }
    return line;
}

// Why the stated group did not stand.
std::string stated_not_kept(const GroupSearchOutcome& out, const OperatorSet& stated) {
    for (const CandidateGroup& c : out.candidates) {
        if (!enantiomorphic(c.group.ops, stated)) continue;
        if (c.absences.violated()) return "it extinguishes strong reflections";
        if (!c.agrees()) return "an operator disagrees (weakest" + edit_F(c.weakest, 6, 3) + ")";
        return "more absences or operators fit";
    }
    return "its Laue class or lattice does not fit";
}

}  // namespace

std::string written_symbol(const std::string& symbol) {
    std::string s = symbol;
    for (std::size_t i = 1; i < s.size(); ++i) s[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
    return s;
}

GroupSearchOutcome search_space_group(const GroupSearchInput& in) {
    GroupSearchOutcome out;
    std::vector<std::string>& lines = out.lines;
    ClassTable classes;
    // the stated group as the table names it, which may differ from the name its records got
    std::string stated = symbol_among(classes.of(laue_group_of(in.stated)), in.stated);
    stated = written_symbol(stated.empty() ? in.stated_symbol : stated);
    lines.push_back(" Space group from the data: the stated " + stated);
    lines.push_back(" counts for its Laue class and lattice only");
    ClassOfData cls = class_of_data(in, classes, lines);
    if (cls.groups.empty()) {
        out.failure = "no space group: no Laue group merges the data";
        return out;
    }
    out.laue = cls.laue;
    out.lattice = cls.lattice.letter;

    // the unique reflections as the flipping takes them, normalised in the Laue group
    const SymmetryOperators laue_ops = operations_of(with_centring(cls.laue, {{0, 0, 0}}));
    std::vector<UniqueReflection> unique;
    for (const MeasuredReflection& r : cls.lattice.present) {
        UniqueReflection u;
        u.h = r.h;
        u.F = std::sqrt(std::max(r.I, 0.0f));
        u.STL2 = r.STL2;
        unique.push_back(u);
    }
    if (unique.size() < 10) {
        out.failure = "no space group: too few reflections";
        return out;
    }
    normalise(unique, laue_ops);
    double e2 = 0.0;
    for (const UniqueReflection& u : unique) e2 += std::fabs(u.E * u.E - 1.0f);
    out.mean_E2 = static_cast<float>(e2 / static_cast<double>(unique.size()));
    lines.push_back(" Mean |E**2-1|" + edit_F(out.mean_E2, 6, 3) + " (centrosymmetric" + edit_F(kCentricE2, 6, 3) +
                    ", non-centrosymmetric" + edit_F(kAcentricE2, 6, 3) + ")");

    // the absences are judged on the reflections as measured, as the merge judges them: merged,
    // a short row's few reflections of multiple diffraction would stand out as strong
    const std::vector<std::array<int32_t, 3>> centring = centring_of_letter(cls.lattice.letter);
    std::vector<MeasuredReflection> measured;
    for (const MeasuredReflection& r : fixed_by_rotations(in.measured, cls.laue)) {
        if (!extinguished_by_centring(r.h, centring)) measured.push_back(r);
    }
    for (GroupOfClass& g : cls.groups) {
        CandidateGroup c;
        c.order = static_cast<int32_t>(rotations_of(g.ops).size());
        c.absences = absences_of(measured, g.ops);
        c.group = std::move(g);
        out.candidates.push_back(std::move(c));
    }
    std::vector<int32_t> cycles;
    out.converged = judge_by_phases(unique, laue_ops, in.starts, in.stated, out.candidates, cycles);
    std::string converged = " Charge flipping in P1:" + edit_I(out.converged, 2) + (out.converged == 1 ? " start" : " starts") + " converged";
    for (std::size_t i = 0; i < cycles.size(); ++i) converged += (i == 0 ? " (cycles" : ",") + edit_I(cycles[i], 5);
    lines.push_back(converged + (cycles.empty() ? "" : ")"));

    std::stable_sort(out.candidates.begin(), out.candidates.end(), before);
    const bool found = out.converged > 0 && !out.candidates.empty() && out.candidates.front().agrees();
    // the reflections each group extinguishes beyond its lattice: how many were measured, how
    // many of them above 3 sigma, and their mean I/sigma
    lines.push_back(" group           absent >3sig I/sigma  agree weakest");
    // a long table (the orthorhombic classes hold up to 129 groups) lists the groups its absences
    // rule out only by their number, the stated one apart
    const bool whole = out.candidates.size() <= kWholeTable;
    int32_t left_out = 0;
    for (std::size_t i = 0; i < out.candidates.size(); ++i) {
        const CandidateGroup& c = out.candidates[i];
        if (whole || !c.absences.violated() || enantiomorphic(c.group.ops, in.stated)) {
            lines.push_back(candidate_line(c, found && i == 0));
        } else {
            ++left_out;
        }
    }
    if (left_out > 0) lines.push_back(" and" + edit_I(left_out, 4) + " groups more, ruled out by their absences");
    if (!found) {
        out.failure = out.converged == 0 ? "no space group: no P1 start converged" : "no space group fits the P1 phases";
        lines.push_back(" No " + out.failure.substr(3));
        return out;
    }
    const CandidateGroup& best = out.candidates.front();
    out.chosen = best.group.symbol;
    out.stated_kept = enantiomorphic(best.group.ops, in.stated);
    for (std::size_t i = 1; i < out.candidates.size(); ++i) {
        const CandidateGroup& other = out.candidates[i];
        if (other.agrees() && other.order == best.order && enantiomorphic(other.group.ops, best.group.ops) &&
            compare_groups(other.group.ops, best.group.ops) == GroupMatch::Different) {
            lines.push_back(" " + written_symbol(best.group.symbol) + " and " + written_symbol(other.group.symbol) +
                            " are enantiomorphs:");
            lines.push_back("   the absolute structure decides between them");
        }
    }
    lines.push_back(" space group: " + written_symbol(out.chosen) + " (stated: " + stated + ")");
    if (!out.stated_kept) lines.push_back(" The stated group is not kept: " + stated_not_kept(out, in.stated));
    return out;
}

}  // namespace tormex
