#include "runtime/unit_roles.hpp"
#include "supervisor/search_model_selection.hpp"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "kernel/end_of_run.hpp"
#include "kernel/keyword_parser.hpp"
#include "kernel/program_frame.hpp"
#include "kernel/record_reader.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"
#include "supervisor/orientation_dialog.hpp"

namespace tormex {

namespace fs = std::filesystem;

namespace {

constexpr int32_t kMaxTries = 3;

// The items of a library's header record "ATMOD code number kind c1 c2 c3 c4 c5 c6" by their
// place: the code is the word after the keyword, the kind the word after it; the model number
// comes first among the numbers, the six numbers of the model cell after it.
struct LibraryHeaderItem {
    static constexpr int32_t code = kNameWord;
    static constexpr int32_t kind = 3;
    static constexpr int32_t number = 1;
    static constexpr int32_t first_cell_number = 2;
    static constexpr int32_t last_edge_number = 4;
    static constexpr int32_t last_cell_number = 7;
};

[[noreturn]] void stop(std::string_view message, int32_t key) {
    if (key == 0) SYSTB.CHOUT = " " + std::string(message);  // key 0 reports the prepared line
    KERROR(message, key, "SELORB");
}

// Connects the library named by ORB to IORB; false when there is none.
bool open_library(const FStr<6>& ORB) {
    FILCLO(IORB, Disposition::Keep);
    int32_t KINQ = 0;
    if (ORB == "ORUSER") {
        FILINQ(IORB, "ORUSER", Form::Formatted, Access::Input, KINQ);
        return KINQ == 0;
    }
    int32_t here = 0;
    FILTES("ORBASE", here);
    if (here != -1) {
        FILINQ(IORB, "ORBASE", Form::Formatted, Access::Input, KINQ);
        return KINQ == 0;
    }
    const std::string path = installed_model_library();
    int err = 0;
    return !path.empty() && Units::instance().open_named(IORB, path, Form::Formatted, true, err);
}

// The file of a library as the screen names it: the user's in the working folder, the system's
// there too or else beside the program.
std::string library_file_name(const FStr<6>& ORB) {
    if (ORB == "ORUSER") return shown_file_name("ORUSER");
    int32_t here = 0;
    FILTES("ORBASE", here);
    return here != -1 ? shown_file_name("ORBASE") : installed_model_library();
}

// The number and code of every entry of the library open on IORB, four to a line; the library is
// left at its start. The answer in the parser registers is not touched.
std::vector<std::string> library_entries() {
    Units& u = Units::instance();
    u.rewind(IORB);
    std::vector<std::string> lines;
    std::string line, record;
    while (u.read_record(IORB, record)) {
        if (record.rfind("ATMOD ", 0) != 0) continue;
        const ParsedRecord h = parse_record(record, kNoKeywords, 1);
        using H = LibraryHeaderItem;
        const std::string number = h.NFNUM >= H::number ? edit_F(h.FNUM(H::number), 8, 3) : std::string(8, ' ');
        line += number + " " + edit_A(h.NLIT >= H::code ? h.LIT(H::code).view() : std::string_view(), 6);
        if (line.size() >= 60) {
            lines.push_back(line);
            line.clear();
        }
    }
    if (!line.empty()) lines.push_back(line);
    if (lines.empty()) lines.push_back("    (no ATMOD header record)");
    u.rewind(IORB);
    return lines;
}

// The places the system library was looked for, each path in lines of the console's width, and
// the user's own library as the way without it.
void say_where_the_library_was_looked_for() {
    screen(" The model library orbase is in none of the places looked in:");
    for (const ModelLibraryPlace& place : model_library_places()) {
        const std::string path = place.path.empty() ? "(not set)" : place.path;
        screen("  " + place.what + ":");
        for (std::size_t at = 0; at < path.size(); at += 68) screen("    " + path.substr(at, 68));
    }
    screen(" A library of your own can be put in this folder as oruser");
}

// The models of a library: its file, then its entries.
void show_library(const FStr<6>& ORB) {
    screen(ORB == "ORUSER" ? " The models of your library file, number and code:"
                           : " The models of the system's library file, number and code:");
    const std::string name = library_file_name(ORB);
    for (std::size_t at = 0; at < name.size(); at += 68) screen("    " + name.substr(at, 68));
    for (const std::string& l : library_entries()) screen(l);
}

// The help: the libraries searched and their models (the user's, then the system's), then how an
// entry is asked for. The library being searched stays open at its start.
void help_text(const ModelSelectionState& s) {
    if (s.ORB == "ORUSER") {
        show_library(s.ORB);
        if (open_library(FStr<6>("ORBASE"))) {
            show_library(FStr<6>("ORBASE"));
        } else {
            say_where_the_library_was_looked_for();
        }
        open_library(s.ORB);
    } else {
        show_library(s.ORB);
    }
    screen(" Each set of ATOMS starts with a ATMOD header record, which");
    screen(" contains a number and a code (for identification): enter ");
    screen(" either one (not both)  (or enter Q to quit = full stop). So:");
}

// Asks until the answer is a usable code or number.
void ask_model(ModelSelectionState& s) {
    for (;;) {
        screen(" Enter model code or number (or H for Help)");
        int32_t KEND = 0;
        KETERM(-1, -1, KEND);
        if (KEND == -1) {
            if (console_input_ended()) KEPROZ();  // the end of the input quits, as Q does
            continue;
        }
        const ParsedRecord answer = parsed_registers();
        const int32_t items = answer.NLIT + answer.NFNUM;
        if (items != 1 || (answer.NLIT == 1 && answer.keyword() == "H")) {
            help_text(s);
            question_asked_again();
            continue;
        }
        if (answer.NLIT == 1 && answer.keyword() == "Q") KEPROZ();
        if (answer.NFNUM == 1) {
            const float t = answer.FNUM(kAnswerNumber) + 0.0003f;
            const float thousandths = 1000.0f * t;
            if (!(thousandths < 999999.5f) || !(thousandths >= 0.5f)) {
                screen(" Number must be in the range 0.001 - 999.999, please, try again:");
                question_asked_again();
                continue;
            }
            s.ITEST = NINT(thousandths);
            s.SWIF = true;
        } else {
            s.LTEST = answer.keyword();
            s.SWIF = false;
        }
        s.ASKED = true;
        return;
    }
}

// Whether the parsed header record h is the entry asked for.
bool matches(const ModelSelectionState& s, const ParsedRecord& h) {
    using H = LibraryHeaderItem;
    if (s.SWIF) {
        const float number = h.NFNUM >= H::number ? h.FNUM(H::number) : 0.0f;
        return NINT(1000.0f * number) == s.ITEST;  // a clamped or NaN value matches no asked number
    }
    return h.NLIT >= H::code && h.LIT(H::code) == s.LTEST;
}

float number_or_zero(const ParsedRecord& h, int32_t i) { return i <= h.NFNUM ? h.FNUM(i) : 0.0f; }

// Reads the open library up to the header record of the entry asked for; false at its end. The
// header found is left parsed in `parsed`.
bool find_in_library(const ModelSelectionState& s, FStr<80>& header, ParsedRecord& parsed) {
    std::string record;
    while (Units::instance().read_record(IORB, record)) {
        const FStr<80> rec = record;
        if (!(rec.sub(1, 6) == "ATMOD ")) continue;
        const ParsedRecord h = parse_record(rec.view(), kNoKeywords, 1);
        if (matches(s, h)) {
            header = rec;
            parsed = h;
            return true;
        }
    }
    return false;
}

// Asks for the model and searches the user's library, then the system library, in up to three
// attempts. The header of the entry found (parsed into `parsed`); the library stays open behind it.
FStr<80> find_model_header(ParsedRecord& parsed) {
    ModelSelectionState& s = model_selection_state;
    s.ITRY = 0;
    FStr<80> header;
    for (;;) {  // one search attempt
        s.ORB = "ORUSER";
        s.ASKED = false;
        for (;;) {  // one library
            if (!open_library(s.ORB)) {
                if (s.ORB == "ORUSER") {
                    screen(" File oruser not found, read orbase");
                    s.ORB = "ORBASE";
                    continue;
                }
                say_where_the_library_was_looked_for();
                stop("File orbase not found", 0);
            }
            if (!s.ASKED) ask_model(s);
            if (find_in_library(s, header, parsed)) return header;
            Units::instance().rewind(IORB);
            if (!(s.ORB == "ORUSER")) break;
            s.ORB = "ORBASE";  // the answer holds for the system library too
        }
        ++s.ITRY;
        screen(" End of file: search unsuccesful");
        if (s.ITRY == kMaxTries) stop("Too many trials", 200);
        screen(" Try again??");
    }
}

// Writes the entry found as the only set of a new atmod: its parsed header h with the kind word
// MCELL or CART, then its REMARK and ATOM records up to its end.
void write_model_file(const ParsedRecord& h) {
    using H = LibraryHeaderItem;
    const FStr<6> kind = h.LIT(H::kind) == "MCELL" ? FStr<6>("MCELL") : FStr<6>("CART");
    std::string line = "ATMOD " + edit_A(h.LIT(H::code).view(), 6) + edit_F(number_or_zero(h, H::number), 8, 3) +
                       " " + edit_A(kind.view(), 6);
    for (int32_t i = H::first_cell_number; i <= H::last_edge_number; ++i) line += edit_F(number_or_zero(h, i), 8, 3);
    for (int32_t i = H::last_edge_number + 1; i <= H::last_cell_number; ++i) line += edit_F(number_or_zero(h, i), 7, 2);

    const int32_t unit = SYSTA.IFILE(unit::kAtoms);
    begin_file_replacement(unit);
    put_line(unit, line);
    std::string record;
    while (Units::instance().read_record(IORB, record)) {
        const FStr<80> rec = record;
        if (rec.sub(1, 4) == "END " || rec.sub(1, 6) == "FINISH") break;
        const bool remark = rec.sub(1, 6) == "REMARK";
        if (!remark && !(rec.sub(1, 5) == "ATOM ")) {
            FILCLO(unit, Disposition::Delete);  // the scratch copy; atmod stays as it was
            stop("Error on orbase file", 220);
        }
        if (remark) screen(" " + std::string(rec.sub(1, 72)));
        put_line(unit, rec.view());
    }
    put_line(unit, "END");
    commit_file_replacement(unit, "ATMOD", "SELORB");
}

}  // namespace

std::vector<ModelLibraryPlace> model_library_places() {
    const ModelSelectionState& s = model_selection_state;
    if (!s.installed_library.empty()) return {{"the library given", s.installed_library}};
    std::vector<ModelLibraryPlace> places;
    const char* variable = std::getenv(kLibraryVariable);
    places.push_back({std::string("the folder that ") + kLibraryVariable + " names",
                      variable != nullptr && *variable != '\0' ? (fs::path(variable) / "orbase").string() : ""});
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        places.push_back({"beside the program (its folder's ../share/tormex)",
                          (program.parent_path().parent_path() / "share" / "tormex" / "orbase").string()});
    }
    places.push_back({"the install prefix (cmake --install)",
                      (fs::path(TORMEX_INSTALL_PREFIX) / "share" / "tormex" / "orbase").string()});
    return places;
}

std::string installed_model_library() {
    for (const ModelLibraryPlace& place : model_library_places()) {
        std::error_code ec;
        if (!place.path.empty() && fs::is_regular_file(place.path, ec)) return place.path;
    }
    return {};
}

void SELORB() {
    WR24();
    ParsedRecord parsed;
    const FStr<80> header = find_model_header(parsed);
    SYSTB.CHOUT = " Search model found in  orbase.  Header record:";
    screen(SYSTB.CHOUT.view());
    screen(" " + std::string(header.sub(1, 71)));
    write_model_file(parsed);
    FILCLO(IORB, Disposition::Keep);
    WR24();
}

void ORBAX(int32_t& KP2) {
    SYSTC.set(RunSwitch::SWORBA, true);
    screen(" Online preparation of an atmod file, ");
    screen(" manual input, update atmod, or input from the orbase file");
    QMORIE(KP2);
    screen(" End of online editing of an atmod file ");
    SYSTA.key(KeyWord::IDOKA) = -17;
    KEPROX();
    QMEXIT();  // KEPROX ends the run when KEYS(10) is -17
}

void begin_file_replacement(int32_t UNIT) {
    FILCLO(UNIT, Disposition::Keep);
    Units::instance().open_scratch(UNIT, Form::Formatted);
}

void commit_file_replacement(int32_t UNIT, std::string_view type_word, std::string_view routine) {
    Units& u = Units::instance();
    std::vector<std::string> records;
    u.rewind(UNIT);
    std::string record;
    while (u.read_record(UNIT, record)) records.push_back(record);
    u.close(UNIT, false);

    FStr<64> name = type_word;
    FILINX(name);
    const std::string target = disk_path(name);
    const std::string work = target + ".new";
    int32_t connected = 0;
    FILTES(type_word, connected);
    if (connected > 0) FILCLO(connected, Disposition::Keep);

    auto failure = [&](const std::string& what) {
        SYSTB.CHOUT = " Cannot " + what + " file " + FStr<6>(type_word).trimmed();
        KERROR(SYSTB.CHOUT.view(), 0, routine);
    };
    std::error_code ec;
    fs::remove(work, ec);
    int err = 0;
    if (!u.open_named(UNIT, work, Form::Formatted, false, err)) failure("write");
    for (const std::string& r : records) u.write_record(UNIT, r);
    if (!u.close(UNIT, true)) {
        fs::remove(work, ec);
        failure("write");
    }
    fs::rename(work, target, ec);
    if (ec) {
        fs::remove(work, ec);
        failure("replace");
    }
    int32_t KINQ = 0;
    FILINQ(UNIT, type_word, Form::Formatted, Access::Input, KINQ);
}

}  // namespace tormex
