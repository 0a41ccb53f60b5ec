#include "formula/kendrick_calibration.h"

#include <cmath>

int ch2_ladder_slots(double start, double end, double ch2)
{
    return static_cast<int>(std::ceil((end - start) / ch2) + 1);
}

std::vector<double> ch2_ladder(double start, double end, double ch2)
{
    std::vector<double> ladder;
    if (!(ch2 > 0) || !(start <= end))
        return ladder;
    // Bounded: a range of many steps (a typing slip in the upper mass) stays a plain loop.
    const double steps = std::ceil((end - start) / ch2) + 1;
    if (!(steps < 1e7))
        return ladder;
    const int slots = static_cast<int>(steps);
    ladder.reserve(static_cast<size_t>(slots));
    for (int k = 0; k < slots; ++k) {
        const double mass = start + k * ch2;
        if (mass > end)
            break;
        ladder.push_back(mass);
    }
    return ladder;
}
