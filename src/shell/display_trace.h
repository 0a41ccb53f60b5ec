// What a graph window draws, worked out without touching a window: the axis modes, the
// extremes of the home and visible ranges, the reduction of long traces to two values per
// pixel column, the y scaling, and the range arithmetic of the zoom and axis commands.
#pragma once

#include "datafiles/conversions.h"
#include "platform/base/no_copy.h"
#include "shell/spectrum_table.h"

#include <string>
#include <vector>

// The x-axis label of a mode (AxisMode of datafiles/conversions.h).
const char* axis_label(int axis_mode);

// Columns of the m/z and frequency views once they are reduced (two values each).
inline constexpr int kSpectrumColumns = 2000;

// Smallest and largest of data[lo..hi] (inclusive, lo <= hi).
void min_max_span(const float* data, long lo, long hi, float* min, float* max);

// While one lives, the extremes of long ranges of samples come from per-block extremes, taken
// in one pass over the first long range asked for and kept until the last scope ends: a redraw
// then reads its samples once, and the zoom, axis and redraw steps of one command share that
// pass. Open one only around steps that leave every record's samples as they are.
class ExtremesScope : NoCopy {
public:
    ExtremesScope();
    ~ExtremesScope();
};

// The first point a view of the record shows: a spectrum's first point (its DC bin) is left
// out, a chromatogram's first scan is not.
double first_shown_point(const ScanParams& spectrum);
// Clamps the home range into the record and takes its extremes into y_min/y_max.
int Set_Global_MinMax(DataRecord* record);
// Orders and clamps the visible range and takes its extremes into local_y_min/local_y_max.
// The last sample of a spectrum is never inside the visible range; a chromatogram's last scan
// is.
int Set_Local_MinMax(DataRecord* record);

// The trace of the record's visible range in its axis mode, for a graph `width` pixels wide:
// point and time views reduce to 2*width values beyond 2*width points; m/z, frequency and
// explicit m/z views to 4000 beyond 4000. Runs Set_Local_MinMax first. Returns the count.
int build_display_trace(DataRecord* record, int width, std::vector<double>& x,
                        std::vector<float>& y);

// The reduced m/z trace: count/2 columns equally wide in m/z, each giving its smallest and
// its largest sample. x and y hold `count` values.
int Selective_Mass_Display(DataRecord* record, double* x, float* y, int count);

// The same for a record with its own ascending m/z axis: count/2 columns equally wide in m/z
// over the `n` visible samples from s0, each from the axis value at its first sample to the one
// at its last, with its smallest and largest sample. Neighbouring columns share their boundary
// sample, so a gap in the axis is drawn as the line across it.
int explicit_mass_columns(const ScanParams& s, long s0, long n, double* x, float* y, int count);

// What the Plot command exports of a record: its visible range in the window's x units, with
// positions kept fractional. Beyond 2*width points the point, time, frequency and m/z views
// give `width` columns (two values each, smallest then largest) as the display reduces them;
// a chromatogram is never reduced.
enum ExportTraceResult : int {
    export_trace_built = 0,
    export_trace_not_exported = 1,  // the peak-list and explicit m/z views export nothing
    export_trace_negative = -1,     // an m/z range of fewer than no points
};
int build_export_trace(const DataRecord& record, int width, std::vector<double>& x,
                       std::vector<float>& y);

struct YRange {
    double low = -1;
    double high = 1;
};
// Scales y in place for relative display and returns the y-axis range of the record's mode.
// A relative view of a record whose scaling extreme is 0 is drawn unscaled.
YRange scale_plot_values(const DataRecord& record, float* y, int count);

// Zoom to [lo, hi] given in the window's axis units (the zoom-in item).
void zoom_to_range(DataRecord* record, double lo, double hi);
// The full-display item: previous = visible, visible = home.
void zoom_display(DataRecord* record);
// The last item: the visible and previous ranges change places.
void zoom_last(DataRecord* record);
// Set to Current: home = visible, and the global extremes follow.
void zoom_set_current(DataRecord* record);
// The reset item: home = the whole record, previous = visible = home, global extremes again.
void zoom_reset(DataRecord* record);

// Outcome of an x-axis item of the plot menu.
struct AxisItemResult {
    bool accepted = false;
    std::string title;  // refusal message
    std::string text;
    bool reload_scan = false;  // Time on a stick spectrum: the scan's file must be read again
};
// Applies x-axis item 15..20 to the record (pan offset reset, domain and mode switched, the
// HIGHMASS limit on the first m/z view). `highmass` is the HIGHMASS setting.
AxisItemResult apply_axis_item(DataRecord* record, int item, double highmass);
// After a stick spectrum was reloaded for the time view: the whole new record is shown.
void reset_ranges_after_reload(DataRecord* record);
