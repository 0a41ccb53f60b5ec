// libFuzzer target for the job-parameter reader of remote petroleum jobs. The input is the job's
// text file. Beyond not crashing: every value taken lies in its field's range and is of its kind;
// no more values and messages than lines; and each value written back as a job line reads back
// as the same field and value.
#include "batch/job_params.h"
#include "fuzz_support.h"
#include "job_param_lines.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace {

JobValueRange range_of(JobField f)
{
    switch (f) {
    case JobField::MODE: return {0, 1};
    case JobField::CALMAIN: return {0, 4};
    case JobField::STARTPHASE:
    case JobField::ENDPHASE: return {-360, 360};
    case JobField::KENDRICKERR: return {0, 100};
    case JobField::CMAX: return {0, 100000};
    default: return {0, 1000};
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const JobParams p = parse_job_params(text, range_of);
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    fuzz::check(p.values.size() + p.ignored.size() <= lines, "at most one outcome per line");
    int last_line = 0;
    for (const JobParamValue& v : p.values) {
        fuzz::check(v.line > last_line, "values in line order");
        last_line = v.line;
        JobValueRange r = range_of(v.field);
        fuzz::check(v.value >= r.min && v.value <= r.max, "value within its range");
        if (v.field == JobField::NMAX || v.field == JobField::OMIN || v.field == JobField::SMAX)
            fuzz::check(v.value <= kJobElementLimitMax, "element limits fit 7 bits");
        if (v.field == JobField::HC || v.field == JobField::BODFILTER)
            fuzz::check(v.value == 0 || v.value == 1, "check boxes are 0 or 1");
        if (v.kind != JobValueKind::number)
            fuzz::check(v.value == std::floor(v.value), "integers are whole");
        const JobParams again = parse_job_params(format_job_param(v.field, v.value), range_of);
        fuzz::check(again.values.size() == 1 && again.ignored.empty(), "written line reads");
        fuzz::check(again.values[0].field == v.field && again.values[0].value == v.value,
                    "written line reads back the same");
    }
    return 0;
}
