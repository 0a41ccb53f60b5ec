/*
 * Reads the text header of a TAVIX data file, line by line, into a ScanParams record and a
 * TavixHeaderState. Each file version has a table of keyword groups: apply_header_line tries one
 * line against the table for its version, and apply turns each keyword found into fields of the
 * record or the state. parse_tavix_header repeats this, fetching lines with Get_Next_Line, until
 * is_end_of_header sees the caller's marker, and stops on a failed read or an over-long line. A
 * comment keyword reads the lines after it itself, up to "End of Comment".
 */
#include "datafiles/tavix_header.h"

#include "datafiles/tavix_text.h"
#include "platform/base/popups.h"

#include <cmath>
#include <initializer_list>
#include <numbers>
#include <span>
#include <string_view>
#include <vector>

namespace {

// What apply does with a keyword's value. Versions can give the same keyword text different
// actions, e.g. "Data Points:" as data_points (oldest, v20) or data_points_rounded (v30, v40).
enum class Act {
    expcount,
    detect_expcount_only,  // sets expcount to 1 and leaves the line as it is
    detect_time,
    detect_time_expcount,
    phase_parameters,
    sweep_rate,
    delay,
    opt_constant_set,
    opt_constant_add,
    final_freq,
    init_freq,
    init_constant,
    init_constant_add,
    storage_mode,
    detection_bw,
    use_delay_f,
    data_points,
    data_points_rounded,
    storage_type,
    collection_mode,
    voltage_scale,
    dbandwidth,
    bandwidth,
    relative_x,
    calibration_type,
    coeff0,
    coeff1,
    phased_zero,
    phased_first,
    phased_intercept,
    domain,
    phased_datacount,
    detect_mode_any,
    detect_mode_limited,
    number_of_bits,
    trap_voltage,
    ref_freq,
    parent_mass,
    comment,
    collected_on,
    project_code,
    collected_by,
    date,
};

struct Keyword {
    const char* text;
    Act act;
    // True makes find_keyword match the keyword's case exactly; otherwise any case is taken.
    bool exact_case = false;
};

// A keyword set tested together on a line: each one found is applied in turn.
using Alternative = std::vector<Keyword>;
// The first alternative of a group that finds something takes the line.
using Group = std::vector<Alternative>;
// A line goes through the groups in turn until one takes it.
using Table = std::vector<Group>;

// The excitation values: apply_header_line skips these keywords unless phase_params is 1, which
// only the "Phase Parameters:" keyword sets.
bool is_excitation(Act a)
{
    switch (a) {
    case Act::sweep_rate:
    case Act::delay:
    case Act::opt_constant_set:
    case Act::opt_constant_add:
    case Act::final_freq:
    case Act::init_freq:
    case Act::init_constant:
    case Act::init_constant_add:
    case Act::detection_bw:
    case Act::use_delay_f: return true;
    default: return false;
    }
}

// Keywords that carry no value leave the line for the searches that follow.
bool keeps_line(Act a)
{
    // For these the line is not cut down to the text after the keyword, so the keywords after them
    // in the same alternative still search the whole line; a comment then replaces the line in
    // read_comment_block.
    return a == Act::detect_expcount_only || a == Act::phase_parameters || a == Act::comment;
}

// Keywords that several versions test one after the other, with the same meaning.
constexpr Keyword bandwidth_keys[] = {
    {"dbandwidth:", Act::dbandwidth},
    {"Bandwidth:", Act::bandwidth},
};
constexpr Keyword calibration_keys[] = {
    {"Calibration Type:", Act::calibration_type},
    {"Source Coeff0:", Act::coeff0},
    {"Source Coeff1:", Act::coeff1},
};
// These keywords end in "=" rather than ":"; the three phased ones also record in the state that
// they were seen.
constexpr Keyword phased_keys[] = {
    {"Phased_Zero=", Act::phased_zero},           {"Phased_First=", Act::phased_first},
    {"Phased_Intercept=", Act::phased_intercept}, {"DOMAIN=", Act::domain},
    {"Phased_Datacount=", Act::phased_datacount},
};

// Every keyword is tested on every line, in the order of the parts.
Table all_on_every_line(std::initializer_list<std::span<const Keyword>> parts)
{
    // Since a found keyword cuts the line to what follows it, each later keyword of this single
    // alternative is searched only in what the earlier ones left.
    Alternative all;
    for (std::span<const Keyword> part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return Table{Group{all}};
}

const Table& oldest_table()
{
    // The oldest header knows only the point count, bandwidth, calibration and phased keywords;
    // its plain count never sets stored_points.
    static constexpr Keyword points[] = {{"Data Points:", Act::data_points}};
    static const Table t =
        all_on_every_line({points, bandwidth_keys, calibration_keys, phased_keys});
    return t;
}

const Table& v20_table()
{
    static constexpr Keyword first[] = {
        {"expcount:", Act::expcount},
        {"Data Storage Mode:", Act::storage_mode},
        {"Data Points:", Act::data_points},
    };
    // Detect Mode here keeps only modes 1 and 2; any other value becomes 0, direct.
    static constexpr Keyword last[] = {
        {"Detect Mode:", Act::detect_mode_limited},
        {"Reference Frequency:", Act::ref_freq},
        {"Data Detected at (seconds):", Act::detect_time},
        {"Trap Voltage:", Act::trap_voltage},
    };
    static const Table t = all_on_every_line({first, bandwidth_keys, calibration_keys, last});
    return t;
}

const Table& v30_table()
{
    // "Data Detected at (seconds):" appears twice: here it only sets expcount to 1 and keeps the
    // line, so the entry in `last` finds it again and reads the time. Data Points goes through
    // set_rounded_point_count.
    static constexpr Keyword first[] = {
        {"expcount:", Act::expcount},
        {"Data Detected at (seconds):", Act::detect_expcount_only},
        {"Phase Parameters:", Act::phase_parameters},
        {"Optimized Sweep Rate:", Act::sweep_rate},
        {"Optimized Delay:", Act::delay},
        {"Optimized Constant:", Act::opt_constant_set},
        {"Final Frequency:", Act::final_freq},
        {"Initial Frequency:", Act::init_freq},
        {"Initial Constant:", Act::init_constant},
        {"Data Storage Mode:", Act::storage_mode},
        {"Detection BW:", Act::detection_bw},
        {"Use Phase Delay F:", Act::use_delay_f},
        {"Data Points:", Act::data_points_rounded},
        {"Storage Type:", Act::storage_type},
        {"Collection Mode:", Act::collection_mode},
        {"Voltage Scale:", Act::voltage_scale},
    };
    // Detect Mode takes any whole value in this version; Number of Bits is recognised and ignored.
    static constexpr Keyword last[] = {
        {"Detect Mode:", Act::detect_mode_any},
        {"Number of Bits:", Act::number_of_bits},
        {"Trap Voltage:", Act::trap_voltage},
        {"Reference Frequency:", Act::ref_freq},
        {"Data Detected at (seconds):", Act::detect_time},
        {"Parent Mass:", Act::parent_mass},
        {"Comment :", Act::comment},
    };
    static const Table t =
        all_on_every_line({first, bandwidth_keys, calibration_keys, phased_keys, last});
    return t;
}

// A single-keyword alternative: in a group made of these, the first keyword found takes the line
// and no other is tried.
Alternative one(const char* text, Act act, bool exact_case = false)
{
    return Alternative{Keyword{text, act, exact_case}};
}

// A group in which each keyword is an alternative of its own: the first found takes the line.
Group each_alone(std::initializer_list<std::span<const Keyword>> parts)
{
    Group g;
    for (std::span<const Keyword> part : parts)
        for (const Keyword& k : part)
            g.push_back(Alternative{k});
    return g;
}

constexpr Keyword v40_detection_keys[] = {
    {"Detect Mode:", Act::detect_mode_limited},
    {"Number of Bits:", Act::number_of_bits},
};

const Table& v40_table()
{
    // Three groups in order. A line taken by the first is never tried for calibration, phased,
    // detection, trap or reference keywords. In this version both constants add to phase_zero. The
    // three bandwidth keywords form one alternative, and Bandwidth: and RelativeX: must match case
    // exactly.
    static const Table t = {
        Group{
            one("Data Collected on ", Act::collected_on),
            one("Project Code = ", Act::project_code),
            one("Data Collected by ", Act::collected_by),
            one("Date: ", Act::date),
            one("expcount:", Act::expcount),
            one("Data Detected at (seconds):", Act::detect_time_expcount),
            one("Phase Parameters:", Act::phase_parameters),
            one("Optimized Sweep Rate:", Act::sweep_rate),
            one("Optimized Delay:", Act::delay),
            one("Final Frequency:", Act::final_freq),
            one("Initial Frequency:", Act::init_freq),
            one("Initial Constant:", Act::init_constant_add),
            one("Optimized Constant:", Act::opt_constant_add),
            one("Detection BW:", Act::detection_bw),
            one("Use Phase Delay F:", Act::use_delay_f),
            one("Data Points:", Act::data_points_rounded),
            one("Storage Type:", Act::storage_type),
            one("Collection Mode:", Act::collection_mode),
            one("Voltage Scale:", Act::voltage_scale),
            Alternative{{"dbandwidth:", Act::dbandwidth},
                        {"Bandwidth:", Act::bandwidth, true},
                        {"RelativeX:", Act::relative_x, true}},
        },
        each_alone({calibration_keys, phased_keys, v40_detection_keys}),
        Group{
            one("Trap Voltage:", Act::trap_voltage),
            one("Reference Frequency:", Act::ref_freq),
            one("Parent Mass:", Act::parent_mass),
            one("Comment :", Act::comment),
        },
    };
    return t;
}

const Table& table_of(TavixVersion v)
{
    switch (v) {
    case TavixVersion::oldest: return oldest_table();
    case TavixVersion::v20: return v20_table();
    case TavixVersion::v30: return v30_table();
    case TavixVersion::v40: break;
    }
    // Version 4, and any value outside the three cases above, use the newest table.
    return v40_table();
}

void set_zero_degrees(ScanParams& rec)
{
    // Radians to whole degrees, e.g. phase_zero 1.0 gives 57.2958, rounded to 57.
    double deg = std::round(rec.phase_zero * 180.0 / std::numbers::pi);
    rec.zero_degrees = whole_part(deg);
}

std::string text_field(const std::string& rest, std::size_t width)
{
    // At most `width` characters of the value; a shorter value is kept whole.
    return rest.substr(0, std::min(rest.size(), width));
}

// Reads the lines after a "Comment :" line up to one holding "End of Comment" in any case. That
// line becomes the current one, so the header loop tests it for the end marker.
void read_comment_block(std::FILE* file, std::string& line, TavixHeaderState& state)
{
    state.comment_seen = true;
    state.comment.clear();
    std::string next;
    for (;;) {
        const int n = Get_Next_Line(file, next);
        // A failed read empties the line, and line_too_long tells an over-long line from other
        // failures so that parse_tavix_header can stop.
        if (n < 0) {
            state.line_too_long = n == line_too_long;
            line.clear();
            return;
        }
        if (find_keyword(next, "End of Comment", false) != std::string::npos) {
            line = next;
            return;
        }
        // The cap holds across lines: a line that would pass it is cut to the room left, and later
        // lines add nothing.
        if (state.comment.size() < max_comment_length)
            state.comment.append(next, 0, max_comment_length - state.comment.size());
    }
}

// Applies one keyword whose value text is `rest`.
void apply(Act act, const std::string& rest, std::FILE* file, std::string& line, ScanParams& rec,
           TavixHeaderState& st)
{
    switch (act) {
    case Act::expcount: rec.expcount = parse_int(rest); break;
    case Act::detect_expcount_only: rec.expcount = 1; break;
    case Act::detect_time: rec.detect_time = parse_real(rest); break;
    case Act::detect_time_expcount:
        rec.expcount = 1;
        rec.detect_time = parse_real(rest);
        break;
    case Act::phase_parameters: rec.phase_params = 1; break;
    // The excitation values also give the phase terms: the sweep rate becomes phase_second and the
    // delay becomes phase_first.
    case Act::sweep_rate:
        rec.sweep_rate = parse_real(rest);
        rec.phase_second = rec.sweep_rate;
        break;
    case Act::delay:
        rec.delay = parse_real(rest);
        rec.phase_first = rec.delay;
        break;
    case Act::opt_constant_set:
        rec.opt_constant = parse_real(rest);
        rec.phase_zero = rec.opt_constant;
        set_zero_degrees(rec);
        break;
    // The add form adds to phase_zero rather than replacing it, so the initial and optimized
    // constants of a version 4 header sum there.
    case Act::opt_constant_add:
        rec.opt_constant = parse_real(rest);
        rec.phase_zero += rec.opt_constant;
        set_zero_degrees(rec);
        break;
    case Act::final_freq: rec.final_freq = parse_real(rest); break;
    case Act::init_freq: rec.init_freq = parse_real(rest); break;
    case Act::init_constant: rec.init_constant = parse_real(rest); break;
    case Act::init_constant_add:
        rec.init_constant = parse_real(rest);
        rec.phase_zero += rec.init_constant;
        set_zero_degrees(rec);
        break;
    case Act::storage_mode: rec.storage_mode = whole_part(parse_real(rest)); break;
    case Act::detection_bw: rec.detect_bw = parse_int(rest); break;
    case Act::use_delay_f: rec.use_delay_f = parse_int(rest); break;
    case Act::data_points:
        rec.points = parse_int(rest);
        // A count used as written holds every stored value, so the rounding note is cleared.
        rec.stored_points = 0;
        break;
    case Act::data_points_rounded: set_rounded_point_count(parse_int(rest), rec); break;
    case Act::storage_type:
        // "int" is tested before "double"; any other text, an empty one included, means float32.
        if (rest.find("int") != std::string::npos)
            st.encoding = SampleEncoding::int16;
        else if (rest.find("double") != std::string::npos)
            st.encoding = SampleEncoding::float64;
        else
            st.encoding = SampleEncoding::float32;
        break;
    case Act::collection_mode: rec.sed = rest.find("SED") != std::string::npos ? 1 : 0; break;
    case Act::voltage_scale:
        st.voltage_scale = parse_real(rest);
        if (st.voltage_scale == 0) {
            MessagePopup("error",
                         "Experiment script error voltage scale was set to zero. Reset to 1.0.");
            st.voltage_scale = 1.0;
        }
        break;
    case Act::dbandwidth:
    case Act::bandwidth: {
        double bw = parse_real(rest);
        // A value of 1 or less leaves the bandwidth the record already had.
        if (bw > 1)
            rec.bandwidth = bw;
        break;
    }
    case Act::relative_x: {
        double x = parse_real(rest);
        // Only a positive value replaces the record's relative_x.
        if (x > 0)
            rec.relative_x = x;
        break;
    }
    case Act::calibration_type:
        // The stated type is read and not used: every TAVIX header gives the two-term law.
        parse_int(rest);
        rec.cal_type = cal_two_term;
        break;
    case Act::coeff0: rec.cal_a = parse_real(rest); break;
    case Act::coeff1: rec.cal_b = parse_real(rest); break;
    case Act::phased_zero:
        rec.phase_zero = parse_real(rest);
        set_zero_degrees(rec);
        st.phased_zero_seen = true;
        break;
    case Act::phased_first:
        rec.phase_first = parse_real(rest);
        st.phased_first_seen = true;
        break;
    case Act::phased_intercept:
        rec.phase_intercept = whole_part(parse_real(rest));
        st.phased_intercept_seen = true;
        break;
    case Act::domain: rec.domain = parse_int(rest); break;
    case Act::phased_datacount:
        rec.phased_count = parse_int(rest);
        // The phased count also becomes the record's point count.
        rec.points = rec.phased_count;
        break;
    case Act::detect_mode_any: rec.detect_mode = whole_part(parse_real(rest)); break;
    case Act::detect_mode_limited: {
        int m = whole_part(parse_real(rest));
        // e.g. 3 (heterodyne above) becomes 0 in these versions.
        rec.detect_mode = (m == 1 || m == 2) ? m : 0;
        break;
    }
    // Recognised so that the line is taken and cut; the value is not stored.
    case Act::number_of_bits: break;
    case Act::trap_voltage: rec.trap_voltage = parse_real(rest); break;
    case Act::ref_freq: rec.ref_freq = parse_real(rest); break;
    case Act::parent_mass: rec.parent_mass = parse_real(rest); break;
    case Act::comment: read_comment_block(file, line, st); break;
    case Act::collected_on: rec.collected_on = text_field(rest, 99); break;
    case Act::project_code: rec.project_code = text_field(rest, 9); break;
    case Act::collected_by: rec.collected_by = text_field(rest, 101); break;
    case Act::date: rec.date = parse_int(rest); break;
    }
}

}  // namespace

// Walks the version's groups in order; within a group, each alternative tests its keywords and
// applies each one it finds. The first alternative that found anything ends the call, so later
// groups never see that line. A found keyword that does not keep the line replaces `line` with the
// text after it, and that remainder is what is_end_of_header then tests.
void apply_header_line(std::string& line, TavixVersion version, std::FILE* file, ScanParams& rec,
                       TavixHeaderState& state)
{
    for (const Group& group : table_of(version)) {
        for (const Alternative& alt : group) {
            bool taken = false;
            for (const Keyword& kw : alt) {
                // Excitation values count only inside a "Phase Parameters:" block.
                if (is_excitation(kw.act) && rec.phase_params != 1)
                    continue;
                std::size_t pos = find_keyword(line, kw.text, kw.exact_case);
                if (pos == std::string::npos)
                    continue;
                taken = true;
                std::string rest = line.substr(pos + std::char_traits<char>::length(kw.text));
                if (!keeps_line(kw.act))
                    line = rest;
                apply(kw.act, rest, file, line, rec, state);
            }
            if (taken)
                return;
        }
    }
}

// Case is ignored either way. Version 4 needs the marker at the start of the line, while older
// versions take it anywhere in the line.
bool is_end_of_header(const std::string& line, TavixVersion version, const char* marker)
{
    // A processed SED file written from a version 4 header ends it with "Real Data:".
    if (version == TavixVersion::v40)
        return starts_with_keyword(line, marker, false) ||
               (std::string_view(marker) == "Data:" &&
                starts_with_keyword(line, "Real Data:", false));
    return find_keyword(line, marker, false) != std::string::npos;
}

// The line passed in goes through the keyword tables before the marker test, so the marker line's
// own keywords are applied. True leaves the marker line, as cut, in `line`. False means a failed
// read, with state.line_too_long set when the line was too long.
bool parse_tavix_header(std::FILE* file, std::string& line, TavixVersion version,
                        const char* marker, ScanParams& rec, TavixHeaderState& state)
{
    for (;;) {
        apply_header_line(line, version, file, rec, state);
        if (state.line_too_long)
            return false;
        if (is_end_of_header(line, version, marker))
            return true;
        const int n = Get_Next_Line(file, line);
        if (n < 0) {
            state.line_too_long = n == line_too_long;
            return false;
        }
    }
}

void set_rounded_point_count(int n, ScanParams& rec)
{
    rec.stored_points = 0;
    // The two large counts are taken up to the next power of two: 32,000,000 becomes 33,554,432
    // (2^25) and 16,000,000 becomes 16,777,216 (2^24). stored_points keeps the count the file
    // holds; any other count is used as given.
    if (n == 32000000) {
        rec.points = 33554432;
        rec.stored_points = n;
    } else if (n == 16000000) {
        rec.points = 16777216;
        rec.stored_points = n;
    } else {
        rec.points = n;
    }
}

// Splits a value into a mantissa and a power of ten, e.g. 4750 gives 4.75 and 3, and -0.02 gives
// -2 and -2.
void split_decimal(double value, double& mantissa, int& exponent)
{
    // Zero has no logarithm, and infinities and NaN have no finite power, so each is returned as
    // it is with exponent 0.
    if (value == 0 || !std::isfinite(value)) {
        mantissa = value;
        exponent = 0;
        return;
    }
    exponent = whole_part(std::round(std::floor(std::log10(std::fabs(value)))));
    mantissa = value / std::pow(10.0, exponent);
}
