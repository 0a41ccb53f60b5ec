#include "job_param_lines.h"

#include <charconv>
#include <cmath>

std::string format_job_param(JobField field, double value)
{
    // Whole numbers without an exponent, since the whole-number fields read digits only ("1e+05"
    // would read as 1).
    char buf[64];
    auto r = std::abs(value) < 1e15 && value == std::floor(value)
                 ? std::to_chars(buf, buf + sizeof buf, static_cast<long long>(value))
                 : std::to_chars(buf, buf + sizeof buf, value);
    return std::string(job_param_key(field)) + std::string(buf, r.ptr);
}
