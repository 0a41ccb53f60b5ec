// FFTW's planner is not thread-safe: every place in the program that makes or destroys a plan
// holds this lock (executing a made plan needs none).
#pragma once

#include <mutex>

std::mutex& fftw_planner_mutex();
