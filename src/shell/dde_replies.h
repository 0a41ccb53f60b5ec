// What the local data server answers: plain functions from a request (topic and item), the
// current spectrum and the trace drawn last to the reply text. Values are written as 4-byte
// floats in fixed-point notation, each followed by one blank; no line breaks.
#pragma once

#include "shell/shell_state.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

// The trace drawn last, in any window (the screen-view buffers).
struct ScreenView {
    int count = 0;
    std::span<const double> x;
    std::span<const float> y;
};

// 100·v/max for each value, last to first; max is the largest of 0 and the values, and when no
// value is above 0 every value is sent as 0.
std::string DDE_Send_Relative(std::span<const float> values);
// Every value, first to last when `forward` is non-zero, last to first otherwise.
std::string DDE_Send_Data_Double(std::span<const double> values, int forward);
std::string DDE_Send_Data_Single(std::span<const float> values, int forward);
// Every value as an integer ("%i "), last to first.
std::string DDE_Send_Int(std::span<const int> values);

// The reply to one request. `current` is the current entry (null when none); "Data" and
// "Screen_Data" need one. Unknown topics and items, and requests that have nothing to send,
// give the empty text.
//   "Data", item "name:first,last": a name starting with Y or y sends the points first..last
//     (limited to the spectrum's points) relative to their largest; a name holding
//     "bandwidth" (any case) sends the bandwidth.
//   "Screen_Data": "Count", "X Data" (m/z of the visible points: the spectrum's own axis when
//     it has one, else its calibration), "Y Data" (relative values).
//   "Screen_View": "Count", "X Data", "Y Data" of the trace drawn last.
std::string DDE_Callback(std::string_view topic, std::string_view item, const DataRecord* current,
                         const ScreenView& view);

// The parts of a "Data" item: the name up to the first ':', then "first,last". has_range is
// false when the numbers are missing or malformed.
struct DataItem {
    std::string name;
    bool has_range = false;
    int first = 0;
    int last = 0;
};
DataItem parse_data_item(std::string_view item);

// A reply produced a piece at a time, so that a long one (a whole spectrum) neither holds the
// interface thread nor stands in memory as one text. Each piece reads the data as they stand
// then; a reply whose spectrum or trace has changed since it began cannot be finished.
class DdeReplyStream {
public:
    DdeReplyStream(std::string_view topic, std::string_view item, const DataRecord* current,
                   const ScreenView& view);
    // A reply of a text made beforehand.
    static DdeReplyStream with_text(std::string text);

    enum class Step { more, done, changed };
    // Appends the next piece of about `budget` bytes (at least one value) to `out`: `more` when
    // more follows, `done` with the last piece, `changed` (nothing appended) when the data read
    // have changed or gone.
    Step next(std::string& out, std::size_t budget, const DataRecord* current,
              const ScreenView& view);

private:
    DdeReplyStream() = default;
    enum class Source { text, relative, screen_x, view_x, view_y };
    bool same_source(const DataRecord* current, const ScreenView& view) const;

    Source source_ = Source::text;
    std::string text_;
    const DataRecord* record_ = nullptr;
    const float* data_ = nullptr;
    std::size_t data_size_ = 0;
    const double* view_x_ = nullptr;
    const float* view_y_ = nullptr;
    int view_count_ = 0;
    long long first_ = 0;  // the values sent: indices first_ .. first_ + count_ - 1
    long long count_ = 0;
    bool forward_ = true;
    long long done_ = 0;  // values (or text bytes) sent so far
    // The largest of 0 and the values, for relative replies: found first, a piece at a time.
    float max_ = 0.0f;
    long long scanned_ = 0;
};
