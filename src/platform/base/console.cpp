#include "platform/base/console.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <mutex>
#include <utility>

namespace {
std::mutex console_mutex;
std::deque<std::string> lines{std::string()};
std::function<void()> listener;
unsigned long notices = 0;
constexpr size_t max_lines = 10000;
// The live tallies: prefix and count.
std::vector<std::pair<std::string, long>> tallies;

// True (and counted) when a tally takes the text. Called with the lock held.
bool tallied(const std::string& text)
{
    if (!lines.back().empty())
        return false;
    for (auto& [prefix, count] : tallies)
        if (text.compare(0, prefix.size(), prefix) == 0) {
            ++count;
            return true;
        }
    return false;
}

// Starts a new last line. Called with the lock held.
void new_line()
{
    lines.emplace_back();
    if (lines.size() > max_lines)
        lines.pop_front();
}

void print_line(const std::string& text, bool notice)
{
    std::function<void()> notify;
    {
        std::lock_guard<std::mutex> lock(console_mutex);
        if (!notice && tallied(text))
            return;
        if (notice) {
            ++notices;
            // A line meant for the user is not appended to a diagnostic left unfinished.
            if (!lines.back().empty())
                new_line();
        }
        for (char c : text) {
            if (c == '\n') {
                new_line();
            } else if (c != '\r') {
                lines.back() += c;
            }
        }
        notify = listener;
    }
    if (notify)
        notify();
}

std::string format_text(const char* fmt, va_list ap)
{
    va_list ap2;
    va_copy(ap2, ap);
    // Both callers start the list; the analyzer loses track of it across the call.
    // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
    int n = std::vsnprintf(nullptr, 0, fmt, ap);
    std::string s(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(s.data(), s.size() + 1, fmt, ap2);
    va_end(ap2);
    return s;
}

}  // namespace

void console_print(const std::string& text) { print_line(text, false); }

void console_notice(const std::string& text) { print_line(text, true); }

void console_printf(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    const std::string s = format_text(fmt, ap);
    va_end(ap);
    print_line(s, false);
}

void console_noticef(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    const std::string s = format_text(fmt, ap);
    va_end(ap);
    print_line(s, true);
}

unsigned long console_notice_count()
{
    std::lock_guard<std::mutex> lock(console_mutex);
    return notices;
}

std::vector<std::string> console_lines()
{
    std::lock_guard<std::mutex> lock(console_mutex);
    std::vector<std::string> out(lines.begin(), lines.end());
    if (!out.empty() && out.back().empty())
        out.pop_back();
    return out;
}

void console_clear()
{
    std::lock_guard<std::mutex> lock(console_mutex);
    lines.assign(1, std::string());
}

void set_console_listener(std::function<void()> l)
{
    std::lock_guard<std::mutex> lock(console_mutex);
    listener = std::move(l);
}

ConsoleTally::ConsoleTally(std::string prefix) : prefix_(std::move(prefix))
{
    std::lock_guard<std::mutex> lock(console_mutex);
    tallies.emplace_back(prefix_, 0);
}

ConsoleTally::~ConsoleTally()
{
    std::lock_guard<std::mutex> lock(console_mutex);
    for (auto it = tallies.end(); it != tallies.begin();) {
        --it;
        if (it->first == prefix_) {
            tallies.erase(it);
            break;
        }
    }
}

long ConsoleTally::count() const
{
    std::lock_guard<std::mutex> lock(console_mutex);
    // The latest tally of that prefix is this one (they end in the order they began).
    const auto it = std::find_if(tallies.rbegin(), tallies.rend(),
                                 [this](const auto& t) { return t.first == prefix_; });
    return it == tallies.rend() ? 0 : it->second;
}
