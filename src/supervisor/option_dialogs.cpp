#include "supervisor/option_dialogs.hpp"

#include "supervisor/calculation_dialog.hpp"
#include "supervisor/fourier_dialog.hpp"
#include "supervisor/orientation_dialog.hpp"
#include "supervisor/patterson_dialog.hpp"
#include "supervisor/phase_expansion_dialog.hpp"
#include "supervisor/structure_factor_dialog.hpp"
#include "supervisor/translation_dialog.hpp"

namespace tormex {

// A dialog that lands includes its header here and puts the routine in its row.
OptionDialogEntry OPTION_DIALOGS[kOptionDialogCount] = {
    {1, "QMORIE", &QMORIE},  // orientation
    {2, "QMKIMB", &QMKIMB},  // translation search
    {3, "QMTORV", &QMTORV},  // phase expansion
    {4, "QMMAIX", &QMMAIX},  // calculation program
    {5, "QMFCAL", &QMFCAL},  // structure factors
    {6, "QMFFT", &QMFFT},    // Fourier
    {7, "QMHOLV", &QMHOLV},  // Patterson interpretation
    {8, "QMPATR", &QMPATR},  // Patterson map
    {9, "QMFOUR", &QMFOUR},  // Fourier map and recycling
    {10, "QMDP1", &QMDP1},   // phase expansion with data expanded to P1
    {27, "QMR2", &QMR2},     // R2 of every atom set
};

OptionDialogEntry* find_option_dialog(int32_t index) {
    for (OptionDialogEntry& e : OPTION_DIALOGS) {
        if (e.index == index) return &e;
    }
    return nullptr;
}

}  // namespace tormex
