// While a batch works on a file, every popup becomes a line tagged with the file on the
// standard-I/O window: nobody may have to answer one in an unattended run. A question takes its
// default answer, a dialog chooses nothing. The line also goes to the run's status line.
#pragma once

#include <functional>
#include <string>

#include "platform/base/no_copy.h"
#include "platform/base/popup_sink.h"

class BatchPopupSink : NoCopy {
public:
    BatchPopupSink(const std::string& path, std::function<void(const std::string&)> status);
    ~BatchPopupSink();

    // `what` went wrong, followed by the first message caught (the reader's reason, such as a
    // file that may not be opened), so that the end message says why and not only what.
    std::string failure(const std::string& what) const;

private:
    std::string first_;
    PopupSink sink_;
};
