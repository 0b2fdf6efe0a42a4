#include "solve/crystal_data_look.hpp"

#include <cstdint>
#include <string>

#include "kernel/crystal_data_loader.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/program_entry.hpp"
#include "kernel/reflection_files.hpp"
#include "reflections/reflection_reader.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "solve/job_process.hpp"

namespace tormex {

namespace {

// The share of the crystal data as loaded.
HeavyAtomShare share_of_loaded_crystal_data() {
    const CrysaRecord& A = CRYSA;
    const int32_t n = A.NTYPE;
    return heavy_atom_share(FSpan<const int32_t>(A.IZTYPE).sub(1, n), FSpan<const float>(A.CELALL).sub(1, n),
                            FSpan<const FStr<2>>(CRYSB.CELATY).sub(1, n));
}

}  // namespace

// The findings travel back as one line: the share, the two marks, the heavy types.
CrystalDataLook look_at_crystal_data(const std::string& code) {
    CrystalDataLook look;
    std::string text;
    const JobOutcome o = run_in_child(
        [&](std::string& reply) {
            reset_process_state();
            return run_program([&]() {
                SYSTB.CCODE = code;
                // The look is no run of its own: the cell line that the first load of a run prints,
                // and with it the banner and a fresh lis3, would only disturb what the jobs leave.
                crystal_loader_state.NPRI = 1;
                RDCRYS(unit::kCrystalData);
                Units::instance().close(unit::kCrystalData, true);
                const int32_t kind = first_reflection_file();
                const bool reflections = kind > 0 && (kind != kReflectionKindCif || reflections_from_cif());
                int32_t KINQ = -1;
                FILTES("ATMOD", KINQ);
                const HeavyAtomShare s = share_of_loaded_crystal_data();
                reply = edit_F(s.share, 10, 6) + edit_I(reflections ? 1 : 0, 2) + edit_I(KINQ != -1 ? 1 : 0, 2) + " " +
                        s.heavy_types + "\n";
            });
        },
        text);
    if (o.status != 0 || text.size() < 15 || text.back() != '\n') return look;
    look.loaded = true;
    look.share.share = std::stof(text.substr(0, 10));
    look.reflections = text[11] == '1';
    look.fragment = text[13] == '1';
    look.share.heavy_types = text.substr(15, text.size() - 16);
    return look;
}

}  // namespace tormex
