// A fresh folder per phasing test, removed afterwards, and the clean phasing state.
#pragma once

#include "datafiles/datafiles_state.h"
#include "phase/phase_state.h"
#include "platform/base/console.h"
#include "scratch_test.h"

#include <string>

class PhaseScratch : public ScratchTest {
protected:
    PhaseScratch() : ScratchTest("phase") {}
    // The diagnostic lines of earlier tests are gone too.
    void reset_state() override
    {
        ScratchTest::reset_state();
        console_clear();
    }

    bool console_has(const std::string& line) const
    {
        for (const std::string& l : console_lines())
            if (l.find(line) != std::string::npos)
                return true;
        return false;
    }
};
