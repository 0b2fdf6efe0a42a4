/*
 * Packs items of NIT reals into 60-value records and unpacks them again, through a buffer and a
 * count NEND that live on between calls. BINOFF writes the buffer once no further item fits;
 * BINIFF reads a record under the same test, so the two stay in step without a stored count,
 * provided both use the same NIT. Either needs a call with KEY > 0 before items pass.
 * ItemFileWriter and ItemFileReader hold this state for one file.
 */
#include "kernel/item_files.hpp"

#include <cstring>
#include <string>

#include "runtime/conversions.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"

namespace tormex {

namespace {

constexpr std::size_t kRecordBytes = sizeof(float) * kItemRecordValues;

[[noreturn]] void stop_key0(const std::string& message, const char* routine) {
    SYSTB.CHOUT = message;
    const std::string text = SYSTB.CHOUT.str();
    KERROR(text, 0, routine);
}

std::string file_and_unit(std::string_view FILENM, int32_t unit) {
    return edit_A(FStr<6>(FILENM).view(), 6) + ", unit number " + edit_I(unit, 3);
}

void check_length(int32_t NIT, const char* routine) {
    if (NIT < 1 || NIT > kItemRecordValues) KERROR(" Item length outside 1 to 60", -4, routine);
}

void write_buffer(int32_t IFO, std::string_view FILENM, FSpan<const float> BUF) {
    Units& u = Units::instance();
    if (!u.connected(IFO) || u.form_of(IFO) != Form::Unformatted) {
        stop_key0(" Error writing output file " + file_and_unit(FILENM, IFO), "BINOFF");
    }
    std::string rec(kRecordBytes, '\0');
    std::memcpy(rec.data(), BUF.sub(1, kItemRecordValues).data(), kRecordBytes);
    u.write_record(IFO, rec);
}

// Reads the next record into BUF; a missing record or one of another length ends the run.
void read_buffer(int32_t IFI, std::string_view FILENM, FSpan<float> BUF) {
    Units& u = Units::instance();
    std::string rec;
    const bool readable = u.connected(IFI) && u.form_of(IFI) == Form::Unformatted;
    const bool got = readable && u.read_record(IFI, rec);
    if (got && rec.size() == kRecordBytes) {
        std::memcpy(BUF.sub(1, kItemRecordValues).data(), rec.data(), kRecordBytes);
        return;
    }
    // A readable unit that yields no record reports the end of the file; an unusable unit and a
    // record of the wrong length share the other line.
    put_line(unit::kLis1, readable && !got ? " ---- EOF --- " : " ---- lable 148 --- ");
    stop_key0(" Error reading input file " + file_and_unit(FILENM, IFI), "BINIFF");
}

}  // namespace

void BINOFF(int32_t KEY, ItemFile& F, FSpan<const float> FITEMS) {
    const FSpan<float> BUF = F.BUF;
    int32_t& NEND = F.NEND;
    if (F.IFO < 1 || F.IFO > 20) KERROR(" IFO?", -4, "BINOFF");
    if (KEY > 0) {
        int32_t KINQ = 0;
        FILINQ(F.IFO, F.FILENM, Form::Unformatted, Access::Output, KINQ);
        KERNZA(0.0f, BUF, kItemRecordValues);
        NEND = 0;
        return;
    }
    if (KEY == 0) {
        const int32_t NIT = F.NIT;
        check_length(NIT, "BINOFF");
        // an item that the reader would take for the end of the data
        if (FITEMS(1) <= kItemEndThreshold) KERROR(" Item value at or below the end mark", -4, "BINOFF");
        KERNAB(FITEMS, BUF.from(NEND + 1), NIT);
        NEND += NIT;
        // With NIT = 7 the eighth item brings NEND to 56, above 53, and the record goes out with
        // values 57 to 60 still 0 from opening. Writing here keeps NEND at 60 - NIT or less
        // between calls, so the next item or the end mark has room.
        if (NEND > kItemRecordValues - NIT) {
            write_buffer(F.IFO, F.FILENM, BUF);
            NEND = 0;
        }
        return;
    }
    // After an item that filled its record NEND is 0, and the mark gets a record of its own. The
    // rest is zeroed because the buffer may still hold items already written.
    BUF(NEND + 1) = kItemEndMark;
    KERNZA(0.0f, BUF.from(NEND + 2), kItemRecordValues - NEND - 1);
    write_buffer(F.IFO, F.FILENM, BUF);
    NEND = 0;
}

void ItemFileWriter::open(int32_t unit, std::string_view name, int32_t item_values) {
    // Replacing the whole state drops items still in the buffer, so a file being written must be
    // closed first.
    file_ = ItemFile{unit, std::string(name), item_values, {}, 0};
    BINOFF(1, file_, FSpan<const float>());
}

void ItemFileReader::open(int32_t unit, std::string_view name, int32_t item_values) {
    unit_ = unit;
    name_ = std::string(name);
    NIT_ = item_values;
    FArray<float, 1> none;
    BINIFF(1, unit_, name_, none, NIT_, BUF_, NEND_);
}

bool ItemFileReader::next(FSpan<float> item) {
    BINIFF(0, unit_, name_, item, NIT_, BUF_, NEND_);
    return NEND_ >= 0;
}

void BINIFF(int32_t KEY, int32_t IFI, std::string_view FILENM, FSpan<float> FITEMS, int32_t NIT,
            FSpan<float> BUF, int32_t& NEND) {
    if (IFI < 1 || IFI > 20) KERROR(" IFI?", -4, "BINIFF");
    if (KEY > 0) {
        FILCLO(IFI, Disposition::Keep);
        int32_t KINQ = 0;
        FILINQ(IFI, FILENM, Form::Unformatted, Access::Input, KINQ);
        if (KINQ == -1) stop_key0("Binary input file " + edit_A(FStr<6>(FILENM).view(), 6) + " not found", "BINIFF");
        // A negative position makes the first request for an item read a record.
        NEND = -1;
        return;
    }
    if (KEY < 0) return;
    check_length(NIT, "BINIFF");
    if (NEND < 0 || NEND > kItemRecordValues - NIT) {
        read_buffer(IFI, FILENM, BUF);
        NEND = 0;
    }
    if (BUF(NEND + 1) <= kItemEndThreshold) {
        // The -1 that reports the end also asks for a new record: one more call would read past
        // the end mark and, with no record there, end the run. Callers must stop at the first -1.
        NEND = -1;
        return;
    }
    KERNAB(BUF.from(NEND + 1), FITEMS, NIT);
    NEND += NIT;
}

}  // namespace tormex
