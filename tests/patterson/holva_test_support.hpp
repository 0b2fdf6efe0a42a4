// Helpers of the tests of HOLVA's set-up and heights: crystal data made by the crystal-data program
// from a small crystal input, files of the run, and a run through the program entry with its
// console and listings kept.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "crystal_data/crystal_data_program.hpp"
#include "fourier/fourier_records.hpp"
#include "fourier/map_file.hpp"
#include "kernel/program_entry.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "test_support.hpp"

namespace tormex::test::holva {

using Lines = std::vector<std::string>;

// Writes the crystal input of compound HOLV1 and runs the crystal-data program in this process:
// crysda is written and loaded, the unit table set, both listings open. Call inside run_program.
inline void holva_crystal_data(const std::string& spgr, const std::string& formula, const std::string& z,
                               const std::string& cell = "10.5 11.5 12.5 90 90 90") {
    run_crystal_data_in_process("HOLV1", cell, spgr, formula, z, true);
}

// A map file of type imap (the run's map type too) on the unit of the stored map, NX x NY x NZ
// points written by the Fourier program's map writer with scale 1 from rho(ix, iy, iz); ihalf -1
// writes a half map (the first sections and the last); header_imap >= 0 writes another type into
// the file's header than the run's; scalor is the map's scale.
inline void holva_map_file(int NX, int NY, int NZ, const std::function<float(int, int, int)>& rho,
                           int32_t imap = kMapPattersonHolva, int32_t ihalf = 0, int32_t header_imap = -1,
                           float scalor = 1.0f) {
    for (int i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;
    SYSTA.kstat(StatusWord::IMAP) = imap;
    SYSTA.key(KeyWord::IHALF) = ihalf;
    FFTDA.SCALEW = 1.0f;
    FFTDA.XLMAX = {1.0f, 1.0f, 1.0f};
    const int32_t unit = SYSTA.IFILE(unit::kMap);
    int32_t KINQ = 0;
    FILINQ(unit, "FMAP", Form::Unformatted, Access::Output, KINQ);
    write_map_header(unit, scalor, header_imap < 0 ? imap : header_imap, ihalf, NX, NZ, NY);
    HArray<float, 1> x(NX * NZ);
    for (int y = 0; y < NY; ++y) {
        for (int ix = 0; ix < NX; ++ix)
            for (int iz = 0; iz < NZ; ++iz) x(iz + 1 + NZ * ix) = rho(ix, y, iz);
        OUTPUT(x.flat(), NZ, NX, 1, y, NY, ihalf);
    }
    FILCLO(unit, Disposition::Keep);
}

// What a run through the program entry left: its exit status, the console and both listings.
struct HolvaRun {
    int status = -1;
    Lines console;
    Lines lis1;
    Lines lis2;
};

inline HolvaRun run_holva_body(const std::function<void()>& body) {
    ScriptedConsole console("");
    HolvaRun r;
    r.status = run_program([&] {
        body();
        WR24();
    });
    r.console = console.lines();
    r.lis1 = read_lines("lis1");
    r.lis2 = read_lines("lis2");
    return r;
}

inline bool has_line(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

inline long count_line(const Lines& lines, const std::string& line) {
    return std::count(lines.begin(), lines.end(), line);
}

// True when some line holds the text.
inline bool any_holds(const Lines& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

inline std::string joined_lines(const Lines& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

// The records of a text file with those that begin with `keyword` replaced by `replacement`
// (none: removed).
inline void replace_records(const std::string& file, const std::string& keyword, const Lines& replacement) {
    Lines out;
    bool placed = false;
    for (const std::string& l : read_lines(file)) {
        if (l.compare(0, keyword.size(), keyword) == 0) {
            if (!placed) out.insert(out.end(), replacement.begin(), replacement.end());
            placed = true;
        } else {
            out.push_back(l);
        }
    }
    std::string text;
    for (const std::string& l : out) text += l + "\n";
    write_file(file, text);
}

}  // namespace tormex::test::holva
