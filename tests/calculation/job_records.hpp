// The records a job run in this process leaves (crystal data, reflection store, model and
// structure-factor tables, the registers), kept across a fresh process state: a test runs a real
// job, keeps its records, and puts them back in a fresh state (spools and units) so that further
// passes run as in the job.
#pragma once

#include <memory>

#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "reflections/reflection_store.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/units.hpp"

namespace tormex::test {

struct JobRecords {
    std::unique_ptr<CrysaRecord> crysa;
    std::unique_ptr<CrysbRecord> crysb;
    std::unique_ptr<XdatxRecord> xdatx;
    std::unique_ptr<AtomxRecord> atomx;
    std::unique_ptr<AtnamaRecord> atnama;
    std::unique_ptr<FcalxRecord> fcalx;
    std::unique_ptr<FcalcaRecord> fcalca;
    std::unique_ptr<XbinxRecord> xbinx;
    std::unique_ptr<SystaRecord> systa;
    std::unique_ptr<SystbRecord> systb;
    void keep() {
        crysa = std::make_unique<CrysaRecord>(CRYSA);
        crysb = std::make_unique<CrysbRecord>(CRYSB);
        xdatx = std::make_unique<XdatxRecord>(XDATX);
        atomx = std::make_unique<AtomxRecord>(ATOMX);
        atnama = std::make_unique<AtnamaRecord>(ATNAMA);
        fcalx = std::make_unique<FcalxRecord>(FCALX);
        fcalca = std::make_unique<FcalcaRecord>(FCALCA);
        xbinx = std::make_unique<XbinxRecord>(XBINX);
        systa = std::make_unique<SystaRecord>(SYSTA);
        systb = std::make_unique<SystbRecord>(SYSTB);
    }
    void restore() const {
        reset_process_state();
        Units::instance().reset();
        CRYSA = *crysa;
        CRYSB = *crysb;
        XDATX = *xdatx;
        ATOMX = *atomx;
        ATNAMA = *atnama;
        FCALX = *fcalx;
        FCALCA = *fcalca;
        XBINX = *xbinx;
        SYSTA = *systa;
        SYSTB = *systb;
    }
};

}  // namespace tormex::test
