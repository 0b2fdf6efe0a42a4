// Fixtures of the real-data tests: the cctbx reference of a structure, the crystal data set from
// it (with the element and scattering-factor records of the crystal-data file that the
// structure-factor set-up reads), the hkl text a CIF carries, and the comparison of the store.
#pragma once

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/atom_list.hpp"
#include "kernel/control_data_buffer.hpp"
#include "kernel/crystal_data_loader.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/item_files.hpp"
#include "kernel/lattice_geometry.hpp"
#include "kernel/reflection_codes.hpp"
#include "kernel/reflection_symmetry.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "reader_fixtures.hpp"
#include "reflections/peak_heights.hpp"
#include "reflections/reflection_reader.hpp"
#include "reflections/reflection_store.hpp"
#include "reflections/wilson_statistics.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/unit_roles.hpp"
#include "test_support.hpp"

namespace tormex::test {

// The compound XTAL running inside QMMAIN.
inline void compound_xtal() {
    SYSTB.CCODE = "XTAL";
    SYSTB.PROGNM = "QMMAIN";
    standard_units();
}

// The text of the CIF item _shelx_hkl_file written out as a file of its own.
inline bool extract_embedded_hkl(const std::filesystem::path& cif, const std::filesystem::path& out) {
    std::ifstream in(cif);
    std::ofstream o(out);
    std::string line;
    bool found = false;
    while (std::getline(in, line)) {
        if (line.rfind("_shelx_hkl_file", 0) == 0) {
            found = true;
            break;
        }
    }
    if (!found || !std::getline(in, line) || line.rfind(";", 0) != 0) return false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(";", 0) == 0) return true;
        o << line << "\n";
    }
    return false;
}

struct ReferenceType {
    std::string symbol;
    int z = 0;
    float count = 0.0f;
    float coeffs[9] = {};
};

struct Reference {
    bool ok = false;
    std::string error;
    int ilatt = 0, icent = 0, isyst = 0, iuniq = 0;
    std::vector<std::string> ops;  // "r11 .. r33 t1 t2 t3"
    double cell[6] = {};
    std::vector<ReferenceType> types;
    int records = 0;
    int merged = 0;
    std::map<long long, double> amplitudes;  // packed code -> F
    double wilson_b = 0.0, wilson_k = 0.0;
};

// cctbx's figures for a structure's CIF and hkl file. Nothing after a missing reference or a
// failed script (the reference helper has reported it: the caller returns); `ok` false when the
// script's output lacks the group or the cell contents.
inline std::optional<Reference> cctbx_reference(const std::filesystem::path& cif, const std::filesystem::path& hkl,
                                                float stl_limit) {
    std::vector<std::string> args = {cif.string(), hkl.string()};
    if (stl_limit > 0.0f) args.push_back(std::to_string(stl_limit));
    const std::optional<std::string> text =
        run_python_reference(std::string(TORMEX_SOURCE_DIR) + "/tests/reflections/cctbx_merge_reference.py", args);
    if (!text) return std::nullopt;
    Reference r;
    const std::string& out = *text;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        std::string tag;
        l >> tag;
        if (tag == "GROUP") {
            int nsmx = 0, nltr = 0;
            l >> r.ilatt >> r.icent >> nsmx >> nltr >> r.isyst >> r.iuniq;
        } else if (tag == "OP") {
            r.ops.push_back(line.substr(3));
        } else if (tag == "CELL") {
            for (double& c : r.cell) l >> c;
        } else if (tag == "TYPE") {
            ReferenceType t;
            l >> t.symbol >> t.z >> t.count;
            for (float& c : t.coeffs) l >> c;
            r.types.push_back(t);
        } else if (tag == "READ") {
            l >> r.records;
        } else if (tag == "MERGED") {
            l >> r.merged;
        } else if (tag == "R") {
            long long code = 0;
            double f = 0.0;
            l >> code >> f;
            r.amplitudes[code] = f;
        } else if (tag == "WILSON") {
            l >> r.wilson_b >> r.wilson_k;
        }
    }
    r.ok = !r.ops.empty() && !r.types.empty();
    if (!r.ok) r.error = out;
    return r;
}

// The operator "r11 .. r33 t1 t2 t3" as the crystal-data record stores it.
inline void set_reference_operator(int m, const std::string& text) {
    std::istringstream in(text);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) in >> CRYSA.IRSYMM(i, j, m);
    for (int i = 1; i <= 3; ++i) {
        double t = 0.0;
        in >> t;
        CRYSA.TSYMM(i, m) = static_cast<float>(t);
    }
}

inline std::string f10_5(float v) { return edit_F(v, 10, 5); }

// CRYSA and CRYSB from the reference, and a crystal-data file with the element and
// scattering-factor records of the cell contents, open on the unit of slot 3.
inline void load_reference_crystal(const Reference& r) {
    std::vector<std::string> ops = r.ops;
    set_group(std::vector<std::string>(ops.size(), "x,y,z"), r.icent, r.ilatt);
    for (std::size_t m = 0; m < ops.size(); ++m) set_reference_operator(static_cast<int>(m) + 1, ops[m]);
    set_cell(r.cell[0], r.cell[1], r.cell[2], r.cell[3], r.cell[4], r.cell[5]);
    CRYSA.ISYST = r.isyst;
    CRYSA.IUNIQ = r.iuniq;
    CRYSA.NTYPE = static_cast<int32_t>(r.types.size());
    std::vector<std::string> crysda = {"CRYSDA    XTAL   Crystal data file  RUN=   1"};
    for (std::size_t i = 0; i < r.types.size(); ++i) {
        const ReferenceType& t = r.types[i];
        const int j = static_cast<int>(i) + 1;
        CRYSA.CELALL(j) = t.count;
        CRYSB.CELATY(j) = t.symbol;
        const std::string sym = FStr<2>(t.symbol).str();
        crysda.push_back("ELEM      " + sym + "  " + edit_I(t.z, 6) + f10_5(12.0f) + f10_5(1.0f) + f10_5(1.0f) +
                         f10_5(0.77f) + f10_5(1.0f));
        std::string sfac = "SFAC  " + sym + "  ";
        for (int k = 0; k < 6; ++k) sfac += f10_5(t.coeffs[k]);
        crysda.push_back(sfac + " =");
        crysda.push_back(std::string(10, ' ') + f10_5(t.coeffs[6]) + f10_5(t.coeffs[7]) + f10_5(t.coeffs[8]) +
                         edit_F(0.0f, 7, 3) + edit_F(0.0f, 7, 3) + edit_F(1.0f, 11, 3) + edit_F(0.77f, 5, 2));
    }
    crysda.push_back("END       ");
    crysda.push_back("END");
    write_file("crysda", lines(crysda));
    int32_t kinq = 0;
    FILINQ(SYSTA.IFILE(unit::kCrystalData), "CRYSDA", Form::Formatted, Access::Input, kinq);
}

// The values a run starts the merge with: the defaults of the user file, no limits.
inline void merge_defaults() {
    XDATX.SCALE = 1.0f;
    XDATX.BOV = 2.0f;
    XDATX.BP = 2.0f;
    XDATX.BR = 2.0f;
    XDATX.KEYT = 1;
    XDATX.STLMAX = 0.0f;
    for (int i = 1; i <= 3; ++i) XDATX.HKLMAX(i) = 0.0f;
    SYSTA.kstat(StatusWord::KEYWIL) = 0;
}

struct Comparison {
    int missing = 0;           // stored codes that cctbx does not have
    double max_relative = 0.0; // largest |F - F(cctbx)| / F(cctbx)
    bool ascending = true;
};

inline Comparison compare_store(const Reference& r) {
    Comparison c;
    float last = -1.0f;
    for (const StoredReflection& s : stored_reflections()) {
        const float code = s.HCODE;
        if (!(code > last)) c.ascending = false;
        last = code;
        const auto it = r.amplitudes.find(static_cast<long long>(std::llround(code)));
        if (it == r.amplitudes.end()) {
            ++c.missing;
            continue;
        }
        const double rel = std::fabs(s.FOBS - it->second) / it->second;
        c.max_relative = std::max(c.max_relative, rel);
    }
    return c;
}

}  // namespace tormex::test
