// Reflections handed one by one to an option-1 difference pass (DIDUAL), as the structure-factor
// pass hands them: for the tests of the pass itself and of the stages that read what it leaves.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "calculation/coefficient_file.hpp"
#include "calculation/difference_data.hpp"
#include "calculation/fourier_coefficients.hpp"
#include "kernel/item_files.hpp"
#include "kernel/reflection_codes.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/registers.hpp"
#include "runtime/unit_roles.hpp"

namespace tormex::test {

// What a reflection brings to the pass besides its indices; STL2 0.01, ISS 41, SIG 1 and SUMF2R 50
// are the same for all.
struct PassValues {
    float FOBS = 20.0f;
    float PHIP = 0.0f;
    int32_t JCODE = 1;
    int32_t ITP = 0;
    float X = 20.0f;
    float Y = 5.0f;
};

// Hands the reflection hkl to DIDUAL(0), counted in DIFDIF.NR.
inline void pass_reflection(const std::array<float, 3>& hkl, const PassValues& v) {
    FcalcaRecord& f = FCALCA;
    for (int j = 1; j <= 3; ++j) f.HKLX(j, 1) = hkl[static_cast<std::size_t>(j - 1)];
    HKLC1(f.HKLX.col(1), f.HCODE);
    f.STL2 = 0.01f;
    f.ISS = 41;
    f.FOBS = v.FOBS;
    f.SIG = 1.0f;
    f.PHIP = v.PHIP;
    ++DIFDIF.NR;
    DIFDIF.SUMF2R = 50.0f;
    DIFDIF.JCODE = v.JCODE;
    DIFDIF.ITP = v.ITP;
    DIFDIF.X = v.X;
    DIFDIF.Y = v.Y;
    DIDUAL(0);
}

// Hands n + 2 reflections of the block h, k = 1..5, l = 1, 2, ... (h fastest), Fobs 20, X 20:
// the first n with Y 5, the last two with Y 20, so E1 = 0, below the pass's E1 limit. phase(i)
// and restriction(i) give PHIP and ITP of the i-th (from 0).
inline void pass_block(int n, const std::function<float(int)>& phase, const std::function<int32_t(int)>& restriction) {
    for (int i = 0; i < n + 2; ++i) {
        PassValues v;
        v.PHIP = phase(i);
        v.ITP = restriction(i);
        v.Y = i < n ? 5.0f : 20.0f;
        pass_reflection({static_cast<float>(i % 5 + 1), static_cast<float>(i / 5 % 5 + 1), static_cast<float>(i / 25 + 1)},
                        v);
    }
}

// BINDUA as the option-1 pass leaves it, one item per reflection code: E1 2, E2 0.5, Z 3, P1 0,
// P2 180, W1 0.
inline void write_bindua(const std::vector<float>& codes) {
    ItemFileWriter bindua;
    bindua.open(SYSTA.IFILE(unit::kBindua), "BINDUA", 7);
    for (float code : codes) bindua.put(FArray<float, 7>{code, 2.0f, 0.5f, 3.0f, 0.0f, 180.0f, 0.0f});
    bindua.close();
    FILCLO(SYSTA.IFILE(unit::kBindua), Disposition::Keep);
}

// An option-2 pass (refined phases merged from BINDUA and BINDIF, both written and closed) over
// the reflections `codes` in this order, each with X 10, Y 4, sig 1, PHIP 0, no E1, E2 of its own;
// binfft is written and closed. Returns the KEYDX the pass hands back for each reflection.
inline std::vector<int32_t> merge_pass(const std::vector<float>& codes) {
    BINIFF(1, SYSTA.IFILE(unit::kBindua), "BINDUA", BUFBUF.FITDUA, 7, BUFBUF.BUFDUA, BUFBUF.KENDUA);
    BINIFF(1, SYSTA.IFILE(unit::kBindif), "BINDIF", BUFBUF.FITDIF, 4, BUFBUF.BUFDIF, BUFBUF.KENDIF);
    SYSTA.kstat(StatusWord::KEYD) = 2;
    SYSTA.kstat(StatusWord::KEYDS) = 0;
    open_coefficient_file();
    DIFFT(-1);
    std::vector<int32_t> handed_back;
    for (float code : codes) {
        FCALCA.HCODE = code;
        HKLC1U(code, FCALCA.HKLX.col(1));
        FCALCA.PHIP = 0.0f;
        FCALCA.STL2 = 0.01f;
        DIFDIF.X = 10.0f;
        DIFDIF.Y = 4.0f;
        DIFDIF.XSIG = 1.0f;
        DIFDIF.ITP = 0;
        DIFDIF.E1 = DIFDIF.E2 = 0.0f;
        DIFDIF.KEYDX = 2;
        DIFFT(0);
        handed_back.push_back(DIFDIF.KEYDX);
    }
    close_coefficient_file();
    FILCLO(SYSTA.IFILE(unit::kBinfft), Disposition::Keep);
    return handed_back;
}

}  // namespace tormex::test
