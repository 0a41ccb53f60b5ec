/*
 * Passes each large-allocation notice to a test hook that may throw, and builds the
 * not-enough-memory message. When file_size gives a size that is not negative, that size is shown
 * in short decimal units, and the message appears in a popup titled "Error".
 */
#include "platform/base/memory_guard.h"

#include "platform/base/files.h"
#include "platform/base/popups.h"
#include "platform/base/text.h"

namespace {
std::function<void(std::size_t)>& test_hook()
{
    static std::function<void(std::size_t)> hook;
    return hook;
}
}  // namespace

void before_large_allocation(std::size_t bytes)
{
    if (test_hook())
        test_hook()(bytes);
}

void set_allocation_test_hook(std::function<void(std::size_t bytes)> hook)
{
    test_hook() = std::move(hook);
}

std::string size_text(long long bytes)
{
    if (bytes < 1000)
        return format_int(bytes) + (bytes == 1 ? " byte" : " bytes");
    static const char* units[] = {"kB", "MB", "GB", "TB"};
    double v = static_cast<double>(bytes) / 1000.0;
    int u = 0;
    // Stops below 999.95 so one-decimal rounding never prints 1000.0. For example, 999,960 bytes
    // gives 999.96, which is divided again to 0.99996 and shown as "1.0 MB"; u stops at TB.
    while (v >= 999.95 && u < 3) {
        v /= 1000.0;
        ++u;
    }
    return format_fixed(v, 1) + " " + units[u];
}

std::string not_enough_memory_text(const std::string& path)
{
    std::string text = "not enough memory to open " + path;
    const long long size = file_size(path);
    if (size >= 0)
        text += " (" + size_text(size) + ")";
    return text;
}

void report_not_enough_memory(const std::string& path)
{
    MessagePopup("Error", not_enough_memory_text(path));
}
