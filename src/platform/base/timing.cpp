#include "platform/base/timing.h"

#include <chrono>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;

Clock::time_point start_time()
{
    static const Clock::time_point start = Clock::now();
    return start;
}

// Anchor the clock at start-up rather than at the first call.
const Clock::time_point anchored = start_time();
}  // namespace

void Delay(double seconds)
{
    if (!(seconds > 0))
        return;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

double Timer() { return std::chrono::duration<double>(Clock::now() - start_time()).count(); }
