// The CH2 ladder of a quick calibration: once one member of a homologous series has a confirmed
// formula, the theoretical masses of the others follow in whole CH2 steps.
#pragma once

#include <vector>

// The slots of the ladder from `start` to `end`: (int)(ceil((end - start) / ch2) + 1); 0 or less
// when `end` lies below `start` by a step or more.
int ch2_ladder_slots(double start, double end, double ch2);

// start, start + ch2, start + 2 ch2, ... while not above `end`, at most the slots above. Empty
// when `start` is above `end` (or either is not a number, or ch2 is not above 0).
std::vector<double> ch2_ladder(double start, double end, double ch2);
