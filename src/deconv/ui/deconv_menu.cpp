/*
 * Holds the deconvolution menu commands and panel callbacks. It loads a sequence file into the
 * global `sequence` and loads a THRASH peak list into the PEAK table and `thrash_results`
 * together. When a spectrum closes, it drops the references other windows hold to it. It also
 * draws charge scores. Plotcharge sizes three score arrays from the Maximum Charge setting and
 * fills them through combo_cd; charge_state_command and ChargeCallback each check the current
 * record and take the cursor region before calling it. register_deconv_callbacks binds all these
 * handlers by the names the panel files use.
 */
#include "deconv/ui/deconv_menu.h"

#include "deconv/charge_state.h"
#include "deconv/deconv_state.h"
#include "deconv/sequence_file.h"
#include "deconv/thrash_peak_file.h"
#include "deconv/ui/charge_panel.h"
#include "deconv/ui/deconv_panels.h"
#include "deconv/ui/deconvolved_viewer.h"
#include "deconv/ui/dialog_steps.h"
#include "deconv/ui/envelope_panel.h"
#include "deconv/ui/mass_panel.h"
#include "deconv/ui/peak_table.h"
#include "deconv/ui/region_menu.h"
#include "deconv/ui/region_statistics_menu.h"
#include "deconv/ui/sequence_panel.h"
#include "deconv/ui/thrash_panels.h"
#include "panels/dadereri.h"
#include "panels/plotting.h"
#include "panels/thrashpanels.h"
#include "platform/base/colours.h"
#include "platform/base/file_choice.h"
#include "platform/base/popups.h"
#include "platform/base/workers.h"
#include "platform/ui/graph.h"
#include "platform/ui/ui.h"
#include "shell/display_trace.h"
#include "shell/main_menu.h"
#include "shell/spectrum_table.h"

#include <algorithm>

namespace {

void show(int panel) { display_panel(panel); }

}  // namespace

void load_sequence_command()
{
    // An empty path returns with nothing changed.
    const std::string path = choose_file("Load Sequence File", "*.*", "");
    if (path.empty())
        return;
    SequenceFile file;
    std::string error;
    // The sequence in memory stays until the new one has been read whole.
    if (read_sequence_file(path, file, error) != 0) {
        MessagePopup("Load Sequence", error + "\nThe sequence loaded before is kept.");
        return;
    }
    // The tables of the sequence before are gone with it.
    sequence = SequenceData{};
    sequence.name = std::move(file.name);
    sequence.text = std::move(file.residues);
    // The length is taken from the residue text, not from the file.
    sequence.length = static_cast<int>(sequence.text.size());
    sequence.loaded = 1;
    show(choose_seq_panel_handle());
}

void load_thrash_peaklist_command()
{
    // The table and the records are replaced as a whole below, so the load is refused while the
    // THRASH run holds them.
    if (refuse_during_long_run(kThrashRunName))
        return;
    const std::string path = choose_file("Load Peaklist", "*.pk", "*.pk");
    if (path.empty())
        return;
    std::vector<ThrashPeakRow> rows;
    std::string error;
    // The list is read fully before the table is touched, and at most kThrashResultCapacity rows
    // are read; on failure the table stays as it was.
    if (read_thrash_peak_list(path, kThrashResultCapacity, rows, error) != 0) {
        MessagePopup("Load Peaklist", error + "\nNothing was loaded.");
        return;
    }
    // Table row r and record r - 1 belong together, so the file replaces the table and the
    // records as a whole.
    const int panel = thrash_peak_panel_handle();
    delete_table_rows(panel, PEAK_PEAKLIST, 1, -1);
    create_thrash_results();
    if (!rows.empty())
        insert_table_rows(panel, PEAK_PEAKLIST, -1, static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ThrashPeakRow& r = rows[i];
        const int row = static_cast<int>(i) + 1;
        // Column 1 is the row's own number, so each loaded row forms a cluster of its own.
        set_table_cell_val(panel, PEAK_PEAKLIST, 1, row, row);
        set_table_cell_val(panel, PEAK_PEAKLIST, 2, row, r.charge);
        // Columns 3 to 6 take values[0..3], and column 9 takes values[4] below; column 10 is not
        // set.
        for (int c = 0; c < 4; ++c)
            set_table_cell_val(panel, PEAK_PEAKLIST, 3 + c, row, r.values[c]);
        set_table_cell_val(panel, PEAK_PEAKLIST, 7, row, r.text1);
        set_table_cell_val(panel, PEAK_PEAKLIST, 8, row, r.text2);
        set_table_cell_val(panel, PEAK_PEAKLIST, 9, row, r.values[4]);
        // Only the envelope and the isotope count reach the record; its other fields keep what
        // create_thrash_results gave them.
        ThrashResult& rec = thrash_results[i];
        rec.envelope = r.envelope;
        rec.isotope_count = r.isotope_count;
    }
    thrash_count = static_cast<int>(rows.size());
    // The list names no spectrum.
    thrash_table_source = ResultSource{};
    show(panel);
}

void forget_closed_spectrum(const ScanParams& spectrum)
{
    // The THRASH list stays: it keeps the data file its clusters came from.
    if (thrash_table_source.spectrum == &spectrum)
        thrash_table_source.spectrum = nullptr;
    if (mass_panel_source.spectrum == &spectrum) {
        mass_panel_source.spectrum = nullptr;
        close_mass_panel();
        // Its trace was the closed spectrum's.
        graph_delete_all_plots(mass_panel_handle(), MASS_GRAPH);
    }
    if (deconvolved_view.source == &spectrum)
        close_deconvolved_viewer();
}

int Plotcharge(int mode, double low, double high, ScanParams* spectrum)
{
    const int zmax = max_charge_setting();
    // Returns before allocating when no positive maximum charge is set; charge_state_command gives
    // the message for this case.
    if (zmax < 1)
        return 0;
    // kChargePointsPerUnit samples per unit of charge up to zmax, the size combo_cd fills.
    const std::size_t points =
        static_cast<std::size_t>(kChargePointsPerUnit) * static_cast<std::size_t>(zmax);
    std::vector<double> fourier(points), autocorr(points), product(points);
    combo_cd(static_cast<float>(low), static_cast<float>(high), fourier.data(), autocorr.data(),
             product.data(), spectrum);
    const std::vector<double>& chosen = mode == 0 ? fourier : mode == 1 ? autocorr : product;
    const int colour = mode == 0 ? kBlue : mode == 1 ? kDarkGreen : kRed;
    std::vector<float> charge(points), score(points);
    for (std::size_t i = 0; i < points; ++i) {
        // Sample i stands at charge (i + 1) / kChargePointsPerUnit, so the first sample is at
        // 1/kChargePointsPerUnit and the last exactly at zmax.
        charge[i] = static_cast<float>(i + 1) / kChargePointsPerUnit;
        score[i] = static_cast<float>(chosen[i]);
    }
    const int panel = charge_panel_handle();
    const int plot = graph_plot_xy(panel, CHARGE_GRAPH, charge.data(), score.data(),
                                   static_cast<long>(points), colour, PLOT_THIN_LINE);
    // The style is set only when the plot was created.
    if (plot > 0)
        graph_set_plot_line_style(panel, CHARGE_GRAPH, plot, LINE_SOLID);
    display_panel(panel);
    // The curve stays on screen until the graph is next drawn; the graph keeps no plot of it.
    if (plot > 0)
        graph_delete_plot(panel, CHARGE_GRAPH, plot, DELETE_DELAYED);
    return 0;
}

void charge_state_command()
{
    if (!needs_spectrum())
        return;
    const DataRecord& rec = panels[active_panel];
    // Only the transient domain is refused here; the frequency axis is refused next.
    if (rec.spectrum.domain == domain_transient) {
        MessagePopup("Operator Error",
                     "Not in Mass/Frequency Domain\n Charge Determination Not Allowed");
        return;
    }
    if (rec.axis_mode == AXIS_FREQUENCY) {
        MessagePopup("Error Message", "Frequency domain charge determination not allowed.");
        return;
    }
    const int zmax = max_charge_setting();
    if (zmax < 1) {
        MessagePopup("Operator Error",
                     "The maximum charge (Spectrum Properties) must be at least 1.");
        return;
    }
    double low = 0, high = 0;
    // Without a cursor region it returns quietly.
    if (!cursor_region(low, high))
        return;
    // Mode 2 draws the product of the two scores.
    Plotcharge(2, low, high, &panels[active_panel].spectrum);
}

void StdDev_callback(int, int item, void* callback_data, int)
{
    // Only the Calc Std Dev item with a current record acts. It forwards to SpectrumCallback as
    // though the active window's own StDev & Ave item had been chosen, passing that window's menu
    // bar and panel.
    if (item != PARENTMENU_CALSTDDEV || !current_record())
        return;
    const int window = panels[active_panel].graph_panel;
    SpectrumCallback(get_panel_menu_bar(window), PLOTMENU_SPECTRUM_STDAVE, callback_data, window);
}

int SpecPropsCallback(int panel, int, int event, void*, int, int)
{
    // The panel stays open while spec_props_settings_valid rejects the settings.
    if (event == EVENT_COMMIT && spec_props_settings_valid())
        hide_panel(panel);
    return 0;
}

int ChargeCallback(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    if (control == CHARGE_CLOSE) {
        hide_panel(panel);
        return 0;
    }
    // Maps the three buttons to Plotcharge modes; any other control gives -1 and is ignored.
    const int mode = control == CHARGE_FCHARGE   ? 0
                     : control == CHARGE_ACHARGE ? 1
                     : control == CHARGE_COMBO   ? 2
                                                 : -1;
    if (mode < 0 || !current_record())
        return 0;
    double low = 0, high = 0;
    if (!cursor_region(low, high))
        return 0;
    Plotcharge(mode, low, high, &panels[active_panel].spectrum);
    return 0;
}

void register_deconv_callbacks()
{
    register_menu_callback("StdDev_callback", StdDev_callback);
    // The spectrum window's "StDev & Ave" item.
    register_menu_callback("SpectrumCallback", SpectrumCallback);
    register_region_callbacks();
    register_ctrl_callback("SpecPropsCallback", SpecPropsCallback);
    register_ctrl_callback("ChargeCallback", ChargeCallback);
    register_ctrl_callback("PeakCallback", PeakCallback);
    register_panel_callback("PeakClose", PeakClose);
    register_thrash_callbacks();
    register_sequence_callbacks();
    register_mass_callbacks();
}
