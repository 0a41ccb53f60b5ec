/*
 * Builds the text replies of the local data server. Values are written as space-separated
 * fixed-point numbers, forward or last-to-first, and Y data is scaled to percent of the largest
 * value in the range. DDE_Callback makes a whole reply at once for the Data, Screen_Data and
 * Screen_View topics. DdeReplyStream sends the large replies in pieces through next(). Before each
 * piece, same_source checks that the record or view it reads has not been replaced or shrunk;
 * requests it does not stream fall back to DDE_Callback's full text. parse_data_item and
 * scan_int_at read the "name:first,last" item form.
 */
#include "shell/dde_replies.h"

#include "datafiles/conversions.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// One value as the reply writes it: rounded to a 4-byte float, fixed-point, one blank after.
void append_value(std::string& out, double v)
{
    // A float takes at most a sign, 39 digits, the point, 6 decimals and the space: 48 characters.
    char buf[64];
    // Rounding through float first means 1.23456789 is written as "1.234568 ".
    const int n = std::snprintf(buf, sizeof buf, "%f ", static_cast<double>(static_cast<float>(v)));
    // The length is capped at the buffer's contents, so a truncated snprintf never appends past
    // them.
    if (n > 0)
        out.append(buf, std::min(static_cast<size_t>(n), sizeof buf - 1));
}

// Forward sends index 0 first; otherwise the values go out last to first.
template <class T>
std::string send_in_order(std::span<const T> values, int forward)
{
    std::string out;
    out.reserve(values.size() * 12);
    if (forward)
        for (const T& v : values)
            append_value(out, static_cast<double>(v));
    else
        for (size_t k = values.size(); k-- > 0;)
            append_value(out, static_cast<double>(values[k]));
    return out;
}

// The match ignores case, so "BandWidth" and "bandwidth" both count.
bool contains_bandwidth(std::string_view name)
{
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("bandwidth") != std::string::npos;
}

// Reads an integer as a scan of "%d" would: blanks skipped, an optional sign, digits. False
// when there is no number or it does not fit an int.
bool scan_int_at(std::string_view text, size_t& pos, int& value)
{
    size_t at = pos;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    long long v = 0;
    size_t digits = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at, ++digits) {
        v = v * 10 + (text[at] - '0');
        // Stops once the magnitude passes 2147483648, the size of INT32_MIN, so the accumulator
        // cannot overflow on long digit runs.
        if (v > 2147483648LL)
            return false;
    }
    if (digits == 0)
        return false;
    v = negative ? -v : v;
    // "-2147483648" passes here, while "2147483648" is rejected.
    if (v > INT32_MAX || v < INT32_MIN)
        return false;
    value = static_cast<int>(v);
    // pos moves only on success, so a failed scan leaves the caller's position unchanged.
    pos = at;
    return true;
}

// The values the record holds: its point count, never more than the array has.
int point_count(const ScanParams& s)
{
    // Clamps the count to the data actually held: 100 points over 80 stored values gives 80, and a
    // negative count gives 0.
    return std::max(
        0, std::min(s.points, static_cast<int>(std::min<size_t>(s.data.size(), INT32_MAX))));
}

// The visible range of a record as whole point indices, inside 0 .. count - 1; false when the
// record has no points.
bool visible_range(const DataRecord& r, int& lo, int& hi)
{
    const int n = point_count(r.spectrum);
    if (n <= 0)
        return false;
    // Truncates and clamps each bound, with NaN treated as 0. For example, x_min 12.7, x_max 3.2
    // and 10 points give lo 3 and hi 9.
    auto to_index = [n](double v) {
        if (std::isnan(v))
            return 0;
        return static_cast<int>(std::clamp(std::trunc(v), 0.0, static_cast<double>(n - 1)));
    };
    lo = to_index(std::min(r.x_min, r.x_max));
    hi = to_index(std::max(r.x_min, r.x_max));
    return true;
}

// Whether the trace drawn last runs forward: its last x is not greater than its first.
int drawn_forward(const ScreenView& view)
{
    // Only the x values covered by both view.count and the array are considered; an empty trace
    // counts as forward.
    const size_t count = std::min({static_cast<size_t>(std::max(view.count, 0)), view.x.size()});
    if (count == 0)
        return 1;
    return view.x[count - 1] <= view.x[0] ? 1 : 0;
}

}  // namespace

// max starts at 0, so a range with no positive value is sent as zeros. [2, 4] is sent as
// "100.000000 50.000000 ".
std::string DDE_Send_Relative(std::span<const float> values)
{
    float max = 0.0f;
    for (float v : values)
        if (v > max)
            max = v;
    std::string out;
    out.reserve(values.size() * 12);
    for (size_t k = values.size(); k-- > 0;) {
        const double v = static_cast<double>(values[k]);
        append_value(out, max > 0.0f ? 100.0 * v / static_cast<double>(max) : 0.0);
    }
    return out;
}

std::string DDE_Send_Data_Double(std::span<const double> values, int forward)
{
    return send_in_order(values, forward);
}

std::string DDE_Send_Data_Single(std::span<const float> values, int forward)
{
    return send_in_order(values, forward);
}

// Integers go out last to first, each followed by a blank.
std::string DDE_Send_Int(std::span<const int> values)
{
    std::string out;
    for (size_t k = values.size(); k-- > 0;)
        out += std::to_string(values[k]) + ' ';
    return out;
}

// Reads "name:first,last". "Y:10,20" sets first 10, last 20 and has_range; "Y:10" sets only first;
// "Y" is all name.
DataItem parse_data_item(std::string_view item)
{
    DataItem d;
    const size_t colon = item.find(':');
    d.name = std::string(item.substr(0, colon));
    if (colon == std::string_view::npos)
        return d;
    size_t pos = colon + 1;
    if (!scan_int_at(item, pos, d.first))
        return d;
    while (pos < item.size() && std::isspace(static_cast<unsigned char>(item[pos])))
        ++pos;
    // Without a comma after the first number, there is no range.
    if (pos >= item.size() || item[pos] != ',')
        return d;
    ++pos;
    d.has_range = scan_int_at(item, pos, d.last);
    return d;
}

namespace {

// The m/z of the points first .. first + n - 1 of a record, by its calibration.
void screen_x_values(const DataRecord& r, long long first, int n, double* mz)
{
    // Converts point indices to m/z through the calibration. An index covered by the record's own
    // x_axis takes that value instead.
    std::vector<double> points(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k)
        points[static_cast<size_t>(k)] = static_cast<double>(first + k);
    Pt_tomass(points.data(), mz, n, r.spectrum);
    // A spectrum with its own m/z axis (an mzML scan): its values, as the graph draws them.
    const std::vector<double>& axis = r.spectrum.x_axis;
    for (int k = 0; k < n; ++k)
        if (first + k >= 0 && static_cast<size_t>(first + k) < axis.size())
            mz[k] = axis[static_cast<size_t>(first + k)];
}

// Values scanned for the largest per piece of a relative reply: a few milliseconds.
constexpr long long kScanPerPiece = 1 << 22;

}  // namespace

// Remembers the record, its data pointer and size, and the view's pointers and count, so
// same_source can later detect replacement.
DdeReplyStream::DdeReplyStream(std::string_view topic, std::string_view item,
                               const DataRecord* current, const ScreenView& view)
    : record_(current), view_x_(view.x.data()), view_y_(view.y.data()), view_count_(view.count)
{
    if (current) {
        data_ = current->spectrum.data.data();
        data_size_ = current->spectrum.data.size();
    }
    // Relative replies always run last to first; a last below first gives a count of 0.
    auto relative = [this](long long first, long long last) {
        source_ = Source::relative;
        forward_ = false;  // last to first
        first_ = first;
        count_ = std::max(0LL, last - first + 1);
    };
    if (topic == "Data" && current) {
        const DataItem d = parse_data_item(item);
        if (!d.name.empty() && (d.name[0] == 'Y' || d.name[0] == 'y')) {
            // A Y item without a range leaves the stream as empty text, which matches
            // DDE_Callback's empty reply.
            if (d.has_range)
                relative(std::max<long long>(d.first, 0),
                         std::min<long long>(d.last, point_count(current->spectrum) - 1LL));
            return;
        }
    } else if (topic == "Screen_Data" && current && (item == "X Data" || item == "Y Data")) {
        int lo = 0, hi = -1;
        // A record with no points also leaves the stream as empty text.
        if (!visible_range(*current, lo, hi))
            return;
        if (item == "Y Data") {
            relative(lo, hi);
            return;
        }
        source_ = Source::screen_x;
        first_ = lo;
        count_ = hi - lo + 1;
        forward_ = drawn_forward(view) != 0;
        return;
    } else if (topic == "Screen_View" && (item == "X Data" || item == "Y Data")) {
        const bool x = item == "X Data";
        source_ = x ? Source::view_x : Source::view_y;
        count_ = static_cast<long long>(std::min(static_cast<size_t>(std::max(view.count, 0)),
                                                 x ? view.x.size() : view.y.size()));
        forward_ = drawn_forward(view) != 0;
        return;
    }
    // Any other request, including non-Y Data items such as bandwidth, is answered whole by
    // DDE_Callback.
    text_ = DDE_Callback(topic, item, current, view);
}

DdeReplyStream DdeReplyStream::with_text(std::string text)
{
    DdeReplyStream s;
    s.text_ = std::move(text);
    return s;
}

// The record source must still be the same array, at the same size, with first_ + count_ within
// its points; otherwise the indices could be stale.
bool DdeReplyStream::same_source(const DataRecord* current, const ScreenView& view) const
{
    switch (source_) {
    case Source::text: return true;
    case Source::relative:
    case Source::screen_x:
        return current == record_ && current && current->spectrum.data.data() == data_ &&
               current->spectrum.data.size() == data_size_ &&
               point_count(current->spectrum) >= first_ + count_;
    case Source::view_x:
    case Source::view_y:
        return view.count == view_count_ && view.x.data() == view_x_ && view.y.data() == view_y_ &&
               static_cast<long long>(source_ == Source::view_x ? view.x.size() : view.y.size()) >=
                   count_;
    }
    return false;
}

DdeReplyStream::Step DdeReplyStream::next(std::string& out, std::size_t budget,
                                          const DataRecord* current, const ScreenView& view)
{
    if (source_ == Source::text) {
        const size_t at = static_cast<size_t>(done_);
        // At least one byte per piece: a 10-byte text with budget 4 is sent as 4, 4, then 2.
        const size_t take = std::min(std::max<size_t>(budget, 1), text_.size() - at);
        out.append(text_, at, take);
        done_ += static_cast<long long>(take);
        return static_cast<size_t>(done_) < text_.size() ? Step::more : Step::done;
    }
    // A replaced or shrunk source ends the stream without writing anything to `out`.
    if (!same_source(current, view))
        return Step::changed;
    // About 12 bytes a value; at least one value a piece.
    const long long values = std::max<long long>(1, static_cast<long long>(budget / 12));
    const long long take = std::min(values, count_ - done_);
    // The index sent k-th: forward from the first, or back from the last.
    auto index = [this](long long k) { return forward_ ? first_ + k : first_ + count_ - 1 - k; };
    switch (source_) {
    case Source::relative: {
        // Relative to the largest of the range, found before any value is sent.
        if (scanned_ < count_) {
            const long long end = std::min(count_, scanned_ + kScanPerPiece);
            for (long long k = scanned_; k < end; ++k)
                max_ = std::max(max_, data_[first_ + k]);
            scanned_ = end;
            return Step::more;
        }
        for (long long k = done_; k < done_ + take; ++k) {
            const double v = static_cast<double>(data_[index(k)]);
            append_value(out, max_ > 0.0f ? 100.0 * v / static_cast<double>(max_) : 0.0);
        }
        break;
    }
    case Source::screen_x: {
        // Computed in rising order, sent in the order drawn.
        const long long lo = forward_ ? first_ + done_ : first_ + count_ - done_ - take;
        std::vector<double> mz(static_cast<size_t>(take));
        screen_x_values(*current, lo, static_cast<int>(take), mz.data());
        if (forward_)
            for (double v : mz)
                append_value(out, v);
        else
            for (size_t k = mz.size(); k-- > 0;)
                append_value(out, mz[k]);
        break;
    }
    case Source::view_x:
        for (long long k = done_; k < done_ + take; ++k)
            append_value(out, view.x[static_cast<size_t>(index(k))]);
        break;
    case Source::view_y:
        for (long long k = done_; k < done_ + take; ++k)
            append_value(out, static_cast<double>(view.y[static_cast<size_t>(index(k))]));
        break;
    case Source::text: break;
    }
    // The count advances only after the values were written.
    done_ += take;
    return done_ < count_ ? Step::more : Step::done;
}

// Unknown topics or items, and requests without the data they need, get an empty reply.
std::string DDE_Callback(std::string_view topic, std::string_view item, const DataRecord* current,
                         const ScreenView& view)
{
    if (topic == "Data") {
        if (!current)
            return {};
        const ScanParams& s = current->spectrum;
        const DataItem d = parse_data_item(item);
        if (!d.name.empty() && (d.name[0] == 'Y' || d.name[0] == 'y')) {
            // A Y item without a range sends nothing, since there is no default range.
            if (!d.has_range)
                return {};
            const int n = point_count(s);
            const long long first = std::max<long long>(d.first, 0);
            const long long last = std::min<long long>(d.last, static_cast<long long>(n) - 1);
            // A range lying wholly outside the data gives an empty reply.
            if (last < first)
                return {};
            return DDE_Send_Relative(std::span<const float>(s.data.data() + first,
                                                            static_cast<size_t>(last - first + 1)));
        }
        if (contains_bandwidth(d.name)) {
            const double bw = s.bandwidth;
            // Bandwidth is sent as one forward value.
            return DDE_Send_Data_Double(std::span<const double>(&bw, 1), 1);
        }
        return {};
    }
    if (topic == "Screen_Data") {
        if (!current)
            return {};
        int lo = 0, hi = -1;
        if (!visible_range(*current, lo, hi))
            return {};
        const int count = hi - lo + 1;
        const float* first = current->spectrum.data.data() + lo;
        // Count is the number of visible points, hi - lo + 1.
        if (item == "Count")
            return DDE_Send_Int(std::span<const int>(&count, 1));
        if (item == "X Data") {
            std::vector<double> mz(static_cast<size_t>(count));
            screen_x_values(*current, lo, count, mz.data());
            return DDE_Send_Data_Double(mz, drawn_forward(view));
        }
        if (item == "Y Data")
            return DDE_Send_Relative(std::span<const float>(first, static_cast<size_t>(count)));
        return {};
    }
    if (topic == "Screen_View") {
        // The x and y lengths are each limited by view.count and their own array size.
        const size_t nx = std::min(static_cast<size_t>(std::max(view.count, 0)), view.x.size());
        const size_t ny = std::min(static_cast<size_t>(std::max(view.count, 0)), view.y.size());
        if (item == "Count")
            return DDE_Send_Int(std::span<const int>(&view.count, 1));
        if (item == "X Data")
            return DDE_Send_Data_Double(view.x.first(nx), drawn_forward(view));
        if (item == "Y Data")
            return DDE_Send_Data_Single(view.y.first(ny), drawn_forward(view));
        return {};
    }
    return {};
}
