#include "supervisor/option_dialogs.hpp"

namespace tormex {

// A dialog that lands includes its header here and puts the routine in its row.
OptionDialogEntry OPTION_DIALOGS[kOptionDialogCount] = {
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

OptionDialogEntry* find_option_dialog(int32_t index) {
    for (OptionDialogEntry& e : OPTION_DIALOGS) {
        if (e.index == index) return &e;
    }
    return nullptr;
}

}  // namespace tormex
