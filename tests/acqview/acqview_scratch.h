// A fresh folder per sequence test, removed afterwards, and the program state as at start-up.
#pragma once

#include "acqview/acqview_state.h"
#include "acqview/sequence_reader.h"
#include "scratch_test.h"

#include <string>

class AcqviewScratch : public ScratchTest {
protected:
    AcqviewScratch() : ScratchTest("acqview") {}

    // What the viewer does: presets, the version pass, the full pass. The full pass's result.
    int view(std::string file, double spectrum_bandwidth = 0)
    {
        SequenceViewing viewing(spectrum_bandwidth);
        digitizer = {1, 1, 0};
        version = 3;
        if (LoadTavixScript(file, version, 1, viewing) != 0)
            return -1;
        const int r = LoadTavixScript(file, version, 0, viewing);
        updates = viewing.updates;
        return r;
    }

    double version = 3;
    SequenceDisplayUpdates updates;
};
