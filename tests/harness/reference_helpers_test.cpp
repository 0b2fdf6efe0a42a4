// The rule for a missing reference and the Python reference runner, seen from a test: the
// results a test would record are intercepted, so that a skip, a failure and the log line can
// be checked here without this test being skipped or failed itself.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace tormex::reference_helpers_test {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable (or removes it, for a null value) for the life of the object.
class ScopedEnv {
public:
    // The old value is copied into old_ before the variable changes, since the pointer getenv
    // returns may go stale at the next setenv or unsetenv. old_ stays empty when the variable was
    // absent, which the destructor tells apart from a variable set to an empty text.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
        else ::unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// What a call records for the running test, intercepted; the log file it appended to.
struct Recorded {
    std::vector<::testing::TestPartResult> results;
    std::vector<std::string> log;
    int count(::testing::TestPartResult::Type type) const {
        int n = 0;
        for (const auto& r : results) n += r.type() == type ? 1 : 0;
        return n;
    }
    std::string messages() const {
        std::string all;
        for (const auto& r : results) all += std::string(r.message()) + "\n";
        return all;
    }
};

// Makes one call in the chosen mode and returns what it recorded. With ci false the variable is
// removed, so that a value from the surrounding environment cannot reach the call. The folder is
// declared before the two environment objects, so they put the old values back before it is
// destroyed.
template <typename Call>
Recorded record(bool ci, Call call) {
    test::TempWorkDir dir;
    const fs::path log = dir.path() / "references.log";
    ScopedEnv log_env("TORMEX_REFERENCE_LOG", log.c_str());
    ScopedEnv ci_env("TORMEX_REQUIRE_REFERENCES", ci ? "1" : nullptr);
    Recorded r;
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
        // The reporter lives only in this inner block. Its end gives reporting back to the running
        // test, so the checks a caller makes on the returned value count for real, while an EXPECT
        // inside the call lands in results.
        call();
    }
    for (int i = 0; i < results.size(); ++i) r.results.push_back(results.GetTestPartResult(i));
    r.log = test::read_lines(log);
    return r;
}

const char* const kMissingModule = "import sys\nimport tormex_no_such_module\nprint('never')\n";

// Gives suite and test name joined by a dot, the field after the tab in a log line. It needs a
// running test, as current_test_info is null outside one.
std::string this_test() {
    const auto* t = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(t->test_suite_name()) + "." + t->name();
}

TEST(ReferenceHelpers, AModuleThatCannotBeImportedSkipsOrFailsInCi) {
    for (const bool ci : {false, true}) {
        SCOPED_TRACE(ci ? "CI" : "developer");
        // Starting with a value makes the check below prove that the call itself left an empty
        // optional here.
        std::optional<std::string> out = std::string("not run");
        const Recorded r = record(ci, [&] { out = test::run_python_text(kMissingModule); });
        EXPECT_FALSE(out.has_value());
        EXPECT_EQ(r.count(::testing::TestPartResult::kSkip), ci ? 0 : 1) << r.messages();
        EXPECT_EQ(r.count(::testing::TestPartResult::kNonFatalFailure), ci ? 1 : 0) << r.messages();
        EXPECT_NE(r.messages().find("missing reference: tormex_no_such_module"), std::string::npos) << r.messages();
        // Comparing the whole vector asks for exactly one line in both modes: a skip is logged
        // just as a failure is.
        EXPECT_EQ(r.log, std::vector<std::string>{"tormex_no_such_module\t" + this_test()});
    }
}

// Any other failure of a reference is a failure of the test, with the script's words, in both
// modes; it is no missing reference.
TEST(ReferenceHelpers, AFailingScriptFailsTheTestWithItsStandardError) {
    // The first script prints before it raises, so partial output must not be handed back. The
    // third ends normally but prints nothing. The fourth lacks the same module as the test above,
    // but imports it inside a function, and must count as a broken script with no log line.
    struct Case {
        const char* what;
        const char* code;
        const char* shown;
    } cases[] = {
        {"an exception", "import sys\nprint('half')\nraise ValueError('the reference broke here')\n",
         "ValueError: the reference broke here"},
        {"an exit status", "import sys\nsys.stderr.write('no cell found\\n')\nsys.exit(1)\n", "no cell found"},
        {"no output", "import sys\n", "printed nothing"},
        {"an import error inside a function", "def f():\n    import tormex_no_such_module\nf()\n",
         "No module named 'tormex_no_such_module'"},
    };
    for (const Case& c : cases) {
        for (const bool ci : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (ci ? ", CI" : ", developer"));
            std::optional<std::string> out;
            const Recorded r = record(ci, [&] { out = test::run_python_text(c.code); });
            EXPECT_FALSE(out.has_value());
            EXPECT_EQ(r.count(::testing::TestPartResult::kNonFatalFailure), 1) << r.messages();
            EXPECT_EQ(r.count(::testing::TestPartResult::kSkip), 0) << r.messages();
            EXPECT_NE(r.messages().find(c.shown), std::string::npos) << r.messages();
            EXPECT_TRUE(r.log.empty());
        }
    }
}

// A shell left to read these arguments would split the first, trip over the quote in the second
// and expand the third. Joined by a bar, they show that each arrived unchanged as one argument.
// The final newline comes from print and is kept.
TEST(ReferenceHelpers, AWorkingScriptGivesItsOutputAndItsArguments) {
    std::optional<std::string> out;
    const Recorded r = record(true, [&] {
        out = test::run_python_text("import sys\nprint('|'.join(sys.argv[1:]))\n", {"a b", "it's", "$HOME"});
    });
    EXPECT_TRUE(r.results.empty()) << r.messages();
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(*out, "a b|it's|$HOME\n");
}

TEST(ReferenceHelpers, RequireReferenceNamesWhatIsMissing) {
    const Recorded dev = record(false, [] { EXPECT_FALSE(test::require_reference(false, "shared data", "/x not found")); });
    EXPECT_EQ(dev.count(::testing::TestPartResult::kSkip), 1);
    EXPECT_NE(dev.messages().find("missing reference: shared data: /x not found"), std::string::npos);
    const Recorded ci = record(true, [] { EXPECT_FALSE(test::require_reference(false, "program", "/y not built")); });
    EXPECT_EQ(ci.count(::testing::TestPartResult::kNonFatalFailure), 1);
    EXPECT_NE(ci.messages().find("missing reference: program: /y not built"), std::string::npos);
    // The log line holds only the first text, program, while the message also carries the detail
    // after it.
    EXPECT_EQ(ci.log, std::vector<std::string>{"program\t" + this_test()});
    // The inner check would show up in the results if it failed, so the empty list below covers it
    // too.
    const Recorded present = record(true, [] { EXPECT_TRUE(test::require_reference(true, "program", "")); });
    EXPECT_TRUE(present.results.empty());
    EXPECT_TRUE(present.log.empty());
}

// The references this build's tests use are where the helpers look for them.
TEST(ReferenceHelpers, TheBuiltProgramIsFound) {
    const Recorded r = record(true, [] {
        EXPECT_EQ(test::require_program(), fs::path(TORMEX_BIN_DIR) / "tormex-run");
        EXPECT_TRUE(test::require_program("tormex-none").empty());
    });
    // The one failure belongs to tormex-none. A missing tormex-run or a failed inner check would
    // raise the count, so the exact number covers the program that is found as well.
    EXPECT_EQ(r.count(::testing::TestPartResult::kNonFatalFailure), 1) << r.messages();
    EXPECT_NE(r.messages().find("tormex-none not built"), std::string::npos) << r.messages();
}

}  // namespace
}  // namespace tormex::reference_helpers_test
