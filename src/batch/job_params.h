// The job-parameter text file of a remote petroleum job: lines "<key><value>" naming settings of
// the remote-job panel. The file comes from whoever can write an input folder, so every value is
// checked against the setting's range before the panel sees it; lines that fail are ignored and
// reported. Only the settings of the key table can be set: never the folders, the user, or the
// daemon's own switches.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The settings a job file can set, by the remote-job panel's constant names.
enum class JobField {
    MODE,
    TRUNC,
    FILLS,
    APOD,
    BASELINE,
    STARTPHASE,
    ENDPHASE,
    STEPS,
    PHASEMETHOD,
    CMIN,
    CMAX,
    HMIN,
    HMAX,
    NMIN,
    NMAX,
    OMIN,
    OMAX,
    SMIN,
    SMAX,
    BODFILTER,
    IONTYPE,
    HC,
    S1,
    S2,
    S1O1,
    N1,
    N1O2,
    O1,
    O2,
    CALMAIN,
    AUTOCALERR,
    KENDRICKERR,
    MASSIGNERR,
    TERM3ERR,  // the panel's 3TERMERR
};

enum class JobValueKind {
    ring_index,  // a ring's entry position
    integer,     // an integer box, or a check box (0 or 1)
    number,      // a double box
};

struct JobParamKey {
    std::string_view key;
    JobField field;
    JobValueKind kind;
};

// The keys in the order a line is tested: the first key the line contains decides.
const std::vector<JobParamKey>& job_param_keys();
// The filter switch's key.
inline constexpr std::string_view kClassFilterKey = "Class Filter=";
// The longest line a job file may hold (characters, without its line end).
inline constexpr size_t kJobLineMax = 499;
// The element limits the class filter packs into 7-bit fields.
inline constexpr int kJobElementLimitMax = 127;

// The range a value must lie in: ring indexes 0 ... entries - 1, others min ... max.
struct JobValueRange {
    double min = 0;
    double max = 0;
};
// The range of a field on the panel in hand (ring: 0 ... count - 1). The element limits N, O and
// S are further held to 0 ... 127 and the check boxes to 0 ... 1 by the reader.
using JobRangeLookup = std::function<JobValueRange(JobField)>;

struct JobParamValue {
    JobField field;
    JobValueKind kind;
    double value = 0;  // an integer for ring indexes and integers
    int line = 0;      // 1-based line of the file
};

struct JobParams {
    std::vector<JobParamValue> values;  // in file order; a later line for a field wins
    std::vector<std::string> ignored;   // one message per ignored line, for the log
};

// Reads a job file's text. The value is read right after the key wherever it stands in the line
// (blanks skipped); whatever follows the value must begin with a blank. Blank lines and lines
// beginning with "[" are skipped silently; lines of no key, lines longer than kJobLineMax, with
// an unreadable value or one out of range are ignored with a message. CR LF and LF both end a
// line.
JobParams parse_job_params(std::string_view text, const JobRangeLookup& range);

// The key of a field ("" for none).
std::string_view job_param_key(JobField field);
