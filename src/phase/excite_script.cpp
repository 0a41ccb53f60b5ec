#include "phase/excite_script.h"

#include "datafiles/conversions.h"
#include "datafiles/datafiles_state.h"
#include "datafiles/packed_files.h"
#include "datafiles/tavix_text.h"
#include "phase/phase_state.h"
#include "platform/base/console.h"
#include "platform/base/files.h"
#include "platform/base/no_copy.h"
#include "platform/base/popups.h"
#include "platform/base/regular_file.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace {

// What one scan found. Frequencies in Hz, rate in Hz/us, times in seconds.
struct ExciteScript {
    double last_time = 0;
    double delay = 0;
    double pre_excite = 0;
    double loops = 1;
    double low = 0;
    double high = 0;
    double rate = 0;
    double detect_bw = 0;
    std::string mode;
};

enum class ScanEnd {
    detect_or_data,  // the first "detect:" or "Data:" line
    data_only,       // "Data:" only; "detect:" stops the delay sum
};

bool has(std::string_view line, std::string_view keyword)
{
    return find_keyword(line, keyword, false) != std::string_view::npos;
}

// The number that starts right after `keyword`; false when the line does not hold it.
bool value_after(std::string_view line, std::string_view keyword, double& value)
{
    const std::size_t at = find_keyword(line, keyword, false);
    if (at == std::string_view::npos)
        return false;
    value = parse_real(line.substr(at + keyword.size()));
    return true;
}

// Only a mode naming chirp and not SWIFT counts, both in any case.
bool is_chirp(const std::string& mode) { return has(mode, "chirp") && !has(mode, "swift"); }

double duration_of(const ExciteScript& s)
{
    return s.loops * std::fabs(s.high - s.low) / s.rate / 1e6;
}

bool is_packed_name(const std::string& path)
{
    return path.size() >= 2 && path[path.size() - 2] == '.' &&
           (path.back() == 'Z' || path.back() == 'z');
}

// Unpacked copies of packed files, kept while a run is alive: nameless files held open, so
// nothing is left in TEMP by a killed run and nothing there can be swapped in by name.
struct PackedCopies {
    std::mutex mutex;
    int runs = 0;
    std::map<std::string, std::FILE*> copies;  // archive path -> unpacked copy
};

PackedCopies& packed_copies()
{
    static PackedCopies p;
    return p;
}

// A reader of its own on a copy that a run keeps (each scan has its own position; the copy
// has no name to reopen by).
std::FILE* reopen(std::FILE* copy)
{
    return std::fopen(("/proc/self/fd/" + std::to_string(::fileno(copy))).c_str(), "rb");
}

// The text of a data file, opened for a scan; a packed file through its unpacked copy.
class ScriptText : NoCopy {
public:
    explicit ScriptText(const std::string& path)
    {
        if (!(winzip_on && is_packed_name(path))) {
            // A FIFO put at the name would hold the scan for ever: only a regular file is read.
            std::string reason;
            file_ = open_regular_file(path, reason);
        } else {
            PackedCopies& p = packed_copies();
            std::lock_guard lock(p.mutex);
            auto it = p.copies.find(path);
            if (it != p.copies.end()) {
                file_ = reopen(it->second);
            } else {
                std::FILE* copy = unpack_nameless(path);
                if (!copy)
                    return;
                if (p.runs > 0) {
                    p.copies[path] = copy;
                    file_ = reopen(copy);
                } else {
                    file_ = copy;
                }
            }
        }
        if (!file_)
            MessagePopup("File Input Error", "Cannot open " + path);
    }
    ~ScriptText()
    {
        if (file_)
            std::fclose(file_);
    }

    std::FILE* file() const { return file_; }

private:
    std::FILE* file_ = nullptr;
};

void report_no_data_marker() { MessagePopup("File Input Error", "No Data Marker Found"); }

// The script scan. 0, or -1 after a reported file error (`s` is then incomplete).
int scan_script(const std::string& path, ScanEnd end, bool print_detect_bw, ExciteScript& s)
{
    ScriptText text(path);
    if (!text.file())
        return -1;
    bool accumulating = true;
    bool skipping = false;
    std::string line;
    for (;;) {
        if (Get_Next_Line(text.file(), line) < 0) {
            report_no_data_marker();
            return -1;
        }
        if (has(line, "disabled event")) {
            skipping = true;
            if (accumulating)
                s.delay -= s.last_time;
        }
        if (has(line, "endevent:"))
            skipping = false;
        // A disabled event is passed over whole, its "Data:" lines included.
        if (skipping)
            continue;
        if (has(line, "excite:")) {
            s.delay = 0;
            s.pre_excite = s.last_time;
        }
        if (value_after(line, "time:", s.last_time) && accumulating)
            s.delay += s.last_time;
        if (const std::size_t at = find_keyword(line, "emode:", false); at != std::string::npos)
            s.mode = line.substr(at + 6);
        value_after(line, "lowfreq:", s.low);
        value_after(line, "highfreq:", s.high);
        value_after(line, "sweeprate:", s.rate);
        value_after(line, "loops:", s.loops);
        if (has(line, "detect:")) {
            s.delay -= s.last_time;
            accumulating = false;
            if (end == ScanEnd::detect_or_data)
                return 0;
        }
        if (value_after(line, "dbandwidth:", s.detect_bw) && print_detect_bw)
            console_printf("dband_width = %f\n", s.detect_bw);
        if (has(line, "Data:"))
            return 0;
    }
}

// The manual-excite panel's values as a scan would have found them.
ExciteScript from_manual(const ManualExcite& m)
{
    ExciteScript s;
    s.mode = "chirp";
    s.low = m.low_freq;
    s.high = m.high_freq;
    s.rate = m.sweep_rate;
    s.delay = m.delay_ms * 0.001;
    s.detect_bw = m.detect_bw;
    return s;
}

// The excitation from the panel when allowed and switched on, otherwise from the file.
int read_excitation(const ScanParams& entry, bool allow_manual, ScanEnd end, bool print_detect_bw,
                    ExciteScript& s)
{
    ManualExcite m;
    if (allow_manual && manual_excite_on(m)) {
        s = from_manual(m);
        return 0;
    }
    return scan_script(entry.path, end, print_detect_bw, s);
}

// A whole number held to the int range (0 for not-a-number): sweep values are not checked, and
// a zero rate or bandwidth must not turn into an undefined conversion.
int whole_index(double v)
{
    if (std::isnan(v))
        return 0;
    return static_cast<int>(std::clamp(v, double(std::numeric_limits<int>::min()),
                                       double(std::numeric_limits<int>::max())));
}

void put(double* out, double value)
{
    if (out)
        *out = value;
}

double excite_time(const ScanParams& entry, bool allow_manual, double* high, double* low,
                   double* rate, double* delay, double* detectBw, int computeDuration)
{
    ExciteScript s;
    if (read_excitation(entry, allow_manual, ScanEnd::detect_or_data, true, s) != 0)
        return -1;
    if (!is_chirp(s.mode))
        return s.pre_excite;
    put(high, s.high);
    put(low, s.low);
    put(rate, s.rate);
    put(delay, s.delay);
    put(detectBw, s.detect_bw);
    return computeDuration ? duration_of(s) : s.pre_excite;
}

// The script's last "lowfreq:" and "highfreq:" up to "Data:" (1.0 when absent). 0 or -1.
int scan_band(const std::string& path, double& low, double& high)
{
    ScriptText text(path);
    if (!text.file())
        return -1;
    std::string line;
    for (;;) {
        if (Get_Next_Line(text.file(), line) < 0) {
            report_no_data_marker();
            return -1;
        }
        value_after(line, "lowfreq:", low);
        value_after(line, "highfreq:", high);
        if (has(line, "Data:"))
            return 0;
    }
}

}  // namespace

double GetExciteTime(const ScanParams& entry, double* high, double* low, double* rate,
                     double* delay, double* detectBw, int computeDuration)
{
    return excite_time(entry, true, high, low, rate, delay, detectBw, computeDuration);
}

double GetExciteTime4(const ScanParams& entry, double* high, double* low, double* rate,
                      double* delay, double* detectBw, int computeDuration)
{
    return excite_time(entry, false, high, low, rate, delay, detectBw, computeDuration);
}

double GetExciteTime2(const ScanParams& entry, double* high, double* low, double* rate,
                      double* delay, double* detectBw)
{
    ExciteScript s;
    if (read_excitation(entry, true, ScanEnd::data_only, false, s) != 0)
        return -1;
    if (!is_chirp(s.mode))
        return 0;
    if (high) {
        *high = s.high;
        put(low, s.low);
        put(rate, s.rate);
        put(delay, s.delay);
        put(detectBw, s.detect_bw);
    }
    return duration_of(s);
}

double GetExciteTime3(ScanParams* sp)
{
    if (!sp)
        return -1;
    ExciteScript s;
    if (read_excitation(*sp, true, ScanEnd::data_only, false, s) != 0)
        return -1;
    if (!is_chirp(s.mode))
        return 0;
    sp->init_freq = s.low;
    sp->final_freq = s.high;
    sp->sweep_rate = s.rate;
    sp->delay = s.delay;
    return duration_of(s);
}

int GetExciteMaxMinfromScript(double* mzHigh, double* mzLow, const ScanParams& entry, int useGiven,
                              double lowFreq, double highFreq)
{
    double low = 1.0, high = 1.0;
    if (useGiven) {
        low = lowFreq;
        high = highFreq;
    } else if (scan_band(entry.path, low, high) != 0) {
        return -1;
    }
    const ScanParams copy = entry;
    double mz_low = 0, mz_high = 0;
    Freq_tomass(&low, &mz_low, 1, copy);
    Freq_tomass(&high, &mz_high, 1, copy);
    put(mzHigh, std::max(mz_low, mz_high));
    put(mzLow, std::min(mz_low, mz_high));
    return 0;
}

int GetExciteConditions(int* firstPoint, int* lastPoint, double* hzPerPoint,
                        const ScanParams& entry)
{
    double low = 1.0, high = 1.0;
    if (scan_band(entry.path, low, high) != 0)
        return -1;
    double p_low = 0, p_high = 0;
    Freq_topt(&low, &p_low, 1, entry);
    Freq_topt(&high, &p_high, 1, entry);
    if (firstPoint)
        *firstPoint = whole_index(std::floor(std::min(p_low, p_high)));
    if (lastPoint)
        *lastPoint = whole_index(std::ceil(std::max(p_low, p_high)));
    put(hzPerPoint, entry.bandwidth / entry.points);
    return 0;
}

int Time_topt(const ScanParams& entry, double seconds)
{
    return whole_index(std::ceil(2.0 * seconds * entry.bandwidth));
}

ExciteScanRun::ExciteScanRun()
{
    PackedCopies& p = packed_copies();
    std::lock_guard lock(p.mutex);
    ++p.runs;
}

ExciteScanRun::~ExciteScanRun()
{
    PackedCopies& p = packed_copies();
    std::lock_guard lock(p.mutex);
    if (--p.runs > 0)
        return;
    for (const auto& [archive, copy] : p.copies)
        std::fclose(copy);
    p.copies.clear();
}
