/*
 * Turns each popup caught while a batch file is worked on into a console line tagged with the
 * file, and keeps the first one so that failure() can give the reason.
 */
#include "batch/ui/batch_popup_sink.h"

#include <utility>

#include "batch/batch_run.h"
#include "platform/base/console.h"

BatchPopupSink::BatchPopupSink(const std::string& path,
                               std::function<void(const std::string&)> status)
    : sink_("a batch", [this, tag = batch_file_label(path) + ": ",
                        status = std::move(status)](const std::string& line) {
          // Only the first line is kept; first_ is declared before sink_, so it already exists
          // when sink_'s lambda writes to it.
          if (first_.empty())
              first_ = line;
          console_print(tag + line + "\n");
          if (status)
              status(line);
      })
{}

BatchPopupSink::~BatchPopupSink() = default;

std::string BatchPopupSink::failure(const std::string& what) const
{
    // With no line caught, only `what` is returned.
    return first_.empty() ? what : what + ": " + first_;
}
