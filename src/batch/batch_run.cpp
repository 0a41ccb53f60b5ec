/*
 * Implements the batch run's file ordering and the tally's counts and end-message text. done
 * counts outcomes not failed, failed is the rest of the outcomes, and cut_short counts done
 * outcomes that were cut short. summary puts the counts ahead of failures() and short_files(), and
 * each of those lists at most ten files.
 */
#include "batch/batch_run.h"

#include <algorithm>
#include <cctype>

#include "platform/base/text.h"

namespace {

// Each byte goes through unsigned char, because passing a negative char to toupper is undefined.
std::string upper(const std::string& s)
{
    std::string u = s;
    for (char& c : u)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// Caps both the failure list and the short-file list.
constexpr int kListedFailures = 10;

}  // namespace

void SortByName(std::vector<std::string>& files)
{
    // Keys are built once per path, and the paths are moved in and back out. The stable sort keeps
    // paths that differ only in case in their given order.
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(files.size());
    for (std::string& f : files)
        keyed.emplace_back(upper(f), std::move(f));
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < files.size(); ++i)
        files[i] = std::move(keyed[i].second);
}

int BatchRunTally::done() const
{
    return static_cast<int>(std::count_if(outcomes_.begin(), outcomes_.end(),
                                          [](const BatchFileOutcome& o) { return !o.failed; }));
}

// Every outcome counts as exactly one of done or failed.
int BatchRunTally::failed() const { return static_cast<int>(outcomes_.size()) - done(); }

int BatchRunTally::cut_short() const
{
    return static_cast<int>(
        std::count_if(outcomes_.begin(), outcomes_.end(),
                      [](const BatchFileOutcome& o) { return !o.failed && o.cut_short; }));
}

std::string BatchRunTally::failures() const
{
    std::string text;
    int listed = 0;
    for (const BatchFileOutcome& o : outcomes_) {
        if (!o.failed)
            continue;
        // The eleventh entry is replaced by the remainder: with 13 failures, this prints "... and
        // 3 more."
        if (listed == kListedFailures) {
            text += c_sprintf("\n... and %d more.", failed() - kListedFailures);
            break;
        }
        text += "\n" + batch_file_label(o.path) + ": " + o.reason;
        ++listed;
    }
    return text;
}

std::string BatchRunTally::short_files() const
{
    std::string text;
    int listed = 0;
    for (const BatchFileOutcome& o : outcomes_) {
        if (o.failed || !o.cut_short)
            continue;
        if (listed == kListedFailures) {
            text += c_sprintf("\n... and %d more short.", cut_short() - kListedFailures);
            break;
        }
        // held and announced are size_t, hence %zu.
        text += c_sprintf("\n%s: cut short, %zu of %zu samples (the rest read as 0)",
                          batch_file_label(o.path).c_str(), o.held, o.announced);
        ++listed;
    }
    return text;
}

std::string BatchRunTally::summary(int total) const
{
    const int shorts = cut_short();
    if (shorts == 0)
        return c_sprintf("%d of %d files done, %d failed.", done(), total, failed()) + failures();
    return c_sprintf("%d of %d files done, %d short, %d failed.", done(), total, shorts, failed()) +
           failures() + short_files();
}

std::string BatchRunTally::conversion_summary(int total) const
{
    return c_sprintf("%d of %d files converted.", done(), total) + failures();
}

std::string batch_file_label(const std::string& path)
{
    // Either separator ends the folder part; with neither, the whole path is returned.
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
