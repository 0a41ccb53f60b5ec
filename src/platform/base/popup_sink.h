// While an unattended run lasts, every popup becomes a reported line: nobody may have to answer
// one. A question takes its default answer (No, or cancelled), a dialog chooses nothing.
#pragma once

#include <functional>
#include <string>

#include "platform/base/no_copy.h"
#include "platform/base/popups.h"

class PopupSink : NoCopy {
public:
    // `during` names the run in the lines ("a batch"); `report` gets each line, newlines removed.
    PopupSink(const std::string& during, std::function<void(const std::string&)> report);
    ~PopupSink();

private:
    PopupBackend previous_;
};
