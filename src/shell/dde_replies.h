// What the local data server answers: plain functions from a request (topic and item), the
// current spectrum and the trace drawn last to the reply text. Values are written as 4-byte
// floats in fixed-point notation, each followed by one blank; no line breaks.
#pragma once

#include "shell/shell_state.h"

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
//   "Screen_Data": "Count", "X Data" (m/z of the visible points), "Y Data" (relative values).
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
