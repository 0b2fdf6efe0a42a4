// Helpers of the flexible-model tests: small models typed as search-model files, a run of the
// dialog or of the whole program in this process with a scripted console, what a run left, and
// the geometry of the written models recomputed in double precision.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/program_tables.hpp"
#include "kernel/program_entry.hpp"
#include "model_editor/flexible_records.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "supervisor/program_entry_unit.hpp"
#include "test_support.hpp"

namespace tormex::test::flex {

using Lines = std::vector<std::string>;
using Point = std::array<double, 3>;

struct ModelAtom {
    std::string name;
    Point x;
};
using Model = std::vector<ModelAtom>;

// A search-model file of one model, coordinates in Angstrom.
inline std::string atmod_text(const Model& model) {
    std::string s = "ATMOD TEST typed for the test CART\n";
    char buf[96];
    for (const ModelAtom& a : model) {
        std::snprintf(buf, sizeof buf, "ATOM  %-6s  %9.5f%9.5f%9.5f\n", a.name.c_str(), a.x[0], a.x[1], a.x[2]);
        s += buf;
    }
    return s + "END\n";
}

// The model of the system library with the given code, as its records stand.
inline std::string library_model(const std::string& code) {
    std::ifstream in(std::string(TORMEX_SOURCE_DIR) + "/share/tormex/orbase");
    std::string line, out;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line.rfind("ATMOD " + code, 0) == 0) inside = true;
        if (inside) out += line + "\n";
        if (inside && line.rfind("END", 0) == 0) break;
    }
    return out;
}

// The model of a search-model file's text (names and coordinates of its ATOM records).
inline Model model_of(const std::string& text) {
    Model m;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream w(line);
        std::string word, name;
        w >> word;
        if (word != "ATOM") continue;
        ModelAtom a;
        w >> a.name >> a.x[0] >> a.x[1] >> a.x[2];
        m.push_back(a);
    }
    return m;
}

// ---- Geometry in double precision --------------------------------------------------------------

inline Point sub(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline double dot(const Point& a, const Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline Point cross(const Point& a, const Point& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double dist(const Point& a, const Point& b) { return std::sqrt(dot(sub(a, b), sub(a, b))); }

// The dihedral angle a-b-c-d in degrees, 0..360.
inline double dihedral(const Point& a, const Point& b, const Point& c, const Point& d) {
    const Point b1 = sub(b, a), b2 = sub(c, b), b3 = sub(d, c);
    const Point n1 = cross(b1, b2), n2 = cross(b2, b3);
    const double len = std::sqrt(dot(b2, b2));
    const Point m1 = cross(n1, {b2[0] / len, b2[1] / len, b2[2] / len});
    double t = std::atan2(dot(m1, n2), dot(n1, n2)) * 180.0 / M_PI;
    if (t < 0) t += 360.0;
    return t;
}

// The point p turned by the angle t (degrees) about the axis through o along u, right-handed.
inline Point turned(const Point& p, const Point& o, const Point& axis, double t) {
    const double len = std::sqrt(dot(axis, axis));
    const Point u = {axis[0] / len, axis[1] / len, axis[2] / len};
    const Point v = sub(p, o);
    const double c = std::cos(t * M_PI / 180.0), s = std::sin(t * M_PI / 180.0);
    const Point uxv = cross(u, v);
    const double uv = dot(u, v);
    Point r;
    for (int i = 0; i < 3; ++i) r[i] = o[i] + v[i] * c + uxv[i] * s + u[i] * uv * (1 - c);
    return r;
}

// The difference of two angles in degrees, folded into -180..180.
inline double angle_difference(double a, double b) {
    double d = std::fmod(a - b, 360.0);
    if (d > 180.0) d -= 360.0;
    if (d < -180.0) d += 360.0;
    return d;
}

// ---- Runs ------------------------------------------------------------------------------------

using FlexRun = ListedRun;

// Runs body in a fresh process state, in the current folder (a test's temporary folder), with both listings open, the
// unit table set, the run marked to end at the next end step, atom sets written as search models,
// and the console answering `answers`.
inline FlexRun run_in_process(OrflexRun& fx, const std::string& answers, const std::function<void()>& body) {
    return run_listed(answers, [&] {
        fx = OrflexRun{};
        SYSTB.CCODE = "TEST";
        SYSTA.key(KeyWord::IDOKA) = -17;
        SYSTC.set(RunSwitch::search_model_atoms, true);
        fx.MOLEC.DISPMX = 0.5f;
        fx.MOLEC.DLIM = 2.7f;
        fx.MOLEC.BONDMX = 1.8f;
        body();
    });
}

// The job "TEST ORFLEX" run by the program entry in this process, in the current folder, which
// holds atmod (and whatever else the test put there).
inline FlexRun run_orflex_job(const std::string& answers) {
    reset_process_state();
    Units::instance().reset();
    install_program_tables();
    write_file("qmjob", "TEST ORFLEX\n");
    ScriptedConsole console(answers);
    FlexRun r;
    r.status = run_program(&TORMEX);
    r.console = console.lines();
    r.lis1 = read_lines("lis1");
    r.lis2 = read_lines("lis2");
    return r;
}

// The answers of a dialog with the default contact limit, one bond given by its two atoms, a step
// and a total rotation, then Q.
inline std::string one_bond_answers(const std::string& a, const std::string& b, const std::string& step,
                                    const std::string& total, const std::string& contact = "Y") {
    return contact + "\n" + a + "\n" + b + "\nY\nN\n" + step + "\n" + total + "\nQ\n";
}

// One model of atflex: its header and atoms.
struct FlexModel {
    std::string header;
    Model atoms;
};

// The models of a file in the final layout (atom sets, then FINISH); `finish` tells whether the
// FINISH record closes it.
inline std::vector<FlexModel> flex_models(const Lines& records, bool* finish = nullptr) {
    std::vector<FlexModel> v;
    if (finish != nullptr) *finish = !records.empty() && records.back() == "FINISH";
    for (const std::string& r : records) {
        if (r.rfind("ATMOD", 0) == 0) {
            v.push_back({r, {}});
        } else if (r.rfind("ATOM ", 0) == 0 && !v.empty()) {
            const Model one = model_of(r);
            v.back().atoms.push_back(one.at(0));
        }
    }
    return v;
}

inline const ModelAtom& atom(const Model& m, const std::string& name) {
    for (const ModelAtom& a : m) {
        if (a.name == name) return a;
    }
    throw std::runtime_error("no atom " + name);
}

// The rows of the torsion table in the listing: model number and torsions.
inline std::vector<std::vector<double>> torsion_table(const Lines& lis1) {
    std::vector<std::vector<double>> rows;
    auto it = std::find(lis1.begin(), lis1.end(), "       Model   bond 1    bond 2    bond 3");
    if (it == lis1.end()) return rows;
    for (++it; it != lis1.end(); ++it) {
        if (it->empty()) continue;
        std::istringstream w(*it);
        int model = 0;
        if (!(w >> model) || (*it)[0] != ' ' || it->size() < 11) break;
        std::vector<double> row = {static_cast<double>(model)};
        double t = 0;
        while (w >> t) row.push_back(t);
        if (row.size() < 2) break;
        rows.push_back(row);
    }
    return rows;
}

inline bool has(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}
inline bool holds(const Lines& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}
inline std::string joined(const Lines& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}
// The screen lines as the listing holds them (behind "! ").
inline Lines screen_lines(const Lines& lis1) {
    Lines v;
    for (const std::string& l : lis1) {
        if (l.rfind("! ", 0) == 0) v.push_back(l.substr(2));
    }
    return v;
}

}  // namespace tormex::test::flex
