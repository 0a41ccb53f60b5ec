/*
 * Defines the deconvolution subsystem's shared stores with their start-up values, and the helpers
 * that tie a result to the spectrum it came from. source_of records a spectrum's record, path and
 * applied processing. belongs_to and source_name read that record back. reset_deconv_state returns
 * every store to the value given at its definition.
 */
#include "deconv/deconv_state.h"

#include "datafiles/scan_params.h"
#include "platform/base/files.h"

SequenceData sequence;
std::vector<ThrashResult> thrash_results;
int thrash_count = 0;
FittedEnvelope fitted_envelope{};
int thrash_stop = 0;
double background_level = 0;
std::vector<std::string> averagine_folders{"", program_folder()};
int mascot_profiles_read = 0;
DeconvolvedView deconvolved_view;
ResultSource thrash_table_source;
ResultSource mass_panel_source;

ResultSource source_of(const ScanParams& s)
{
    ResultSource r;
    r.known = true;
    r.spectrum = &s;
    r.path = s.path;
    r.baseline = s.applied_baseline;
    r.truncations = s.applied_truncations;
    r.zero_fills = s.applied_zerofills;
    r.window = s.applied_window;
    return r;
}

bool belongs_to(const ResultSource& source, const ScanParams* spectrum)
{
    if (!source.known || spectrum == nullptr)
        return false;
    // An empty path never matches by path, so a spectrum without a data file is claimed only
    // through its own record.
    return source.spectrum == spectrum || (!source.path.empty() && source.path == spectrum->path);
}

std::string source_name(const ResultSource& source)
{
    return source.path.empty() ? std::string("a spectrum without a data file") : source.path;
}

void create_thrash_results()
{
    // Every slot is a default record; thrash_count 0 marks none of them in use.
    thrash_results.assign(kThrashResultCapacity, ThrashResult{});
    thrash_count = 0;
}

void reset_deconv_state()
{
    sequence = SequenceData{};
    thrash_results.clear();
    thrash_count = 0;
    fitted_envelope = FittedEnvelope{};
    thrash_stop = 0;
    background_level = 0;
    averagine_folders = {"", program_folder()};
    mascot_profiles_read = 0;
    deconvolved_view = DeconvolvedView{};
    thrash_table_source = ResultSource{};
    mass_panel_source = ResultSource{};
}
