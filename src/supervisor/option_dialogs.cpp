#include "supervisor/option_dialogs.hpp"

#include <algorithm>
#include <iterator>

#include "kernel/process_state.hpp"

namespace tormex {

namespace {

constexpr OptionDialogEntry kDialogs[kOptionDialogCount] = {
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
    {27, "QMR2", nullptr},   // R2 of every atom set
};

// The table as the composition root installed it.
OptionDialogEntry* installed() {
    static OptionDialogEntry table[kOptionDialogCount] = {};
    static const bool filled = (std::copy(std::begin(kDialogs), std::end(kDialogs), table), true);
    (void)filled;
    return table;
}

}  // namespace

OptionDialogEntry OPTION_DIALOGS[kOptionDialogCount] = {
    kDialogs[0], kDialogs[1], kDialogs[2], kDialogs[3], kDialogs[4],  kDialogs[5],
    kDialogs[6], kDialogs[7], kDialogs[8], kDialogs[9], kDialogs[10],
};
const Registration OPTION_DIALOGS_registration("OPTION_DIALOGS", [] {
    std::copy(installed(), installed() + kOptionDialogCount, OPTION_DIALOGS);
});

OptionDialogEntry* find_option_dialog(int32_t index) {
    for (OptionDialogEntry& e : OPTION_DIALOGS) {
        if (e.index == index) return &e;
    }
    return nullptr;
}

bool install_option_dialog(std::string_view name, OptionDialog run) {
    bool found = false;
    for (int i = 0; i < kOptionDialogCount; ++i) {
        if (name == OPTION_DIALOGS[i].name) {
            OPTION_DIALOGS[i].run = run;
            installed()[i].run = run;
            found = true;
        }
    }
    return found;
}

}  // namespace tormex
