/*
 * Holds the single mutex that serialises FFTW plan creation and destruction.
 */
#include "platform/analysis/fftw_planner.h"

std::mutex& fftw_planner_mutex()
{
    static std::mutex m;
    return m;
}
