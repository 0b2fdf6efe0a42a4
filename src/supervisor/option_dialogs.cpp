#include "supervisor/option_dialogs.hpp"

#include "runtime/process_state.hpp"

namespace tormex {

namespace {

constexpr FArray<OptionDialogEntry, kOptionDialogCount> kDialogs = {
    {1, "QMORIE", nullptr},  // orientation
    {2, "QMKIMB", nullptr},  // translation search
    {3, "QMTORV", nullptr},  // phase expansion
    {4, "QMMAIX", nullptr},  // calculation program
    {5, "QMFCAL", nullptr},  // structure factors
    {6, "QMFFT", nullptr},   // Fourier
    {7, "QMHOLV", nullptr},  // Patterson interpretation
    {8, "QMPATR", nullptr},  // Patterson map
    {9, "QMFOUR", nullptr},  // Fourier map and recycling
    {10, "QMDP1", nullptr},  // phase expansion with data expanded to P1
    {12, "QMFLIP", nullptr}, // charge flipping from the data alone
    {27, "QMR2", nullptr},   // R2 of every atom set
};

}  // namespace

// The table as the composition root installed it, before the first run. It is the wiring of the
// program, not state of a run: a fresh process starts from it, so a reset copies it rather than
// clearing it.
FArray<OptionDialogEntry, kOptionDialogCount> installed_option_dialogs = kDialogs;

FArray<OptionDialogEntry, kOptionDialogCount> OPTION_DIALOGS = kDialogs;
const Registration OPTION_DIALOGS_registration("OPTION_DIALOGS",
                                               [] { OPTION_DIALOGS = installed_option_dialogs; });

OptionDialogEntry* find_option_dialog(int32_t index) {
    for (OptionDialogEntry& e : OPTION_DIALOGS) {
        if (e.index == index) return &e;
    }
    return nullptr;
}

bool install_option_dialog(std::string_view name, OptionDialog run) {
    bool found = false;
    for (int32_t i = 1; i <= kOptionDialogCount; ++i) {
        if (name == OPTION_DIALOGS(i).name) {
            OPTION_DIALOGS(i).run = run;
            installed_option_dialogs(i).run = run;
            found = true;
        }
    }
    return found;
}

}  // namespace tormex
