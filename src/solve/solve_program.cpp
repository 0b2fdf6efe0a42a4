#include "solve/solve_program.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/console.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/process_state.hpp"
#include "runtime/run_end.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "solve/crystal_data_look.hpp"
#include "solve/group_step.hpp"
#include "solve/heavy_atom_rule.hpp"
#include "solve/job_process.hpp"

namespace tormex {

namespace {

constexpr std::string_view kVerdictHead = " THE STRUCTURE IS";
constexpr std::string_view kNotSolvedHead = " THE STRUCTURE IS NOT SOLVED: ";
// Screen lines as the listings hold them: marked so at the start.
constexpr std::string_view kScreenMark = "! ";
// The line of a listing that names the job it is the listing of: the code, then the job's word.
constexpr std::string_view kControlLine = "Calling control parameters:";

const std::string& rule() {
    static const std::string line = " " + std::string(66, '=');
    return line;
}

// A road: its job (the words after the code), the program word its listing names, and its name.
struct Road {
    const char* job;
    const char* word;
    const char* name;
};
constexpr Road kFragmentRoad{"ORIENT 5", "ORIENT", "the fragment road"};
constexpr Road kHeavyAtomRoad{"HOLVA 5", "HOLVA", "the heavy-atom road"};
constexpr Road kDataAloneRoad{"FLIP", "FLIP", "the road from the data alone"};

// What a job ended with: its process's account and the verdict lines of its listing (none for a
// job that left no verdict; two for a stop whose message stands on the line after the verdict).
struct RoadEnd {
    JobOutcome outcome;
    std::vector<std::string> verdict;
    // solved or probably solved: the road's model is the answer
    bool judged() const { return outcome.status == kExitNormal || outcome.status == kExitProbablySolved; }
};

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The summary SOLVE leaves: screen lines, shown as they come and listed at the end of lis1.
class Summary {
public:
    void add(const std::string& line) {
        Console::instance().write_line(line);
        lines_.push_back(line);
    }
    // Appends the lines to lis1 as screen lines (the file is made when no job left one).
    void list() const {
        Units& units = Units::instance();
        int err = 0;
        if (!units.open_named(unit::kLis1, "lis1", Form::Formatted, false, err)) return;
        std::string record;
        while (units.read_record(unit::kLis1, record)) {
        }
        for (const std::string& l : lines_) {
            const std::string listed = std::string(kScreenMark) + l;
            units.write_record(unit::kLis1, rtrim_view(listed));
        }
        units.close(unit::kLis1, true);
    }

private:
    std::vector<std::string> lines_;
};

// The records of lis1 as the last job left it.
std::vector<std::string> lis1_records() {
    std::vector<std::string> lines;
    Units& units = Units::instance();
    int err = 0;
    if (!units.open_named(unit::kLis1, "lis1", Form::Formatted, true, err)) return lines;
    std::string record;
    while (units.read_record(unit::kLis1, record)) lines.push_back(record);
    units.close(unit::kLis1, true);
    return lines;
}

// The verdict lines of the road's job in lis1: the last verdict after the control line that names
// the road's word (a job that stopped before its listing began leaves the listing of the job
// before it, whose verdict is not this road's), and the line after a verdict that ends in ":".
std::vector<std::string> road_verdict(const Road& road) {
    const std::vector<std::string> lis1 = lis1_records();
    std::size_t from = lis1.size();
    for (std::size_t i = 0; i < lis1.size(); ++i) {
        const std::size_t at = lis1[i].find(kControlLine);
        if (at == std::string::npos) continue;
        std::istringstream words(lis1[i].substr(at + kControlLine.size()));
        std::string code;
        std::string word;
        words >> code >> word;
        from = word == road.word ? i : lis1.size();
    }
    std::vector<std::string> verdict;
    const std::string head = std::string(kScreenMark) + std::string(kVerdictHead);
    for (std::size_t i = from; i < lis1.size(); ++i) {
        if (lis1[i].rfind(head, 0) != 0) continue;
        verdict = {lis1[i].substr(kScreenMark.size())};
        if (lis1[i].back() == ':' && i + 1 < lis1.size() && lis1[i + 1].rfind(kScreenMark, 0) == 0) {
            verdict.push_back(lis1[i + 1].substr(kScreenMark.size()));
        }
    }
    return verdict;
}

// The job of a record in a process of its own, started as a new process would start it.
JobOutcome run_job(const SolveServices& services, const std::string& record) {
    return run_in_child([&]() {
        reset_process_state();
        return services.run_job(record);
    });
}

// " HOLVA 5 ended: status 1, CPU    2.10 s, peak   14 MB"
std::string account(const Road& road, const JobOutcome& o) {
    std::string line = " " + std::string(road.job) + " ended: status" + edit_I(o.status, 4);
    if (o.signal != 0) line += " (signal" + edit_I(o.signal, 3) + ")";
    return line + ", CPU" + edit_F(o.cpu_seconds, 8, 2) + " s, peak" + edit_I((o.peak_kb + 1023) / 1024, 5) + " MB";
}

RoadEnd run_road(const SolveServices& services, const std::string& code, const Road& road, Summary& summary) {
    RoadEnd end;
    end.outcome = run_job(services, code + " " + road.job);
    end.verdict = road_verdict(road);
    summary.add(" ");
    summary.add(rule());
    summary.add(account(road, end.outcome));
    if (end.verdict.empty()) {
        summary.add("   (no verdict in its listing)");
    } else {
        for (const std::string& l : end.verdict) summary.add("  " + l);
    }
    return end;
}

std::string share_text(float share) { return edit_F(share, 6, 3); }

// The end of a SOLVE that runs no road: the verdict "not solved" with its reason, the summary
// listed, the status given.
int end_without_road(Summary& summary, const std::string& reason, int status) {
    summary.add(rule());
    summary.add(std::string(kNotSolvedHead) + reason);
    summary.add(rule());
    summary.list();
    return status;
}

// The space group from the data, and the crystal data again in the group found when it is not the
// stated one. False, with the status SOLVE ends with, when no road can follow.
bool space_group_step(const SolveServices& services, const std::string& code, CrystalDataLook& look, Summary& summary,
                      int& status) {
    const GroupStepEnd step = run_group_step(upper(code));
    for (const std::string& l : step.lines) summary.add(l);
    summary.add(" The space-group step: CPU" + edit_F(step.outcome.cpu_seconds, 8, 2) + " s, peak" +
                edit_I((step.outcome.peak_kb + 1023) / 1024, 5) + " MB");
    if (!step.answered) {
        summary.add(" The space-group step failed (status" + edit_I(step.outcome.status, 4) + "): no road is run");
        status = end_without_road(summary, "the space-group step failed", kExitErrorStop);
        return false;
    }
    if (step.chosen.empty()) {
        summary.add(" No road is run");
        status = end_without_road(summary, step.failure, kExitErrorStop);
        return false;
    }
    if (step.stated_kept) return true;
    const JobOutcome crystal_data = run_job(services, code + " CRYSDA");
    if (crystal_data.status != 0) {
        summary.add(" CRYSDA failed for " + step.chosen + " (status" + edit_I(crystal_data.status, 4) + "): no road is run");
        status = end_without_road(summary, "the crystal data failed", crystal_data.status);
        return false;
    }
    summary.add(" Crystal data: crysin takes " + step.chosen + "; CRYSDA wrote crysda again");
    look = look_at_crystal_data(upper(code));
    if (look.loaded) return true;
    summary.add(" The crystal data crysda cannot be read: no road is run");
    status = end_without_road(summary, "the crystal data cannot be read", kExitErrorStop);
    return false;
}

}  // namespace

int SOLVE(const std::string& code, const SolveServices& services, const SolveRequest& request) {
    Summary summary;
    const std::string shown_code = upper(code);
    const std::string heading = " ============ SOLVE for compound " + shown_code;

    // 1. The crystal data, unless an earlier job wrote them.
    int32_t KINQ = -1;
    FILTES("CRYSDA", KINQ);
    const bool written_before = KINQ != -1;
    JobOutcome crystal_data;
    if (!written_before) crystal_data = run_job(services, code + " CRYSDA");
    summary.add(" ");
    summary.add(heading);
    if (!written_before && crystal_data.status != 0) {
        summary.add(" The crystal data job CRYSDA failed (status" + edit_I(crystal_data.status, 4) + "): no road is run");
        return end_without_road(summary, "the crystal data failed", crystal_data.status);
    }
    summary.add(written_before ? " Crystal data: crysda of an earlier job, as it stands"
                               : " Crystal data: crysda written by CRYSDA");

    // 2. What the crystal data and the folder hold.
    CrystalDataLook look = look_at_crystal_data(shown_code);
    std::string stop;
    if (!look.loaded) {
        stop = "the crystal data cannot be read";
        summary.add(" The crystal data crysda cannot be read for " + shown_code + ": run CRYSDA again");
    } else if (!look.reflections) {
        stop = "no reflections";
        summary.add(" No reflections: no " + lower(code) + ".hkl, nor a CIF with reflections");
    }
    if (!stop.empty()) {
        summary.add(" No road is run");
        return end_without_road(summary, stop, 1);
    }
    if (request.find_group) {
        int status = 0;
        if (!space_group_step(services, code, look, summary, status)) return status;
    }
    const HeavyAtomShare& share = look.share;
    summary.add(" Heavy atoms (Z > 10) of the cell contents: " +
                (share.heavy_types.empty() ? std::string("none") : share.heavy_types));
    summary.add(" Their share of the Patterson, sum n Z**2 of the heavy atoms over");
    summary.add(" sum n Z**2 of all atoms (H included):" + share_text(share.share) +
                "; heavy-atom road from" + share_text(kHeavyAtomShareLimit));

    // 3. The road, and the road from the data alone after a first road that did not solve.
    const Road& first = look.fragment                      ? kFragmentRoad
                        : share.takes_heavy_atom_road() ? kHeavyAtomRoad
                                                         : kDataAloneRoad;
    const std::string why = look.fragment ? "a search fragment atmod is in the folder"
                            : share.takes_heavy_atom_road()
                                ? "the share" + share_text(share.share) + " reaches" + share_text(kHeavyAtomShareLimit)
                                : "the share" + share_text(share.share) + " is below" + share_text(kHeavyAtomShareLimit);
    summary.add(" Road: " + std::string(first.name) + ", " + first.job + ":");
    summary.add("   " + why);
    RoadEnd last = run_road(services, code, first, summary);
    const bool fall_back = &first != &kDataAloneRoad && !last.judged();
    if (fall_back) {
        summary.add(" Next road: " + std::string(kDataAloneRoad.name) + ", " + kDataAloneRoad.job + ":");
        summary.add("   " + std::string(first.job) + " did not solve the structure");
        last = run_road(services, code, kDataAloneRoad, summary);
        // each job moves the listing and the atom back-up file of the job before it aside
        summary.add(" The listing of " + std::string(first.job) + " is now lis1x, the models it replaced atoldx;");
        summary.add(" lis1, atoms and " + lower(code) + ".res are those of " + kDataAloneRoad.job);
    }

    // 4. The last road's verdict is the last word.
    summary.add(rule());
    if (last.verdict.empty()) {
        summary.add(std::string(kNotSolvedHead) + "the road ended without a verdict");
    } else {
        for (const std::string& l : last.verdict) summary.add(l);
    }
    summary.add(rule());
    summary.list();
    // a road that ended with status 0 yet left no verdict has not shown a solution
    return last.verdict.empty() && last.outcome.status == kExitNormal ? static_cast<int>(kExitErrorStop) : last.outcome.status;
}

}  // namespace tormex
