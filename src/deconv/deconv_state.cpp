#include "deconv/deconv_state.h"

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

void create_thrash_results()
{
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
}
