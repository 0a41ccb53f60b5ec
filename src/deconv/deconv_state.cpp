#include "deconv/deconv_state.h"

SequenceData sequence;
std::vector<ThrashResult> thrash_results;
int thrash_count = 0;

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
}
