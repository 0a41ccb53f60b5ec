/*
 * Drives the transient simulator panel TTB. read_panel and read_ion_rows turn the controls and the
 * ion table into settings, and generate checks them, builds a transient, then writes it to a .dat
 * file and plots it, stores it in a spectrum entry, or both. Points, bandwidth and the damping
 * times derived from them are shared through simulator_state. The panel's first load, each
 * generation and Datacount_callback update them, and draw and Fill read them from there. The Fill
 * commands rewrite the ion table's rows in place.
 */
#include "acqview/ui/simulator_panel.h"

#include "acqview/acqview_state.h"
#include "panels/ttb.h"
#include "platform/base/colours.h"
#include "platform/base/file_choice.h"
#include "platform/base/files.h"
#include "platform/base/workers.h"
#include "platform/ui/graph.h"
#include "platform/ui/table_rows.h"
#include "platform/ui/ui.h"
#include "shell/graph_windows.h"
#include "shell/shell_state.h"
#include "shell/spectrum_table.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr const char* kSimulatorTitle = "Transient Simulator";
// The ion table's columns, in order: abundance, tau, c4, c3, c2, frequency, phase. read_ion_rows
// and write_ion_rows must keep the same order.
constexpr int kIonColumns = 7;

// One reading of the panel's controls, taken afresh for every generation.
struct PanelSettings {
    SimSettings sim;
    int ions = 0;
    std::string file;
    bool plot_each = false;
    int target = 0;
    bool no_file = false;
};

PanelSettings read_panel(int panel)
{
    PanelSettings p;
    p.sim.points = ctrl_int(panel, TTB_POINTS);
    // The bandwidth control is multiplied by 1e6 to give Hz, so 1.5 becomes 1,500,000.
    p.sim.bandwidth = ctrl_double(panel, TTB_BANDWIDTH) * 1e6;
    p.sim.coeff_a = ctrl_double(panel, TTB_COEFFA);
    p.sim.coeff_b = ctrl_double(panel, TTB_COEFFB);
    p.sim.scramble = ctrl_int(panel, TTB_SCRAMBLE) != 0;
    // The delay control is divided by 1e6, so 20 becomes 2e-5.
    p.sim.max_delay = ctrl_double(panel, TTB_MAXDELAY) / 1e6;
    p.sim.transients = ctrl_int(panel, TTB_TRANSIENTS);
    p.ions = ctrl_int(panel, TTB_IONS);
    p.file = ctrl_string(panel, TTB_FILE);
    p.plot_each = ctrl_int(panel, TTB_PLOTEACH) != 0;
    p.target = ctrl_int(panel, TTB_TARGET);
    p.no_file = ctrl_int(panel, TTB_NOFILE) != 0;
    return p;
}

void show_damping_times(int panel, const DampingTimes& d)
{
    set_ctrl_val(panel, TTB_TAU50, d.tau50);
    set_ctrl_val(panel, TTB_TAU25, d.tau25);
}

// Stores the damping times of N and the bandwidth (Hz) for the fill command.
void store_damping_times(int points, double bandwidth)
{
    // These values stay until the next store, so Fill_callback uses those of the last generation
    // or points change, not the current controls.
    simulator_state.points = points;
    simulator_state.bandwidth = bandwidth;
    simulator_state.taus = damping_times(points, bandwidth);
}

void plot(int panel, const std::vector<float>& x, const float* y, int color)
{
    graph_plot_xy(panel, TTB_GRAPH, x.data(), y, static_cast<long>(x.size()), color);
}

void draw(int panel, const SimTransient& t, bool scramble)
{
    // Time in ms: sample k at k / (2 × bandwidth) s.
    const std::size_t n = t.sum.size();
    // Read from simulator_state, which generate sets just before drawing. At 1,000,000 Hz, sample
    // 1000 plots at 1000 / 1e6 × 500 = 0.5 ms.
    const double bandwidth = simulator_state.bandwidth;
    std::vector<float> x(n);
    for (std::size_t k = 0; k < n; ++k)
        x[k] = static_cast<float>(static_cast<double>(k) / bandwidth * 500.0);
    // Redraw is off while plotting, so the graph redraws once when it is switched back on.
    graph_set_auto_redraw(panel, TTB_GRAPH, false);
    // passes holds one block of n samples per pass. Each whole block is plotted in green and a
    // trailing partial block is skipped; n > 0 stops an empty sum from looping forever.
    for (std::size_t at = 0; n > 0 && at + n <= t.passes.size(); at += n)
        plot(panel, x, t.passes.data() + at, kGreen);
    plot(panel, x, t.sum.data(), kBlue);
    // The reference is plotted only when its length matches, since it shares the x values.
    if (scramble && t.reference.size() == n)
        plot(panel, x, t.reference.data(), kMagenta);
    graph_set_auto_redraw(panel, TTB_GRAPH, true);
}

// Puts the transient into a table entry as its time-domain data.
void store_in_entry(int target, const SimSettings& s, std::vector<float> samples)
{
    DataRecord& rec = panels[target];
    ScanParams& sp = rec.spectrum;
    sp.points = s.points;
    sp.data = std::move(samples);
    sp.bandwidth = s.bandwidth;
    // A spectrum that was shown before holds a transient now: its old peaks and processed
    // halves belong to other data.
    sp.domain = domain_transient;
    sp.peaks.clear();
    sp.peak_count = 0;
    // An entry that is not in use gets the data without being displayed.
    if (rec.in_use)
        Update_Display(&rec);
}

int generate(int panel, bool into_entry)
{
    const PanelSettings p = read_panel(panel);
    const std::vector<SimIon> ions = read_ion_rows(panel, p.ions);
    // Refusals are checked in order: the settings and ions, then the target's range, then whether
    // the entry is claimed. A claimed entry returns -1 with no popup from this function.
    std::string refusal = simulation_refusal(p.sim, ions);
    if (refusal.empty() && into_entry && (p.target < 0 || p.target >= kSpectrumSlots))
        refusal = "The target entry must be 0 to 31.";
    if (refusal.empty() && into_entry && refuse_claimed_entry(p.target))
        return -1;
    if (!refusal.empty()) {
        MessagePopup(kSimulatorTitle, refusal);
        return -1;
    }
    // The file is skipped only when storing into an entry with the no-file box ticked; plain
    // generation always writes one.
    const bool with_file = !(into_entry && p.no_file);
    WaitCursor wait;
    // Old plots are cleared only when new ones will be drawn, so storing into an entry alone
    // leaves the graph as it was.
    if (with_file)
        graph_delete_all_plots(panel, TTB_GRAPH);
    // The file is opened first: one that cannot be created costs no generation.
    std::unique_ptr<AtomicFileWriter> out;
    if (with_file) {
        // An empty file name is treated like a file that cannot be opened.
        out = p.file.empty() ? nullptr : std::make_unique<AtomicFileWriter>(p.file);
        if (!out || !out->ok()) {
            MessagePopup("File Invalid", "exiting");
            return -1;
        }
    }
    SimTransient t;
    try {
        // Per-pass data is asked for only when it will be plotted: with a file, scrambling and
        // plot-each all set.
        t = generate_transient(p.sim, ions, with_file && p.sim.scramble && p.plot_each);
    } catch (const std::bad_alloc&) {
        MessagePopup(kSimulatorTitle,
                     "There is not enough memory for " + std::to_string(p.sim.points) + " points.");
        return -1;
    }
    // Stored before drawing, so draw uses this run's bandwidth.
    store_damping_times(p.sim.points, p.sim.bandwidth);
    set_ctrl_val(panel, TTB_RDELAY, t.last_delay * 1000.0);
    if (!ions.empty()) {
        const double big_t = transient_length(p.sim.points, p.sim.bandwidth);
        // The fraction of the last ion row's signal left at the transient's end. For a length of
        // 0.5 s and a tau of 1, this is exp(-0.5) ≈ 0.61.
        set_ctrl_val(panel, TTB_REMAIN, std::exp(-big_t / ions.back().tau));
    }
    show_damping_times(panel, simulator_state.taus);
    if (with_file) {
        SimWriteFailure why;
        // A write failure returns before drawing and before the entry is touched, so the entry
        // keeps its old data.
        if (write_simulated_transient(*out, p.sim, ions, t.sum, why) != 0) {
            MessagePopup(why.title, why.text);
            return -1;
        }
        draw(panel, t, p.sim.scramble);
    }
    if (into_entry)
        store_in_entry(p.target, p.sim, std::move(t.sum));
    return 0;
}

// A file name chosen in a save dialog; an existing file is replaced only when confirmed.
bool choose_save_name(const std::string& title, const std::string& spec, const char* extension,
                      std::string& path)
{
    const std::string chosen = choose_file(title, spec, spec, VAL_SAVE_BUTTON);
    // An empty choice means the dialog was cancelled.
    if (chosen.empty())
        return false;
    const std::string named = with_default_extension(chosen, extension);
    // The existence check and the overwrite question both use the name after
    // with_default_extension.
    if (file_exists(named) &&
        !ConfirmPopup("File exists", "The file " + named + " exists. Overwrite this file?"))
        return false;
    path = named;
    return true;
}

}  // namespace

int ttb_panel_handle()
{
    // Reuses the panel while its handle is valid. Otherwise it loads it again, and the setup below
    // runs on each fresh load.
    if (ttb_panel > 0 && is_panel_handle(ttb_panel))
        return ttb_panel;
    ttb_panel = load_panel(0, "ttb.uir", TTB);
    if (ttb_panel > 0) {
        graph_set_axis_label(ttb_panel, TTB_GRAPH, GRAPH_X_AXIS, "Time (ms)");
        const int points = ctrl_int(ttb_panel, TTB_POINTS);
        const double bandwidth = ctrl_double(ttb_panel, TTB_BANDWIDTH) * 1e6;
        // A zero or negative bandwidth leaves simulator_state as it was.
        if (bandwidth > 0)
            store_damping_times(points, bandwidth);
        // A fresh panel starts with one ion row: abundance 1, tau 1, frequency 200000.
        SimIon first;
        first.abundance = 1;
        first.tau = 1;
        first.freq = 200000;
        write_ion_rows(ttb_panel, {first});
    }
    return ttb_panel;
}

std::vector<SimIon> read_ion_rows(int panel, int count)
{
    // A negative count gives no rows.
    std::vector<SimIon> rows(static_cast<std::size_t>(std::max(count, 0)));
    std::vector<std::vector<double>> columns(kIonColumns);
    for (int c = 0; c < kIonColumns; ++c)
        get_table_column_values(panel, TTB_TABLE, c + 1, 1, count,
                                columns[static_cast<std::size_t>(c)]);
    auto cell = [&](int c, std::size_t r) {
        const auto& col = columns[static_cast<std::size_t>(c)];
        // Cells the table did not return read as 0, for example when it has fewer rows than count.
        return r < col.size() ? col[r] : 0.0;
    };
    for (std::size_t r = 0; r < rows.size(); ++r) {
        rows[r].abundance = cell(0, r);
        rows[r].tau = cell(1, r);
        rows[r].c4 = cell(2, r);
        rows[r].c3 = cell(3, r);
        rows[r].c2 = cell(4, r);
        rows[r].freq = cell(5, r);
        rows[r].phase = cell(6, r);
    }
    return rows;
}

void write_ion_rows(int panel, const std::vector<SimIon>& rows)
{
    std::vector<std::vector<double>> columns(kIonColumns);
    for (const SimIon& r : rows) {
        const double v[kIonColumns] = {r.abundance, r.tau, r.c4, r.c3, r.c2, r.freq, r.phase};
        for (int c = 0; c < kIonColumns; ++c)
            columns[static_cast<std::size_t>(c)].push_back(v[c]);
    }
    // Writes from row 1 without changing the row count; Ion_Callback sets that.
    for (int c = 0; c < kIonColumns; ++c)
        set_table_column_values(panel, TTB_TABLE, c + 1, 1, columns[static_cast<std::size_t>(c)]);
}

int GoTTB_callback(int panel, int, int event, void*, int, int)
{
    return event == EVENT_COMMIT ? generate(panel, false) : 0;
}

int GoTTBEx_callback(int panel, int, int event, void*, int, int)
{
    return event == EVENT_COMMIT ? generate(panel, true) : 0;
}

int Ion_Callback(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    // The table's row count follows the ion-count control.
    set_num_table_rows(panel, TTB_TABLE, ctrl_int(panel, TTB_IONS));
    return 0;
}

int Load_callback(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    std::string path;
    // A cancel or a refused overwrite returns -1 and leaves the file box unchanged.
    if (!choose_save_name("Select File", "*.dat", ".dat", path))
        return -1;
    set_ctrl_val(panel, TTB_FILE, path);
    return 0;
}

int Scramble_callback(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    // When scrambling is off, the delay, transient-count and plot-each controls are dimmed (1),
    // and they are undimmed (0) when it is on.
    const int off = ctrl_int(panel, TTB_SCRAMBLE) ? 0 : 1;
    for (int c : {TTB_MAXDELAY, TTB_TRANSIENTS, TTB_PLOTEACH})
        set_ctrl_attr(panel, c, ATTR_DIMMED, off);
    return 0;
}

int Datacount_callback(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_VAL_CHANGED && event != EVENT_COMMIT)
        return 0;
    const double bandwidth = ctrl_double(panel, TTB_BANDWIDTH) * 1e6;
    const int points = ctrl_int(panel, TTB_POINTS);
    // Both values must be positive; otherwise the shown damping times keep their last values.
    if (bandwidth > 0 && points > 0) {
        store_damping_times(points, bandwidth);
        show_damping_times(panel, simulator_state.taus);
    }
    return 0;
}

namespace {

// Fill and Fill2: the rows as they are, filled by `fill`, written back.
template <typename Fill>
int fill_rows(int panel, Fill fill)
{
    // A refused fraction shows its reason and returns 0, the same as success.
    const double fraction = ctrl_double(panel, TTB_DAMPING);
    const std::string refusal = damping_fraction_refusal(fraction);
    if (!refusal.empty()) {
        MessagePopup(kSimulatorTitle, refusal);
        return 0;
    }
    const int count = std::max(ctrl_int(panel, TTB_IONS), 0);
    std::vector<SimIon> rows = read_ion_rows(panel, count);
    // Each fill uses a fresh generator.
    SimRandom rng;
    fill(rows, count, fraction, rng);
    write_ion_rows(panel, rows);
    return 0;
}

}  // namespace

int Fill_callback(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    const double abundance = ctrl_double(panel, TTB_FILLABUN);
    return fill_rows(panel, [&](std::vector<SimIon>& rows, int count, double d, SimRandom& rng) {
        // Uses the points and bandwidth stored in simulator_state, from the last generation or
        // points change, not the controls as they are now.
        fill_ion_rows(rows, count, d, abundance, simulator_state.points, simulator_state.bandwidth,
                      rng);
    });
}

int Fill2_callback(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    // Unlike Fill, this reads points and bandwidth from the controls at the moment of the click.
    const int points = ctrl_int(panel, TTB_POINTS);
    const double bandwidth = ctrl_double(panel, TTB_BANDWIDTH) * 1e6;
    return fill_rows(panel, [&](std::vector<SimIon>& rows, int count, double d, SimRandom& rng) {
        fill_ion_damping(rows, count, d, points, bandwidth, rng);
    });
}

int Table_callback(int, int, int, void*, int, int) { return 0; }

int PanelTTB_callback(int panel, int event, void*, int, int)
{
    // Hides rather than discards, so ttb_panel_handle can reuse the handle.
    if (event == EVENT_CLOSE)
        hide_panel(panel);
    return 0;
}

int TTB_Jpeg_callback(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    std::string path;
    if (!choose_save_name("Save Bitmap", "*.bmp", ".bmp", path))
        return 0;
    if (save_panel_image(panel, path, ImageFileFormat::bmp) != 0)
        MessagePopup("Save Bitmap", "The bitmap could not be written to " + path + ".");
    return 0;
}

void register_simulator_callbacks()
{
    // Each string binds the function of the same name.
    register_ctrl_callback("GoTTB_callback", GoTTB_callback);
    register_ctrl_callback("GoTTBEx_callback", GoTTBEx_callback);
    register_ctrl_callback("Ion_Callback", Ion_Callback);
    register_ctrl_callback("Load_callback", Load_callback);
    register_ctrl_callback("Scramble_callback", Scramble_callback);
    register_ctrl_callback("Datacount_callback", Datacount_callback);
    register_ctrl_callback("Fill_callback", Fill_callback);
    register_ctrl_callback("Fill2_callback", Fill2_callback);
    register_ctrl_callback("Table_callback", Table_callback);
    register_panel_callback("PanelTTB_callback", PanelTTB_callback);
    register_ctrl_callback("TTB_Jpeg_callback", TTB_Jpeg_callback);
}
