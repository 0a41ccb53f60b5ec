/*
 * Decides whether a heteroatom class suits a remote job by comparing its nitrogen, oxygen and
 * sulfur counts with reference counts. The references are packed into one 32-bit word, each in its
 * own masked field. BodyFilterSetup must run first to seed that word from the job's minimums and
 * an optional class. Each UseBodyFilter call then judges one class and returns 1 or a negative
 * code that body_filter_reason turns into text; an accepted class may raise the references for
 * later calls.
 */
#include "batch/body_filter.h"

#include <algorithm>
#include <charconv>

namespace {

// The integer right after position `at` (blanks skipped, an optional sign), as "%d" reads it.
bool count_after(std::string_view text, size_t at, int& out)
{
    // from_chars also accepts a leading '-', so a negative count can be read after the optional
    // '+'. No digits, or an overflowing number, gives false. In "O2", the read after the O gives
    // 2.
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    if (at < text.size() && text[at] == '+')
        ++at;
    const char* first = text.data() + at;
    const char* last = text.data() + text.size();
    int value = 0;
    auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end == first)
        return false;
    out = value;
    return true;
}

std::uint32_t field_bits(int value, int shift)
{
    // The value is masked to the field's width before shifting, so it cannot spill into a
    // neighbouring field.
    return (static_cast<std::uint32_t>(value) & kBodyFieldMask) << shift;
}

// An element count away from its reference (over it, or under the job's minimum).
bool off_reference(int count, int reference, int min) { return count > reference || count < min; }

// Such a count refused: over the reference by more than the excess left while the job's maximum
// allows it, or under the job's minimum.
bool count_refused(int count, int reference, int excess, int min, int max)
{
    return (count > reference + excess && count <= max) || count < min;
}

}  // namespace

std::uint32_t body_field(std::uint32_t limits, int shift)
{
    return (limits >> shift) & kBodyFieldMask;
}

int ParseClass(std::string_view text, int& n, int& o, int& s, int& v, int& ni)
{
    n = o = s = v = ni = 0;
    struct Symbol {
        std::string_view name;
        int* count;
        int unreadable;  // 0: an unreadable count is no error
    };
    const Symbol symbols[] = {
        {"N", &n, 0}, {"O", &o, -4}, {"S", &s, -6}, {"V", &v, -8}, {"Ni", &ni, -10}};
    for (const Symbol& sym : symbols) {
        // Only the first occurrence of each name is read, and a missing name leaves its count at
        // 0. An unreadable count returns that symbol's code at once, leaving the later symbols at
        // 0; only N's failure is ignored.
        const size_t at = text.find(sym.name);
        if (at == std::string_view::npos)
            continue;
        if (!count_after(text, at + sym.name.size(), *sym.count) && sym.unreadable != 0)
            return sym.unreadable;
    }
    return 0;
}

int BodyFilterSetup(std::optional<std::string_view> cls, const BodyFilterLimits& job,
                    std::uint32_t& limits)
{
    limits = 0;
    int n = 0, o = 0, s = 0, v = 0, ni = 0;
    if (cls)
        ParseClass(*cls, n, o, s, v, ni);
    // A field is set only for an element the job allows (maximum above 0), to the larger of the
    // job's minimum and the class count. For example, omin 1 and class O2 give an oxygen field of
    // 2.
    if (job.nmax > 0)
        limits |= field_bits(std::max(job.nmin, n), 0);
    if (job.omax > 0)
        limits |= field_bits(std::max(job.omin, o), kBodyOxygenShift);
    if (job.smax > 0)
        limits |= field_bits(std::max(job.smin, s), kBodySulfurShift);
    return 0;
}

int UseBodyFilter(std::optional<std::string_view> cls, const BodyFilterLimits& job,
                  std::uint32_t& limits)
{
    if (!cls || cls->empty())
        return -8;
    if (*cls == "HC")
        return 1;

    // Elements the job does not allow are compared against a reference of 0.
    const int nF = job.nmax > 0 ? static_cast<int>(body_field(limits, 0)) : 0;
    const int oF = job.omax > 0 ? static_cast<int>(body_field(limits, kBodyOxygenShift)) : 0;
    const int sF = job.smax > 0 ? static_cast<int>(body_field(limits, kBodySulfurShift)) : 0;

    int n = 0, o = 0, s = 0, v = 0, ni = 0;
    // ParseClass's return code is not checked here, so an unreadable count simply stays 0.
    ParseClass(*cls, n, o, s, v, ni);

    const int vLim = job.vanadyl ? 1 : 0;
    if (!job.vanadyl && v != 0)
        return -16;
    const int niLim = job.nickel ? 1 : 0;
    if (!job.nickel && ni != 0)
        return -17;

    // One excess atom is allowed over all of N, O and S together.
    int a = 1;

    // Every off-reference count that passes uses up the shared allowance a. It can therefore drop
    // below 0 and make the later checks stricter.
    if (job.vanadyl && v > 0) {
        if (v > 1)
            return -10;
        if (n < 4)
            return -11;
        // Nitrogen more than 4 over the reference uses up the allowance. More than 5 over is
        // refused unless the reference has already reached the job's maximum.
        if (n > nF + 4) {
            a = 0;
            if (n > nF + 5 && nF < job.nmax)
                return -11;
        }
        if (o < 4)
            return -12;
        if (o > oF + 4) {
            if (o > oF + 4 + a && oF + a <= job.omax)
                return -12;
            a -= 1;
        }
    }

    if (job.nickel && ni > 0) {
        if (ni > 1)
            return -14;
        if (n < 4 || n > nF + 4)
            return -15;
    }

    if (v == 0) {
        // Nitrogen is skipped for a nickel class, since the porphyrin check above already judged
        // its nitrogen.
        if (ni == 0 && off_reference(n, nF, job.nmin)) {
            if (count_refused(n, nF, a, job.nmin, job.nmax))
                return -2;
            a -= 1;
        }
        if (off_reference(o, oF, job.omin)) {
            if (count_refused(o, oF, a, job.omin, job.omax))
                return -3;
            a -= 1;
        }
    }

    if (off_reference(s, sF, job.smin) && count_refused(s, sF, a, job.smin, job.smax))
        return -4;

    if (v > vLim)
        return -5;
    if (ni > niLim)
        return -6;

    // Raising the references: ORed into their fields, as the filter has always done.
    if (n < nF && nF < job.nmax)
        limits |= field_bits(nF + 1, 0);
    if (o < oF && oF < job.omax)
        limits |= field_bits(oF + 1, kBodyOxygenShift);
    if (s < sF && sF < job.smax)
        limits |= field_bits(sF + 1, kBodySulfurShift);
    return 1;
}

std::string body_filter_reason(int code)
{
    // Codes without a text, including 1 and 0, give an empty string.
    switch (code) {
    case -2: return "nitrogen count outside the reference and its allowance, or below the minimum";
    case -3: return "oxygen count outside the reference and its allowance, or below the minimum";
    case -4: return "sulfur count outside the reference and its allowance, or below the minimum";
    case -5: return "vanadium count above its limit";
    case -6: return "nickel count above its limit";
    case -8: return "no class given";
    case -10: return "more than one vanadium atom";
    case -11: return "vanadyl porphyrin with fewer than 4 or too many nitrogen atoms";
    case -12: return "vanadyl porphyrin with fewer than 4 or too many oxygen atoms";
    case -14: return "more than one nickel atom";
    case -15: return "nickel porphyrin with fewer than 4 or too many nitrogen atoms";
    case -16: return "vanadium in the class while vanadyl porphyrins are not allowed";
    case -17: return "nickel in the class while nickel porphyrins are not allowed";
    default: return "";
    }
}

int ThreeTerm() { return 0; }
