/*
 * Turns reflections into fixed-column SHELX records of h, k, l, F squared and its sigma. There are
 * two routes: one collects the records of a reader pass in memory for the caller to write, the
 * other converts the program's own amplitude file straight to the HKL file. Both square amplitudes
 * with the same function and fit values into eight columns with the same formatter, whose empty
 * result makes either route report an error. Both also depend on shared parser and unit registers,
 * so the order of the reading calls matters.
 */
#include "runtime/unit_roles.hpp"
#include "utilities/shelx_reflections.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/keyword_parser.hpp"
#include "reflections/reflection_reader.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"
#include "utilities/output_files.hpp"

namespace tormex {

// F is raised to at least 0.001 and SIGF to at least F / 1000, so neither result is zero. For JC 2
// the sigma is (F + t) squared minus F squared: F = 12, SIGF = 0.5 gives t = 2 and (24 + 2) * 2 =
// 52, where the other branch gives 2 * 12 * 0.5 = 12.
void shelx_intensity(float F, float SIGF, int32_t JC, float& F2, float& SIGF2) {
    if (F < 0.001f) F = 0.001f;
    SIGF = std::max({SIGF, F / 1000.0f, 0.001f});
    if (JC == 2) {
        const float t = std::max(SIGF, F / 6.0f);
        SIGF2 = (2.0f * F + t) * t;
        if (F < t) SIGF2 = 10.0f * t;
    } else {
        SIGF2 = 2.0f * F * SIGF;
    }
    F2 = F * F;
}

// Decimals are dropped until no overflow asterisks remain: 123456.78 needs nine columns and
// becomes 123456.8. A minus sign costs one column.
std::string shelx_intensity_field(float v) {
    for (int d = 2; d >= 0; --d) {
        const std::string s = edit_F(v, 8, d);
        if (s.find('*') == std::string::npos) return s;
    }
    return {};
}

std::vector<std::string> shelx_records_of_reflections() {
    std::vector<std::string> records;
    const MereadState& st = meread_state;
    FArray<float, 3> HKL;
    int32_t JC = 0, IEND = 1;
    float F = 0.0f, SIGF = 0.0f;
    for (;;) {
        MEREAD(HKL, JC, F, SIGF, IEND);
        if (IEND < 0) break;
        // a record of SHELX layout as the file holds it (with its data code, its batch number)
        if (!st.record_as_read.empty()) {
            records.push_back(st.record_as_read);
            continue;
        }
        float F2 = st.value_as_read, SIGF2 = st.sigma_as_read;
        // Values already in F squared bypass the conversion, which would otherwise raise negative
        // ones to the 0.001 floor.
        if (!st.F2) shelx_intensity(F, SIGF, JC, F2, SIGF2);
        const std::string f2 = shelx_intensity_field(F2), s2 = shelx_intensity_field(SIGF2);
        std::string indices;
        for (int32_t i = 1; i <= 3; ++i) indices += edit_I(NINT(HKL(i)), 4);
        // Four columns hold indices from -999 to 9999.
        if (f2.empty() || s2.empty() || indices.find('*') != std::string::npos) {
            SYSTB.CHOUT = " Reflection" + std::to_string(records.size() + 1) + ": h k l =" + edit_I(NINT(HKL(1)), 6) +
                          edit_I(NINT(HKL(2)), 6) + edit_I(NINT(HKL(3)), 6) + ", F**2 =" + edit_E(F2, 12, 4);
            KERROR(" A reflection does not fit the SHELX reflection file", 0, "AT2X");
        }
        records.push_back(indices + f2 + s2);
    }
    // Added even when no reflection was read, so the list is never empty; AT2X takes an empty list
    // to mean no HKL file is to be written.
    records.push_back("   0   0   0    0.00    0.00");
    return records;
}

void FR2HKL() {
    const int32_t IIN = SYSTA.IFILE(unit::kReflectionInput);
    const int32_t IOUT = SYSTA.IFILE(unit::kShelxReflections);
    static const char* const kInputs[] = {"FREFB", "FREFC", "FREFA", "FREF"};
    FILCLO(IIN, Disposition::Keep);
    std::string input;
    for (const char* word : kInputs) {
        int32_t KINQ = 0;
        FILINQ(IIN, word, Form::Formatted, Access::Input, KINQ);
        if (KINQ == 0) {
            input = word;
            break;
        }
    }
    if (input.empty()) KERROR("No fref file found", 0, "FR2HKL");

    Units& u = Units::instance();
    std::string rec;
    SYSTB.CHIN.blank();
    if (!u.read_record(IIN, rec)) KERROR(" Empty " + shown_file_name(input) + " file", 119, "FR2HKL");
    const std::string header = columns(rec, 1, 28);
    // KERINB parses CHIN into the LIT words checked below, so the header has to be stored first.
    SYSTB.CHIN = header;
    screen(" Input data file: " + FStr<6>(shown_file_name(input)).str() + " Header: " + header);
    const FArray<FStr<6>, 1> none = {FStr<6>("")};
    KERINB(none, 1);
    if (SYSTB.LIT(1).sub(1, 4) != "FREF") KERROR("File name and header inconsistent", 0, "FR2HKL");
    if (!(SYSTB.LIT(2) == SYSTB.CCODE)) KERROR("Input file has incorrect CCODE", -6, "FR2HKL");

    open_work_output(IOUT);
    // The header was record 1, so error messages count lines as they stand in the file.
    int32_t line = 1;
    for (;;) {
        if (!u.read_record(IIN, rec)) {
            screen(" Warning: sentinel E missing on " + shown_file_name(input) + " file ");
            break;
        }
        ++line;
        int h = 0, k = 0, l = 0, JC = 0;
        float F = 0.0f, SIGF = 0.0f;
        // A blank field counts as zero, not as an error.
        const auto field_int = [&](int i, int j, int& v) {
            const std::string f = columns(rec, i, j);
            v = 0;
            return f.find_first_not_of(' ') == std::string::npos || read_I(f, v);
        };
        const auto field_real = [&](int i, int j, float& v) {
            const std::string f = columns(rec, i, j);
            v = 0.0f;
            return f.find_first_not_of(' ') == std::string::npos || read_F(f, 2, v);
        };
        const bool ok = field_int(2, 4, h) && field_int(5, 7, k) && field_int(8, 10, l) && field_int(11, 12, JC) &&
                        field_real(13, 21, F) && field_real(22, 28, SIGF) && std::isfinite(F) && std::isfinite(SIGF);
        if (!ok) {
            SYSTB.CHIN = rec;
            SYSTB.CHOUT = " Record " + std::to_string(line) + " of " + shown_file_name(input) + " can not be read.";
            KERROR(" Incorrect reflection record on " + shown_file_name(input) + " file", -6, "FR2HKL");
        }
        float F2 = 0.0f, SIGF2 = 0.0f;
        shelx_intensity(F, SIGF, JC, F2, SIGF2);
        const std::string f2 = shelx_intensity_field(F2);
        const std::string s2 = shelx_intensity_field(SIGF2);
        if (f2.empty() || s2.empty()) {
            SYSTB.CHIN = rec;
            SYSTB.CHOUT = " F squared of record " + std::to_string(line) + " does not fit the SHELX format.";
            KERROR(" Amplitude too large for the SHELX reflection file", -6, "FR2HKL");
        }
        put_line(IOUT, edit_I(h, 4) + edit_I(k, 4) + edit_I(l, 4) + f2 + s2);
        // Tested after writing, because the record marked E is itself converted. If its other
        // fields are blank, the floors give about 0.000001 and 0.000002, which print as 0.00 and
        // form the 0 0 0 end record.
        if (columns(rec, 1, 1) == "E") break;
    }
    FILCLO(IIN, Disposition::Keep);
    screen(" Output file: " + shown_file_name("HKL"));
    commit_work_output(IOUT, "HKL", Backup::UserFile, "FR2HKL");
    WR24();
}

}  // namespace tormex
