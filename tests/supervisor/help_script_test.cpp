// The built-in help and dialog script: its form, the file QMHELP, a lint of every label range,
// and the labels that the dialogs ask for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kernel/program_entry.hpp"
#include "runtime/fstr.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "supervisor/help_script.hpp"
#include "supervisor/script_classifier.hpp"
#include "test_support.hpp"

namespace tormex::help_script_test {
namespace {

using Words = std::vector<std::string>;

// The built-in lines must match the text file one for one, blanks included, so an edit to either
// alone fails here.
TEST(HelpScript, TextIsTheSourceFileUnchanged) {
    const std::vector<std::string> source =
        test::read_lines(std::filesystem::path(TORMEX_SOURCE_DIR) / "src" / "supervisor" / "help_script.txt");
    const auto& lines = help_script_lines();
    // The size check is an ASSERT because the loop below indexes both lists by the same n and
    // would run past the end of a shorter one.
    ASSERT_EQ(lines.size(), source.size());
    for (std::size_t n = 0; n < source.size(); ++n) EXPECT_EQ(lines[n], source[n]) << n;
}

TEST(HelpScript, LinesAreAsciiOfAtMost64Characters) {
    const auto& lines = help_script_lines();
    // An empty or cut-off script would pass the loop below without a complaint, so a minimum size
    // is required first.
    ASSERT_GT(lines.size(), 300u);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        SCOPED_TRACE("line " + std::to_string(n + 1) + ": " + std::string(lines[n]));
        EXPECT_LE(lines[n].size(), static_cast<std::size_t>(kHelpScriptWidth));
        // The range from blank to tilde shuts out tabs and other control characters as well as
        // bytes above 126, whether char is signed or not.
        for (char c : lines[n]) EXPECT_TRUE(c >= ' ' && c <= '~');
    }
}

// Labels are compared as whole thousandths, so 101.0 stands as 101000. The end label 999 must
// stand twice, as the last two entries.
TEST(HelpScript, LabelsAscendAndEndWithTwo999) {
    const std::vector<int32_t> labels = help_script_labels();
    ASSERT_GE(labels.size(), 3u);
    EXPECT_EQ(labels.front(), 101000);
    EXPECT_EQ(labels[labels.size() - 1], 999000);
    EXPECT_EQ(labels[labels.size() - 2], 999000);
    EXPECT_EQ(help_script_lines().back(), "+999 END OF QMHELP LIST");
    // The bound k + 1 leaves out the last pair, because the two 999000 labels are equal. With five
    // labels k runs from 1 to 3, and entries 3 and 4 are not compared.
    for (std::size_t k = 1; k + 1 < labels.size(); ++k) EXPECT_LT(labels[k - 1], labels[k]) << k;
    // One label that exists and a close neighbour that does not show that the lookup wants an
    // exact match, not the nearest label.
    EXPECT_TRUE(help_script_has_label(201433));
    EXPECT_FALSE(help_script_has_label(201435));
}

TEST(HelpScript, XhelpWritesTheFileWhole) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    // a longer file left from an earlier process is replaced whole
    test::write_file("qmhelp", std::string(2000, 'x') + "\n" + std::string(700 * 10, '\n'));
    const int status = run_program([] { XHELP(); });
    EXPECT_EQ(status, kExitNormal);
    const std::vector<std::string> file = test::read_lines(dir.path() / "qmhelp");
    const auto& script = help_script_lines();
    // The two extra lines are the title and the blank line before the script. An exact count also
    // catches remains of the longer old file after the new text.
    ASSERT_EQ(file.size(), script.size() + 2);
    EXPECT_EQ(file[0], "     file QMHELP     Dec.  2026");
    EXPECT_EQ(file[1], "");
    for (std::size_t n = 0; n < script.size(); ++n) {
        // The expected line loses its trailing blanks, so blanks at the end of a script line make
        // no difference here.
        EXPECT_EQ(file[n + 2], rtrim_view(script[n])) << n;
    }
}

// ---------------------------------------------------------------------------------------------
// Lint: every range is loaded as the interpreter loads it, with the classifier, and every branch,
// answer and data request is checked.

struct Section {
    // In thousandths, like the other labels held as integers, so that labels can be compared
    // exactly and used as keys.
    int32_t label = 0;
    int32_t shown = 0;
    int32_t follows = 0;  // a label, or 0, -4 (table), -5 (C), -6 (data), -7 (Q)
    // Pairs of answer word and value: a positive value is the label the answer leads to, 0 names
    // no label, and -1 marks a word that must be in the caller's keyword list.
    std::vector<std::pair<std::string, float>> answers;
    // Set only when the table is met while follows is still 0. If a text line has already fixed
    // what follows, this stays false and lint reports the table.
    bool table_right_after_text = false;
    std::string data_word;
    int32_t data_numbers = 0, data_words = 0;
    bool data_right_after_text = false;
};

// Rounds instead of cutting off, because most labels have no exact float. 201.433f is stored
// slightly low, and times 1000 gives about 201432.9987: truncation would yield 201432, rounding
// gives 201433.
int32_t thousandths_of(float v) { return static_cast<int32_t>(std::lround(static_cast<double>(v) * 1000.0)); }

// Classifies the lines of [first, end) into sections, reporting every fault found.
std::vector<Section> sections_of(int32_t first, int32_t end, int32_t& stored) {
    std::vector<Section> sections;
    // Set afresh on each call, so the count is that of one range and does not add up over several.
    stored = 0;
    bool in_range = false;
    bool after_follow = false;  // a text line here would be the "Help file error"
    for (std::string_view line : help_script_lines()) {
        // The classifier takes its input from the shared record CHIN and leaves words and numbers
        // in SYSTA and SYSTB. The next line overwrites them, so whatever a section keeps has to be
        // copied out within this pass.
        SYSTB.CHIN = line;
        int32_t kind = 0, L3 = 0, L4 = 0, LEND = 0;
        CHINLI(kind, L3, L4, LEND);
        if (kind == kLineLabel) {
            const int32_t label = thousandths_of(SYSTA.FNUM(1));
            if (!in_range) {
                // Labels below the range are passed over. The first one at or above its start must
                // be the start itself, otherwise the range begins at a label that does not exist.
                if (label < first) continue;
                EXPECT_EQ(label, first) << "range does not begin with a label";
                in_range = true;
            }
            // The end label is excluded. This test must come before the fall-through below: the
            // last section of the range then keeps follows at 0 if it has no ending of its own,
            // and lint can report it.
            if (label >= end) break;
            // A section without a branch, table or request of its own runs on into the next label.
            if (!sections.empty() && sections.back().follows == 0) sections.back().follows = label;
            Section fresh;
            fresh.label = label;
            sections.push_back(fresh);
            after_follow = false;
        } else if (!in_range) {
            // Besides skipping lines ahead of the range, this keeps sections.back() below from
            // being called on an empty list.
            continue;
        }
        // Taken after the push_back above, which may move the sections and would leave an earlier
        // reference dangling.
        Section& s = sections.back();
        const std::string where = "section " + std::to_string(s.label) + ", line \"" + std::string(line) + "\"";
        // A label line can carry text and an ending as well, so it shares this branch. Only a pure
        // text line can be misplaced, since a label opens a new section.
        if (kind == kLineLabel || kind == kLineText) {
            if (kind == kLineText) {
                EXPECT_FALSE(after_follow) << "text after the end of " << where;
            }
            if (L3 > 0) {
                ++stored;
                ++s.shown;
            }
            if (LEND == kTokenLabel) {
                // The branch target is the last number on the line; on a label line the first
                // number is the section's own label.
                s.follows = thousandths_of(SYSTA.FNUM(SYSTA.NFNUM));
            } else if (LEND >= kTokenA) {
                s.follows = -LEND;
            }
            if (s.follows != 0) after_follow = true;
        } else if (kind == kLineAnswerTable) {
            ++stored;
            // Further table lines find follows already set and only add their answers to the same
            // section.
            if (s.follows == 0) {
                s.follows = -4;
                s.table_right_after_text = true;
            }
            after_follow = true;
            // words and numbers alternate, a word first
            for (int32_t k = 2; k <= SYSTA.NLIT + SYSTA.NFNUM; ++k) {
                // A positive NFDOL marks a number. Item 1 is the word from "+A", so words fall on
                // even places and numbers on odd ones: with two answers, items 2 and 4 are words,
                // 3 and 5 numbers.
                EXPECT_EQ(SYSTA.NFDOL(k) > 0, k % 2 == 1) << "item " << k << " in " << where;
            }
            // Catches a last word without its number, which the alternation misses. "+A" and one
            // lone word give NLIT 2 and NFNUM 0, where 1 would be needed.
            EXPECT_EQ(SYSTA.NLIT, SYSTA.NFNUM + 1) << where;
            // the parse included "+A" as its first word
            for (int32_t k = 2; k <= SYSTA.NLIT; ++k) s.answers.emplace_back(SYSTB.LIT(k).trimmed(), SYSTA.FNUM(k - 1));
        } else if (kind == kLineDataRequest) {
            ++stored;
            if (s.follows == 0) {
                s.follows = -6;
                s.data_right_after_text = true;
            }
            after_follow = true;
            EXPECT_EQ(SYSTA.NLIT, 2) << where;
            EXPECT_EQ(SYSTA.NFNUM, 2) << where;
            s.data_word = SYSTB.LIT(2).trimmed();
            // The first number says how many numbers are asked for, the second how many words. The
            // MCELL request gives 6 and 0.
            s.data_numbers = static_cast<int32_t>(std::lround(SYSTA.FNUM(1)));
            s.data_words = static_cast<int32_t>(std::lround(SYSTA.FNUM(2)));
        }
    }
    // Without this check a missing start label would return no sections, and the loops in lint
    // would pass with nothing to look at.
    EXPECT_TRUE(in_range) << "no label " << first;
    return sections;
}

// The end is excluded, so neighbouring ranges can share a boundary label without both holding its
// section.
struct Range {
    float first, end;
    Words keywords;  // the keyword lists its callers pass (data keywords and confirmed words)
};

// Checks one range on its own: its size, and that each section leads to something its caller can
// handle.
void lint(const Range& r) {
    const int32_t first = thousandths_of(r.first);
    const int32_t end = thousandths_of(r.end);
    SCOPED_TRACE("range [" + std::to_string(first) + ", " + std::to_string(end) + ")");
    int32_t stored = 0;
    const std::vector<Section> sections = sections_of(first, end, stored);
    EXPECT_LE(sections.size(), 96u);
    // The limit is on text, table and data lines of the whole range together, not on a single
    // section.
    EXPECT_LE(stored, 295);
    std::set<int32_t> labels;
    // Labels are gathered before any branch is checked, because a branch may lead forward as well
    // as back.
    for (const Section& s : sections) labels.insert(s.label);
    const auto is_keyword = [&](const std::string& w) {
        return std::find(r.keywords.begin(), r.keywords.end(), w) != r.keywords.end();
    };
    for (const Section& s : sections) {
        SCOPED_TRACE("section " + std::to_string(s.label));
        // sections_of has already filled in the next label where a section runs on, so 0 can
        // remain only on the last section of the range.
        EXPECT_NE(s.follows, 0) << "nothing follows the section";
        if (s.follows > 0) {
            // A target that exists elsewhere in the script still fails: in the range 205 to 205.5
            // a branch to 205.6 has nowhere to go.
            EXPECT_TRUE(labels.count(s.follows)) << "branch to " << s.follows;
        }
        if (s.follows == -4) {
            EXPECT_TRUE(s.table_right_after_text);
            EXPECT_FALSE(s.answers.empty());
            std::set<std::string> seen;
            for (const auto& [word, value] : s.answers) {
                // insert reports false for a word already seen; a repeated word would make its
                // answer ambiguous.
                EXPECT_TRUE(seen.insert(word).second) << word << " stands twice";
                EXPECT_GE(value, -1.0f) << word;
                if (value > 0.0f) {
                    EXPECT_TRUE(labels.count(thousandths_of(value))) << word << " leads to " << value;
                }
                if (value == -1.0f) {
                    EXPECT_TRUE(is_keyword(word)) << word << " to confirm is no keyword";
                }
            }
        }
        if (s.follows == -6) {
            EXPECT_TRUE(s.data_right_after_text);
            EXPECT_TRUE(is_keyword(s.data_word)) << s.data_word;
            // Either count may be 0, as for MCELL with six numbers and no words, but a request for
            // neither asks for nothing.
            EXPECT_FALSE(s.data_numbers == 0 && s.data_words == 0);
        }
    }
}

const Words kReserved = {"END"};  // the start dialog passes its reserved-word list with a count of 1
const Words kFcalc = {"STLMAX", "MAXHKL", "SCALE", "BBB", "WILSON", "PRINT", "EXPAND"};
const Words kOrient = {"PARAMS", "VMAX", "MIN", "PRINT", "PRIMAP"};

TEST(HelpScript, EveryRangeLoadsAndEveryBranchLeadsToALabelOfItsRange) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    // The search-model range holds section 201.45, which requests MCELL, so that word has to join
    // the orientation keywords or the data check fails.
    Words model_questions = kOrient;
    model_questions.push_back("MCELL");
    // Some ranges overlap on purpose. A branch from 102 to 104 would be sound in the range 102 to
    // 105 but would leave the range 101 to 103, so each is linted separately.
    const std::vector<Range> ranges = {
        // asked by the dialogs
        {101.0f, 103.0f, kReserved},
        {102.0f, 105.0f, kReserved},
        {105.0f, 107.0f, kReserved},
        {106.0f, 107.0f, kReserved},
        {201.3f, 201.5f, model_questions},
        {204.0f, 205.0f, {"OPTION"}},
        {205.0f, 205.5f, kFcalc},
        {205.0f, 206.0f, kFcalc},
        // the questions no dialog asks, each over the range its program would pass
        {109.0f, 110.0f, {}},
        {110.0f, 111.0f, {}},
        {201.5f, 202.0f, kOrient},
        {202.0f, 203.0f, {"EMIN", "SCSG", "BHSG", "DAMP", "SMM", "PRINT", "PRIMAP", "STLMAX", "PSQMAX"}},
        {203.0f, 204.0f, {"STLMAX", "MAXHKL", "LOCCEN", "NCEST", "ACCEPT", "PRINT"}},
        {206.0f, 207.0f, {"GRID", "MAXXYZ", "MAXHKL", "GRIDMO", "PRIMAP", "PEAKS", "DMAX", "NORECY", "PRINT"}},
        {207.0f, 208.0f, {}},
        {208.0f, 209.0f, {}},
        {212.0f, 213.0f, {}},
    };
    const int status = run_program([&] {
        for (const Range& r : ranges) lint(r);
    });
    // A stop inside the lint would leave the remaining ranges unchecked; the exit status brings
    // that to light.
    EXPECT_EQ(status, kExitNormal);
    // every section of the script lies in a range that was checked
    for (int32_t label : help_script_labels()) {
        // The end marker belongs to no question and so to no range.
        if (label == 999000) continue;
        const bool covered = std::any_of(ranges.begin(), ranges.end(), [&](const Range& r) {
            return label >= thousandths_of(r.first) && label < thousandths_of(r.end);
        });
        // A new section outside the ranges above fails here until its range is added to the list.
        EXPECT_TRUE(covered) << label;
    }
}

// The questions of the dialogs: start label and range, and what the script gives back for them.
TEST(HelpScript, QuestionsOfTheDialogsAreThere) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    struct Ask {
        float label, first, end;
    };
    const Ask asked[] = {
        // start dialog
        {101, 101, 103}, {104, 102, 105}, {105, 105, 107}, {106, 106, 107}, {102, 102, 105}, {103, 102, 105},
        // calculation-program dialog
        {204, 204, 205}, {204.02f, 204, 205}, {204.05f, 204, 205},
        // structure-factor dialog
        {205.3f, 205, 205.5f}, {205.32f, 205, 205.5f}, {205.41f, 205, 205.5f}, {205.34f, 205, 205.5f},
        {205, 205, 206},
        // search-model preparation
        {201.3f, 201.3f, 201.5f}, {201.32f, 201.3f, 201.5f}, {201.4f, 201.3f, 201.5f}, {201.41f, 201.3f, 201.5f},
        {201.34f, 201.3f, 201.5f}, {201.44f, 201.3f, 201.5f}, {201.45f, 201.3f, 201.5f},
    };
    for (const Ask& a : asked) {
        SCOPED_TRACE(std::to_string(a.label));
        EXPECT_TRUE(help_script_has_label(thousandths_of(a.label)));
        EXPECT_TRUE(help_script_has_label(thousandths_of(a.first)));
        // The end is excluded, so a start label equal to it would not be loaded with the range.
        EXPECT_LT(thousandths_of(a.label), thousandths_of(a.end));
    }

    // What each question leads to, section by section, as the dialogs rely on it.
    const int status = run_program([&] {
        // Looking up a label that was not collected creates an empty section, so a missing label
        // shows up below as a mismatch, not as a crash.
        std::map<int32_t, Section> s;
        int32_t stored = 0;
        for (const auto& r : {std::pair{101000, 103000}, {102000, 105000}, {105000, 107000}, {201300, 201500},
                              {204000, 205000}, {205000, 206000}}) {
            // Sections from overlapping ranges are stored twice, and the later range wins.
            for (const Section& x : sections_of(r.first, r.second, stored)) s[x.label] = x;
        }
        using Answers = std::vector<std::pair<std::string, float>>;
        // Order and values must match exactly. The parsed number has to be the same float as the
        // literal here, with no tolerance.
        EXPECT_EQ(s[103010].answers, (Answers{{"CCODE", 103.1f}, {"CONDA", 103.2f}, {"H", 103.4f}, {"R", 103.5f},
                                               {"Q", 103.6f}, {"TORMEX", 103.7f}, {"PROG", 103.75f},
                                               {"FILES", 103.8f}, {"START", 103.9f}, {"AUTO", 103.91f},
                                               {"TEST", 103.92f}}));
        EXPECT_EQ(s[103801].answers, (Answers{{"SHELX", 103.81f}, {"CRYSIN", 103.82f}, {"ATMOD", 103.83f},
                                               {"ATOMS", 103.84f}, {"H", 103.8f}, {"Q", 103.11f}}));
        // Y and H carry 0, so they are valid answers without a page of their own in the script,
        // while N and Q lead on to one.
        EXPECT_EQ(s[201300].answers, (Answers{{"N", 201.31f}, {"Q", 201.33f}, {"Y", 0}, {"H", 0}}));
        EXPECT_EQ(s[201340].answers, (Answers{{"N", 201.32f}, {"Q", 201.32f}, {"Y", 0}, {"H", 0}}));
        EXPECT_EQ(s[201410].answers, (Answers{{"S", 201.433f}, {"Q", 201.42f}, {"H", 201.43f}, {"T", 0}}));
        EXPECT_EQ(s[201440].answers, (Answers{{"H", 201.46f}, {"Q", 201.47f}, {"Y", 0}, {"N", 0}}));
        EXPECT_EQ(s[201450].data_word, "MCELL");
        EXPECT_EQ(s[201450].data_numbers, 6);
        EXPECT_EQ(s[201450].data_words, 0);
        EXPECT_EQ(s[204000].data_word, "OPTION");
        EXPECT_EQ(s[204000].data_numbers, 1);
        EXPECT_EQ(s[204000].data_words, 0);
        EXPECT_EQ(s[204020].answers, (Answers{{"Q", 204.03f}, {"H", 204.04f}, {"WFOUR", 0}, {"2FO-FC", 0},
                                               {"WDELF", 0}, {"AFOUR", 0}, {"DELF", 0}, {"FCALC", 0}}));
        // The page reached by Q returns to its question: 204.02 leads to 204.03, and that leads
        // back to 204.02. The pair 204.05 and 204.06 below works alike.
        EXPECT_EQ(s[204030].follows, 204020);
        EXPECT_EQ(s[204050].answers,
                  (Answers{{"Q", 204.06f}, {"H", 204.07f}, {"PATOR", 0}, {"HOLVA", 0}, {"EF", 0}, {"FOBS2", 0}}));
        EXPECT_EQ(s[204060].follows, 204050);
        EXPECT_EQ(s[205000].answers, (Answers{{"Y", 205.02f}, {"H", 205.01f}, {"N", 0}, {"Q", 0}}));
        EXPECT_EQ(s[205020].answers, (Answers{{"EXPAND", 0}, {"Q", 0}}));
        EXPECT_EQ(s[205300].answers, (Answers{{"N", 205.31f}, {"Q", 205.35f}, {"Y", 0}, {"H", 0}}));
        EXPECT_EQ(s[205340].answers, (Answers{{"N", 205.35f}, {"Q", 205.35f}, {"Y", 0}, {"H", 0}}));
        EXPECT_EQ(s[205410].answers, (Answers{{"N", 205.42f}, {"Q", 205.42f}, {"H", 205.43f}, {"Y", 0}}));
        // the pages that end a call or go back one level
        for (int32_t c : {101000, 102000, 104000, 106100, 201310, 201320, 201330, 201400, 201420, 201433, 201470,
                          205310, 205320, 205350, 205400, 205420, 103600}) {
            // These values are the negated end token that sections_of stores, so the page must
            // close with that token and not run on into the next label.
            EXPECT_EQ(s[c].follows, -5) << c;
        }
        for (int32_t q : {103400, 201430, 201460, 204040, 205430}) EXPECT_EQ(s[q].follows, -7) << q;
    });
    EXPECT_EQ(status, kExitNormal);
}

}  // namespace
}  // namespace tormex::help_script_test
