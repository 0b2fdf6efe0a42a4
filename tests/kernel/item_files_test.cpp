// Unformatted item files: the packing of items into records of 60 values, the end mark, reading
// back, and the error stops.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "file_fixtures.hpp"
#include "kernel/item_files.hpp"
#include "kernel/program_entry.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"
#include "test_support.hpp"

namespace tormex::item_files_test {
namespace {

using test::has_run;
using Record = std::vector<float>;

// The records of an unformatted file, each framed by its length before and after.
std::vector<Record> raw_records(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<Record> v;
    std::size_t k = 0;
    // Eight bytes are the smallest possible frame, a record of no values between its two lengths.
    // Each length counts bytes, so a record of 60 floats has n = 240 and moves k on by 248.
    while (k + 8 <= all.size()) {
        uint32_t n = 0;
        std::memcpy(&n, all.data() + k, 4);
        Record r(n / 4);
        std::memcpy(r.data(), all.data() + k + 4, n);
        uint32_t tail = 0;
        std::memcpy(&tail, all.data() + k + 4 + n, 4);
        EXPECT_EQ(tail, n);
        v.push_back(r);
        k += 8 + n;
    }
    // The frames must account for the file to its last byte; a tail too short for a frame ends the
    // loop and shows here.
    EXPECT_EQ(k, all.size());
    return v;
}

// Since j stays at or below 60, each pair gives a different number, so a value in the wrong place
// shows up. The numbers are whole and small enough for a float to hold exactly, which allows plain
// equality, and being positive they cannot be taken for an end mark.
float value(int item, int j) { return static_cast<float>(100 * item + j); }

// Writes one complete item file through the three keys of BINOFF: 1 begins it, 0 adds an item, -1
// ends it. NEND starts at -5, so the zero expected after the first call must have been set by that
// call.
void write_items(int nit, int count, const char* word = "BINDUA", int unit = 14) {
    ItemFile F{unit, word, nit, {}, -5};
    // Because expected_records has zeros in every unused place, a 7 left over in a record would
    // fail the comparison.
    F.BUF.fill(7.0f);  // whatever the buffer held before
    BINOFF(1, F, FSpan<const float>());
    EXPECT_EQ(F.NEND, 0);
    HArray<float, 1> item(nit);
    for (int k = 1; k <= count; ++k) {
        for (int j = 1; j <= nit; ++j) item(j) = value(k, j);
        BINOFF(0, F, item);
    }
    BINOFF(-1, F, FSpan<const float>());
    EXPECT_EQ(F.NEND, 0);
    FILCLO(unit, Disposition::Keep);
}

// The records that count items of nit values make, as the packing rule says.
std::vector<Record> expected_records(int nit, int count) {
    // The division drops the remainder, as an item is never split over two records: 7 values give
    // 8 items in 56 places, with 4 places left at zero.
    const int per = 60 / nit;
    std::vector<Record> v;
    Record r(60, 0.0f);
    int in_record = 0;
    for (int k = 1; k <= count; ++k) {
        for (int j = 1; j <= nit; ++j) r[static_cast<std::size_t>(in_record * nit + j - 1)] = value(k, j);
        // A full record goes out at once, so in_record is below per when the loop ends and the end
        // mark has a free slot. With 7 values, 8 items fill record one and the mark opens record
        // two; 17 items leave one in record three, and the mark lands at index 7.
        if (++in_record == per) {
            v.push_back(r);
            r.assign(60, 0.0f);
            in_record = 0;
        }
    }
    // The mark takes the first place of the slot where the next item would start. With no items at
    // all, that is index 0 of the only record.
    r[static_cast<std::size_t>(in_record * nit)] = kItemEndMark;
    v.push_back(r);
    return v;
}

TEST(ItemFiles, PackingAndEndMark) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    // The cases cover a last record that is partly filled (9 x 3), exactly filled (2 x 30) and
    // absent (7 x 0), and items so long that each takes a record of its own: 51 x 3 gives three
    // records and a fourth for the mark.
    struct Case {
        int nit;
        int count;
        std::size_t records;
    } cases[] = {{7, 8, 2}, {2, 30, 2}, {7, 0, 1}, {9, 3, 1}, {60, 1, 2}, {7, 17, 3}, {51, 3, 4}, {1, 61, 2}, {4, 31, 3}};
    for (const Case& c : cases) {
        write_items(c.nit, c.count);
        const auto got = raw_records("bindua");
        EXPECT_EQ(got.size(), c.records) << c.nit << " x " << c.count;
        EXPECT_EQ(got, expected_records(c.nit, c.count)) << c.nit << " x " << c.count;

        // and back, item by item, until the end
        FArray<float, 60> buf;
        FArray<float, 60> item;
        int32_t NEND = 0;
        // Opening for reading leaves NEND at -1, the same value as at the end, so it says
        // something about an item only after a call with key 0.
        BINIFF(1, 14, "BINDUA", item, c.nit, buf, NEND);
        EXPECT_EQ(NEND, -1);
        for (int k = 1; k <= c.count; ++k) {
            BINIFF(0, 14, "BINDUA", item, c.nit, buf, NEND);
            ASSERT_GE(NEND, 0) << k;
            for (int j = 1; j <= c.nit; ++j) ASSERT_EQ(item(j), value(k, j)) << k << " " << j;
        }
        item.fill(-3.0f);
        BINIFF(0, 14, "BINDUA", item, c.nit, buf, NEND);
        EXPECT_EQ(NEND, -1);
        EXPECT_EQ(item(1), -3.0f);  // the item of the end call is left as it was
        BINIFF(-1, 14, "BINDUA", item, c.nit, buf, NEND);
        FILCLO(14, Disposition::Keep);
    }
}

TEST(ItemFiles, EightItemsOfSevenAsRecords) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    write_items(7, 8);
    const auto r = raw_records("bindua");
    ASSERT_EQ(r.size(), 2u);
    // Item 8 ends at index 55 (8 * 7 - 1). The four places after it cannot hold another item and
    // do not receive the mark either.
    EXPECT_EQ(r[0][55], value(8, 7));
    for (int i = 56; i < 60; ++i) EXPECT_EQ(r[0][static_cast<std::size_t>(i)], 0.0f);
    EXPECT_EQ(r[1][0], -67000000.0f);
    for (int i = 1; i < 60; ++i) EXPECT_EQ(r[1][static_cast<std::size_t>(i)], 0.0f);
}

// A file of one record whose first item slot holds v.
void write_first_value(float v) {
    std::vector<float> rec(60, 0.0f);
    rec[0] = v;
    rec[1] = 5.0f;
    // With items of two values, index 2 is the start of the second slot, so a reader that accepts
    // the first item meets the end on its next call.
    rec[2] = kItemEndMark;
    int err = 0;
    Units& u = Units::instance();
    ASSERT_TRUE(u.open_named(15, "bindif", Form::Unformatted, false, err));
    // 60 floats of 4 bytes make the 240 bytes of a full record.
    std::string bytes(240, '\0');
    std::memcpy(bytes.data(), rec.data(), 240);
    u.write_record(15, bytes);
    u.close(15, true);
}

TEST(ItemFiles, EndThresholdOnReading) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    // This is the float nearest to the threshold on the side of zero, so it must still be read as
    // an ordinary item.
    const float just_above = std::nextafter(kItemEndThreshold, 0.0f);
    struct Case {
        float first;
        bool item;
    } cases[] = {{-66900000.0f, false}, {-70000000.0f, false}, {just_above, true}, {0.0f, true}};
    // The end is recognised by a threshold, not by equality with the mark: -66900000 and -70000000
    // both end the file although neither is the mark that BINOFF writes.
    for (const Case& c : cases) {
        write_first_value(c.first);
        FArray<float, 60> buf;
        FArray<float, 2> item = {9, 9};
        int32_t NEND = 0;
        BINIFF(1, 15, "BINDIF", item, 2, buf, NEND);
        BINIFF(0, 15, "BINDIF", item, 2, buf, NEND);
        EXPECT_EQ(NEND >= 0, c.item) << c.first;
        if (c.item) {
            EXPECT_EQ(item(1), c.first);
            EXPECT_EQ(item(2), 5.0f);
            BINIFF(0, 15, "BINDIF", item, 2, buf, NEND);
            EXPECT_EQ(NEND, -1);
        }
        FILCLO(15, Disposition::Keep);
    }
}

// Two files written and read at once, item by item in turn, each through the buffer of its own
// writer and reader: the items of the one never reach the records of the other.
TEST(ItemFiles, TwoFilesAtOnceEachThroughItsOwnBuffer) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    // The widths 7 and 4 put 8 and 15 items into a record, so the two files fill their records at
    // different turns, and a shared buffer would mix their values.
    ItemFileWriter dua, dif;
    dua.open(14, "BINDUA", 7);
    dif.open(15, "BINDIF", 4);
    for (int k = 1; k <= 20; ++k) {
        const float f = static_cast<float>(k);
        dua.put(FArray<float, 7>{f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f * f});
        dif.put(FArray<float, 4>{-f, 1.0f, 2.0f, 3.0f});
    }
    // Closing the writer adds the end mark to the last record, so it has to come before FILCLO
    // releases the unit.
    dua.close();
    dif.close();
    FILCLO(14, Disposition::Keep);
    FILCLO(15, Disposition::Keep);
    EXPECT_EQ(raw_records("bindua").size(), 3u);  // 8 + 8 + 4 items and the end mark
    EXPECT_EQ(raw_records("bindif").size(), 2u);  // 15 + 5 items and the end mark
    ItemFileReader rua, rif;
    rua.open(14, "BINDUA", 7);
    rif.open(15, "BINDIF", 4);
    FArray<float, 7> a;
    FArray<float, 4> b;
    for (int k = 1; k <= 20; ++k) {
        ASSERT_TRUE(rua.next(a)) << k;
        ASSERT_TRUE(rif.next(b)) << k;
        EXPECT_EQ(a(1), static_cast<float>(k));
        EXPECT_EQ(a(7), 0.5f * static_cast<float>(k));
        EXPECT_EQ(b(1), static_cast<float>(-k));
        EXPECT_EQ(b(4), 3.0f);
    }
    a.fill(-3.0f);
    EXPECT_FALSE(rua.next(a));
    EXPECT_EQ(a(1), -3.0f);  // the item of the end call is left as it was
    EXPECT_FALSE(rif.next(b));
}

// ---- error stops ----

void expect_stop(const std::function<void()>& body, const std::vector<std::string>& console_lines,
                 const std::vector<std::string>& lis1_lines = {}) {
    // Runs the body as a program that must end in the error stop. Each console line may stand
    // anywhere in the output, while the listing lines must follow one another directly.
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    const int status = run_program([&] {
        WR24();
        int32_t KINQ = 0;
        // The main listing is connected first, so that the detail lines of the stop can be read
        // back from lis1.
        FILINQ(7, "LIS1", Form::Formatted, Access::Output, KINQ);
        body();
    });
    EXPECT_EQ(status, kExitErrorStop);
    for (const std::string& line : console_lines) {
        EXPECT_TRUE(has_run(console.lines(), {line})) << line << "\n" << console.output();
    }
    if (!lis1_lines.empty()) {
        const auto lis1 = test::file_records("lis1");
        EXPECT_TRUE(has_run(lis1, lis1_lines)) << ::testing::PrintToString(lis1);
    }
}

TEST(ItemFilesStop, MissingInputFile) {
    expect_stop([] {
        FArray<float, 60> buf;
        FArray<float, 7> item;
        int32_t NEND = 0;
        // No file was written, so the opening call itself stops. PROGNM is blank here, and the 26
        // blanks in the expected line are one separator, six for the empty name and the 19 before
        // MODULE.
        BINIFF(1, 14, "BINDUA", item, 7, buf, NEND);
    },
                {" ERROR : Binary input file BINDUA not found", " ERROR STOP IN" + std::string(26, ' ') + "MODULE BINIFF",
                 "Binary input file BINDUA not found"});
}

TEST(ItemFilesStop, FileEndsBeforeItsEndMark) {
    expect_stop(
        [] {
            // 30 items of two values fill the first record exactly, which leaves the end mark
            // alone in the second.
            write_items(2, 30, "BINFFT", 16);
            // drop the record that holds the end mark
            Units& u = Units::instance();
            int err = 0;
            u.open_named(16, "binfft", Form::Unformatted, true, err);
            std::string r;
            // Reading one record places the unit behind it, so endfile cuts off only the record
            // with the mark.
            u.read_record(16, r);
            u.endfile(16);
            u.close(16, true);
            FArray<float, 60> buf;
        FArray<float, 2> item;
            int32_t NEND = 0;
            BINIFF(1, 16, "BINFFT", item, 2, buf, NEND);
            // The first 30 calls are served from the remaining record; the 31st needs another one
            // and stops.
            for (int k = 0; k < 31; ++k) BINIFF(0, 16, "BINFFT", item, 2, buf, NEND);
        },
        {" ERROR :  Error reading input file BINFFT, unit number  16"}, {" ---- EOF ---"});
}

TEST(ItemFilesStop, ReadingOnAfterTheEnd) {
    expect_stop(
        [] {
            write_items(2, 30, "BINFFT", 16);
            FArray<float, 60> buf;
        FArray<float, 2> item;
            int32_t NEND = 0;
            BINIFF(1, 16, "BINFFT", item, 2, buf, NEND);
            // Here the file is whole: call 31 finds the mark and returns -1. Only the further call
            // below stops, with the same EOF report as a file that has lost its mark.
            for (int k = 0; k < 31; ++k) BINIFF(0, 16, "BINFFT", item, 2, buf, NEND);
            EXPECT_EQ(NEND, -1);
            BINIFF(0, 16, "BINFFT", item, 2, buf, NEND);
        },
        {" ERROR :  Error reading input file BINFFT, unit number  16"}, {" ---- EOF ---"});
}

TEST(ItemFilesStop, RecordOfAnotherLength) {
    expect_stop(
        [] {
            Units& u = Units::instance();
            int err = 0;
            u.open_named(13, "bindop", Form::Unformatted, false, err);
            // 36 bytes are just one item of nine floats, without the filling up to 60 values. The
            // record is refused even though it holds all that the item needs.
            u.write_record(13, std::string(36, '\0'));
            u.close(13, true);
            FArray<float, 60> buf;
        FArray<float, 9> item;
            int32_t NEND = 0;
            BINIFF(1, 13, "BINDOP", item, 9, buf, NEND);
            BINIFF(0, 13, "BINDOP", item, 9, buf, NEND);
        },
        {" ERROR :  Error reading input file BINDOP, unit number  13"}, {" ---- lable 148 ---"});
}

TEST(ItemFilesStop, WriterUnit) {
    expect_stop([] {
        ItemFileWriter w;
        w.open(21, "BINFC", 2);
    },
                {" ERROR :  IFO?", " ERROR NUMBER    -4"});
}

TEST(ItemFilesStop, ReaderUnit) {
    expect_stop([] {
        FArray<float, 60> buf;
        FArray<float, 2> item;
        int32_t NEND = 0;
        // The unit is checked on an item call too, here without any opening call before it.
        BINIFF(0, 0, "BINFC", item, 2, buf, NEND);
    },
                {" ERROR :  IFI?", " ERROR NUMBER    -4"});
}

TEST(ItemFilesStop, ItemLongerThanARecord) {
    expect_stop([] {
        FArray<float, 61> item;
        // The length is one more than a record holds. The test accepts the stop from either of the
        // two calls.
        ItemFile F{12, "BINFC", 61, {}, 0};
        BINOFF(1, F, FSpan<const float>());
        BINOFF(0, F, item);
    },
                {" ERROR :  Item length outside 1 to 60", " ERROR NUMBER    -4"});
}

TEST(ItemFilesStop, ItemThatWouldReadAsTheEnd) {
    expect_stop([] {
        // This value lies above the mark itself, but a reader would take it for the end and lose
        // the items after it, so the writer refuses it.
        const FArray<float, 2> item = {-66900000.0f, 1.0f};
        ItemFileWriter w;
        w.open(12, "BINFC", 2);
        w.put(item);
    },
                {" ERROR :  Item value at or below the end mark", " ERROR NUMBER    -4"});
}

}  // namespace
}  // namespace tormex::item_files_test
