/*
 * Parses job-parameter text line by line against a fixed key table. Each line is matched to the
 * first listed key it contains, and its value is read right after that key. The value is then held
 * to a range and kept with its line number, or the line is dropped with a log message naming it
 * and the reason. Ranges come from the caller's lookup and are tightened by the reader for element
 * limits and check boxes. Without a lookup the range defaults to 0 to 0, so only 0 passes, except
 * for check boxes.
 */
#include "batch/job_params.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

using K = JobValueKind;
using F = JobField;

bool blank(char c) { return c == ' ' || c == '\t'; }

// The value right after `at`: blanks skipped, then a number of the field's kind followed by the
// line's end or a blank.
bool read_value(std::string_view line, size_t at, JobValueKind kind, double& out)
{
    while (at < line.size() && blank(line[at]))
        ++at;
    // from_chars takes no leading '+', so one is skipped here; no blank may stand between it and
    // the digits.
    if (at < line.size() && line[at] == '+')
        ++at;
    const char* first = line.data() + at;
    const char* last = line.data() + line.size();
    const char* end = first;
    if (kind == K::number) {
        double v = 0;
        auto r = std::from_chars(first, last, v);
        // from_chars can read "inf" and "nan", so non-finite results are refused here.
        if (r.ec != std::errc() || !std::isfinite(v))
            return false;
        end = r.ptr;
        out = v;
    } else {
        long long v = 0;
        auto r = std::from_chars(first, last, v);
        if (r.ec != std::errc())
            return false;
        end = r.ptr;
        out = static_cast<double>(v);
    }
    // The value must end at the line's end or at a blank. For an integer field "1.5" reads 1 and
    // stops at '.', so it is refused rather than truncated; "12 units" is accepted as 12.
    return end != first && (end == last || blank(*end));
}

bool element_limit(JobField f)
{
    return f == F::NMIN || f == F::NMAX || f == F::OMIN || f == F::OMAX || f == F::SMIN ||
           f == F::SMAX;
}

bool check_box(JobField f)
{
    return f == F::BODFILTER || f == F::HC || f == F::S1 || f == F::S2 || f == F::S1O1 ||
           f == F::N1 || f == F::N1O2 || f == F::O1 || f == F::O2;
}

std::string shown(double v)
{
    char buf[64];
    // %.10g shows up to ten significant digits without long fixed-point tails.
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

// A line as a log shows it: at most 60 characters, control characters as '?'.
std::string shown_line(std::string_view line)
{
    constexpr size_t kShown = 60;
    std::string text(line.substr(0, kShown));
    // Control characters are replaced so a line cannot break the log's lines or carry terminal
    // controls into it; bytes from 0x80 up pass unchanged.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    if (line.size() > kShown)
        text += "...";
    return text;
}

std::string ignored(int line, const std::string& why)
{
    return "Job file line " + std::to_string(line) + " ignored: " + why;
}

}  // namespace

const std::vector<JobParamKey>& job_param_keys()
{
    // The table is built once on first use and returned by reference for the program's lifetime.
    // Its order matters only when a line holds more than one key, because the first listed key
    // found anywhere in the line wins.
    static const std::vector<JobParamKey> keys = {
        {"Analysis Mode=", F::MODE, K::ring_index},
        {"Truncations=", F::TRUNC, K::ring_index},
        {"Zero Fills=", F::FILLS, K::ring_index},
        {"Apodization=", F::APOD, K::ring_index},
        {"Remove DC Offset=", F::BASELINE, K::ring_index},
        {"Start Phase (degrees)=", F::STARTPHASE, K::number},
        {"End Phase (degrees)=", F::ENDPHASE, K::number},
        {"Steps=", F::STEPS, K::integer},
        {"Phase Method=", F::PHASEMETHOD, K::ring_index},
        {"12C Minimum%=", F::CMIN, K::integer},
        {"12C Maximum%=", F::CMAX, K::integer},
        {"1H Minimum%=", F::HMIN, K::integer},
        {"1H Maximum%=", F::HMAX, K::integer},
        {"14N Minimum%=", F::NMIN, K::integer},
        {"14N Maximum%=", F::NMAX, K::integer},
        {"16O Minimum%=", F::OMIN, K::integer},
        {"16O Maximum%=", F::OMAX, K::integer},
        {"32S Minimum%=", F::SMIN, K::integer},
        {"32S Maximum%=", F::SMAX, K::integer},
        {kClassFilterKey, F::BODFILTER, K::integer},
        {"Ionization Mode=", F::IONTYPE, K::ring_index},
        {"Recal HC=", F::HC, K::integer},
        {"Recal S1=", F::S1, K::integer},
        {"Recal S2=", F::S2, K::integer},
        {"Recal S1O1=", F::S1O1, K::integer},
        {"Recal N1=", F::N1, K::integer},
        {"Recal N1O2=", F::N1O2, K::integer},
        {"Recal O1=", F::O1, K::integer},
        {"Recal O2=", F::O2, K::integer},
        {"Calibration Type=", F::CALMAIN, K::ring_index},
        {"Auto Calibration=", F::AUTOCALERR, K::number},
        {"Kendrick=", F::KENDRICKERR, K::number},
        {"Mass Assgin=", F::MASSIGNERR, K::number},
        {"3 Term Calibration=", F::TERM3ERR, K::number},
    };
    return keys;
}

std::string_view job_param_key(JobField field)
{
    // This is a linear search over the small table, returning the first key listed for the field
    // or an empty view.
    for (const JobParamKey& k : job_param_keys())
        if (k.field == field)
            return k.key;
    return {};
}

JobParams parse_job_params(std::string_view text, const JobRangeLookup& range)
{
    JobParams out;
    int number = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        // The last line may lack a '\n', and a final '\n' ends the text without adding an empty
        // line.
        size_t eol = text.find('\n', pos);
        std::string_view line =
            text.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
        pos = eol == std::string_view::npos ? text.size() : eol + 1;
        ++number;
        // The CR is removed before the length check, so a line of 499 characters plus CR LF is
        // still accepted.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.size() > kJobLineMax) {
            out.ignored.push_back(
                ignored(number, "longer than " + std::to_string(kJobLineMax) + " characters"));
            continue;
        }
        const JobParamKey* hit = nullptr;
        size_t at = 0;
        // The key may stand anywhere in the line, so text before it is tolerated.
        for (const JobParamKey& k : job_param_keys()) {
            at = line.find(k.key);
            if (at != std::string_view::npos) {
                hit = &k;
                break;
            }
        }
        if (!hit) {
            // Blank lines and section heads say nothing; any other line was meant for a
            // setting this file cannot set, and the submitter should hear of it.
            const size_t text_at = line.find_first_not_of(" \t");
            if (text_at != std::string_view::npos && line[text_at] != '[')
                out.ignored.push_back(
                    ignored(number, "no known key in \"" + shown_line(line) + "\""));
            continue;
        }
        const std::string key(hit->key);
        double value = 0;
        // The value starts right after the key's last character, its '='.
        if (!read_value(line, at + hit->key.size(), hit->kind, value)) {
            out.ignored.push_back(ignored(number, "\"" + key + "\" has no readable value"));
            continue;
        }
        JobValueRange r = range ? range(hit->field) : JobValueRange{};
        // Element limits are cut to 0 to 127, the width of the class filter's 7-bit fields. With a
        // panel range of 0 to 300, a value of 200 is still refused as "200 is outside 0 to 127".
        if (element_limit(hit->field)) {
            r.min = std::max(r.min, 0.0);
            r.max = std::min(r.max, static_cast<double>(kJobElementLimitMax));
        } else if (check_box(hit->field)) {
            // Check boxes take 0 or 1, whatever range the panel reports.
            r = {0, 1};
        }
        // Both ends of the range are inclusive.
        if (!(value >= r.min && value <= r.max)) {
            out.ignored.push_back(ignored(number, "\"" + key + "\" " + shown(value) +
                                                      " is outside " + shown(r.min) + " to " +
                                                      shown(r.max)));
            continue;
        }
        // Every accepted line is kept, repeated fields included, with its 1-based line number.
        out.values.push_back({hit->field, hit->kind, value, number});
    }
    return out;
}
