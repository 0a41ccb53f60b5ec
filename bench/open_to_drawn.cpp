// Open-to-drawn: a TAVIX transient of 2^22 float samples opened as File > Open opens it (the
// program wired as it runs, offscreen, the preference file applied to the new window with
// PROCESSTAVIX=1, so the transient is processed on opening), timed from the open call to the end
// of the first paint of its graph after the call returns. Warm: the same file is opened again on
// every iteration (the file in the page cache, the plans and work buffers of the chain kept), and
// the spectrum is closed between iterations (not timed). Target: under 25 ms, and at most 8 ms
// beyond the chain.
// Counters, medians over the iterations:
//   total_ms    the open call and the event loop up to the end of the first paint
//   beyond_ms   total_ms less the chain's own run inside it (taken iteration by iteration)
//   in_open_chain_ms  that run of the chain
//   read_ms     the reader (Get_Tavix_Data)
//   process_ms  the process step of the open (chain, zoom, m/z view, cursors)
//   chain_ms    the chain alone (Process_Data), run on a copy of the transient just before the
//               process step; the copy and that run are not part of total_ms
//   open_ms     the open call less the read and the process step (table entry, window, display,
//               preference file)
//   rest_ms     from the return of the open call to the end of the first paint
//   early_paints  graph paints during the open call (each one a redraw before the spectrum)
//   load        the one-minute load average at the end
#include "paired.h"

#include "app/wiring.h"
#include "datafiles/conversions.h"
#include "datafiles/datafiles_state.h"
#include "datafiles/tavix_reader.h"
#include "panels/panel_resources.h"
#include "platform/base/popup_responder.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/ui.h"
#include "process/process_chain.h"
#include "shell/preference_panel.h"
#include "shell/process_menu.h"
#include "shell/shell_state.h"
#include "shell/spectrum_table.h"
#include "shell/startup.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int points = 1 << 22;

double ms_since(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The transient file and the preference file in a folder of their own.
struct BenchFiles {
    std::string dir, data, preferences;
    BenchFiles()
    {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "tavix-open-bench-XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        dir = mkdtemp(buf.data());
        data = dir + "/transient.dat";
        preferences = dir + "/preferences.txt";
        std::FILE* f = std::fopen(data.c_str(), "wb");
        const std::string header =
            "Halvoran Data File v4.00\nData Points: " + std::to_string(points) +
            "\nStorage Type: float\nBandwidth: 2000000\nData:\n";
        std::fwrite(header.data(), 1, header.size(), f);
        // Two decaying tones over noise-free offset: a plain FT-ICR transient.
        std::vector<float> v(points);
        const double two_pi = 2.0 * std::numbers::pi;
        for (int j = 0; j < points; ++j) {
            const double t = double(j) / points;
            v[j] = float(300.0 + 80.0 * std::sin(two_pi * 0.113 * points * t) * std::exp(-2.0 * t) +
                         40.0 * std::sin(two_pi * 0.271 * points * t) * std::exp(-3.0 * t));
        }
        std::fwrite(v.data(), sizeof(float), v.size(), f);
        std::fclose(f);
        f = std::fopen(preferences.c_str(), "wb");
        const std::string pref = "[Preference File]\r\nPROCESSTAVIX=1\r\n";
        std::fwrite(pref.data(), 1, pref.size(), f);
        std::fclose(f);
    }
    ~BenchFiles() { std::filesystem::remove_all(dir); }
};

// Catches the paints of graph controls: each one is dispatched from inside the filter so that
// the time when it ends is known.
class PaintClock : public QObject {
public:
    bool armed = false;
    int early = 0;  // paints while not armed
    bool painted = false;
    Clock::time_point ended;

protected:
    bool eventFilter(QObject* obj, QEvent* e) override
    {
        if (e->type() != QEvent::Paint || dispatching_ || !obj->inherits("GraphWidget"))
            return false;
        if (!armed) {
            ++early;
            return false;
        }
        dispatching_ = true;
        QCoreApplication::sendEvent(obj, e);
        dispatching_ = false;
        if (!painted) {
            painted = true;
            ended = Clock::now();
        }
        return true;
    }

private:
    bool dispatching_ = false;
};

struct Split {
    std::vector<double> total, beyond, in_open_chain, read, process, chain, open, rest;
};

void close_all()
{
    for (int i = 0; i < kSpectrumSlots; ++i)
        if (panels[i].in_use) {
            set_active_entry(i);
            Close_Active_Spectrum();
        }
    set_active_entry(-1);
}

void BM_OpenToDrawn(benchmark::State& state)
{
    static BenchFiles files;
    PopupResponder popups;  // none expected; any shows in the counters
    shell_settings.autoload = 1;
    shell_settings.preference_file_path = files.preferences;
    project_dir = files.dir;  // the recent-file list goes beside the transient

    double read_ms = 0, process_ms = 0, chain_ms = 0, aside_ms = 0;
    OpenerSpec opener = tavix_opener();
    opener.reader = [&](const std::string& path, ScanParams* s) {
        const auto t0 = Clock::now();
        const int status = Get_Tavix_Data(path, s);
        read_ms = ms_since(t0);
        return status;
    };
    // The process step of the open, and the chain alone on a copy just before it.
    const std::function<void()> process = process_command();
    process_command() = [&] {
        const auto a0 = Clock::now();
        if (active_spectrum) {
            ScanParams copy = *active_spectrum;
            const auto c0 = Clock::now();
            Process_Data(&copy);
            chain_ms = ms_since(c0);
        }
        aside_ms = ms_since(a0);
        const auto t0 = Clock::now();
        process();
        process_ms = ms_since(t0);
    };

    PaintClock clock;
    qApp->installEventFilter(&clock);
    Split split;
    bool failed = false;
    auto once = [&](bool counted) {
        close_all();
        ProcessSystemEvents();
        read_ms = process_ms = chain_ms = aside_ms = 0;
        clock.armed = false;
        clock.painted = false;
        clock.early = 0;
        const auto t0 = Clock::now();
        const int entry = open_spectrum_path(opener, files.data, parent_panel);
        const auto t1 = Clock::now();
        clock.armed = true;
        const auto give_up = t1 + std::chrono::seconds(5);
        while (!clock.painted && Clock::now() < give_up)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (entry < 0 || !clock.painted || panels[entry].spectrum.domain == domain_transient) {
            failed = true;
            return 0.0;
        }
        const double open_call = std::chrono::duration<double, std::milli>(t1 - t0).count();
        const double in_open_chain = last_chain_time().count() * 1e3;
        const double total =
            std::chrono::duration<double, std::milli>(clock.ended - t0).count() - aside_ms;
        if (counted) {
            split.total.push_back(total);
            split.beyond.push_back(total - in_open_chain);
            split.in_open_chain.push_back(in_open_chain);
            split.read.push_back(read_ms);
            split.process.push_back(process_ms);
            split.chain.push_back(chain_ms);
            split.open.push_back(open_call - aside_ms - read_ms - process_ms);
            split.rest.push_back(
                std::chrono::duration<double, std::milli>(clock.ended - t1).count());
        }
        return total;
    };
    once(false);  // plans, buffers, window resources
    for (auto _ : state) {
        const double total = once(true);
        if (failed)
            break;
        state.SetIterationTime(total / 1e3);
    }
    qApp->removeEventFilter(&clock);
    process_command() = process;
    close_all();
    if (failed) {
        state.SkipWithError("the transient did not open processed and drawn");
        return;
    }
    auto median = [](const std::vector<double>& v) { return paired_quantile(v, 0.5); };
    state.counters["total_ms"] = median(split.total);
    state.counters["total_q1"] = paired_quantile(split.total, 0.25);
    state.counters["total_q3"] = paired_quantile(split.total, 0.75);
    state.counters["beyond_ms"] = median(split.beyond);
    state.counters["beyond_q1"] = paired_quantile(split.beyond, 0.25);
    state.counters["beyond_q3"] = paired_quantile(split.beyond, 0.75);
    state.counters["in_open_chain_ms"] = median(split.in_open_chain);
    state.counters["read_ms"] = median(split.read);
    state.counters["process_ms"] = median(split.process);
    state.counters["chain_ms"] = median(split.chain);
    state.counters["open_ms"] = median(split.open);
    state.counters["rest_ms"] = median(split.rest);
    state.counters["early_paints"] = clock.early;
    state.counters["popups"] = double(popups.log().size());
    state.counters["load"] = one_minute_load();
}

BENCHMARK(BM_OpenToDrawn)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

// Kilobytes of a line of /proc/self/status ("VmRSS:", "VmHWM:").
long status_kb(const char* key)
{
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long kb = -1;
    const std::size_t len = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, len) == 0)
            kb = std::strtol(line + len, nullptr, 10);
    std::fclose(f);
    return kb;
}

// Peak memory of opening and drawing a profile spectrum with its own m/z axis, as an mzML scan
// arrives (m/z as doubles, intensities as floats), shown in its window until the first paint.
// 2^24 points by default; TAVIX_OWN_AXIS_LOG2=27 runs the large case (1.5 GB of arrays; the
// whole open must stay within 2.2 GB).
// Counters: spectrum_MB (its two arrays), peak_MB (the process's peak resident memory, reset
// before the open), added_MB (the peak less the memory before the open), added_per_spectrum.
void BM_OwnAxisOpenMemory(benchmark::State& state)
{
    const char* log2 = std::getenv("TAVIX_OWN_AXIS_LOG2");
    const int count = 1 << (log2 ? std::atoi(log2) : 24);
    OpenerSpec opener = xcalibur_opener();
    opener.add_to_recent = false;
    opener.reader = [count](const std::string& path, ScanParams* s) {
        Set_Default_Parameters(s);
        s->path = path;
        s->domain = domain_explicit_mz;
        s->points = count;
        s->x_axis.resize(count);
        s->data.resize(count);
        for (int i = 0; i < count; ++i) {
            s->x_axis[i] = 150.0 + 1850.0 * i / count;
            s->data[i] = float(1.0 + (i % 4093 == 0 ? 500.0 : std::fabs(std::sin(i * 1e-3))));
        }
        return 0;
    };
    PopupResponder popups;        // none expected; any shows in the counters
    shell_settings.autoload = 0;  // no preference file: the window as the opener leaves it
    PaintClock clock;
    qApp->installEventFilter(&clock);
    double peak_mb = 0, added_mb = 0;
    bool failed = false;
    for (auto _ : state) {
        close_all();
        ProcessSystemEvents();
        clock.armed = true;
        clock.painted = false;
        if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", f);  // the peak starts again from what is resident now
            std::fclose(f);
        }
        const long before = status_kb("VmRSS:");
        const auto t0 = Clock::now();
        const int entry = open_spectrum_path(opener, "/data/profile.mzML", parent_panel);
        while (entry >= 0 && !clock.painted && Clock::now() < t0 + std::chrono::seconds(60))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(ms_since(t0) / 1e3);
        if (entry < 0 || !clock.painted || panels[entry].axis_mode != AXIS_EXPLICIT_MASS) {
            failed = true;
            break;
        }
        peak_mb = status_kb("VmHWM:") / 1024.0;
        added_mb = (status_kb("VmHWM:") - before) / 1024.0;
    }
    qApp->removeEventFilter(&clock);
    close_all();
    if (failed) {
        state.SkipWithError(("the spectrum did not open and draw: " + popups.last().text).c_str());
        return;
    }
    const double spectrum_mb = count * (sizeof(double) + sizeof(float)) / (1024.0 * 1024.0);
    state.counters["points"] = count;
    state.counters["spectrum_MB"] = spectrum_mb;
    state.counters["peak_MB"] = peak_mb;
    state.counters["added_MB"] = added_mb;
    state.counters["added_per_spectrum"] = added_mb / spectrum_mb;
    state.counters["popups"] = double(popups.log().size());
    state.counters["load"] = one_minute_load();
}

BENCHMARK(BM_OwnAxisOpenMemory)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ui_start(argc, argv);
    register_panel_resources();
    connect_program();
    SetupAnalysisPanels();
    display_panel(parent_panel);
    ProcessSystemEvents();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
