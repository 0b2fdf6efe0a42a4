// Helpers of the tests of the SHELX and CIF readers and of the crystal-input writer: a run
// set up as the crystal-data initialisation leaves it before its readers, and the lines each
// spool received.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "crystal_data/crystal_data_work.hpp"
#include "kernel/crystal_data_record.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"
#include "test_support.hpp"

namespace tormex::test {

constexpr int32_t kScreenSpool = 9;
constexpr int32_t kListingSpool = 24;

// A working directory of its own, the unit table of a run start, the compound code, the spools
// set up and emptied, and the records as the crystal-data initialisation resets them.
class CrystalRun {
public:
    explicit CrystalRun(const char* code = "ABC") {
        for (int32_t i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;
        SYSTB.CCODE = code;
        WR24();
        WR24();
        // The flush leaves the spools rewound over their old lines: drop those.
        Units::instance().endfile(kScreenSpool);
        Units::instance().endfile(kListingSpool);
        CRYSB.SPGR.blank();
        CRYSB.WAVEAT.blank();
        for (int32_t i = 1; i <= 10; ++i) {
            CRYSA.CELALL(i) = 0.0f;
            CRYSB.CELATY(i).blank();
        }
    }
    CrystalRun(const CrystalRun&) = delete;
    CrystalRun& operator=(const CrystalRun&) = delete;

    const std::filesystem::path& dir() const { return dir_.path(); }
    void write(const std::string& name, const std::string& text) const { write_file(dir_.path() / name, text); }
    std::string console_output() const { return console_.output(); }

private:
    TempWorkDir dir_;
    ScriptedConsole console_;
};

// The lines a spool received since it was last emptied (a flush empties it and leaves its end
// marker behind the new lines).
inline std::vector<std::string> spooled(int32_t unit) {
    Units& u = Units::instance();
    u.rewind(unit);
    std::vector<std::string> lines;
    std::string r;
    while (u.read_record(unit, r) && r.rfind("$QXR$", 0) != 0) lines.push_back(r);
    return lines;
}

}  // namespace tormex::test
