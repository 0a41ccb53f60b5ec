// Allocation failures on the open paths. A reader that runs out of memory on a huge or hostile
// file must give up cleanly: every open, load and import path catches std::bad_alloc and says so
// with report_not_enough_memory, leaving the open spectra and the spectrum table as they were.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// Called by the readers before each allocation that grows with the file (sample arrays, peak
// records, list values, line buffers). The test hook, when set, may throw std::bad_alloc to
// stand in for a real failure; `bytes` is what is about to be allocated.
void before_large_allocation(std::size_t bytes);
void set_allocation_test_hook(std::function<void(std::size_t bytes)> hook);

// "1.9 GB", "512 bytes": a file size as a user reads it.
std::string size_text(long long bytes);
// "not enough memory to open <file> (<size>)": the size is the file's, when it can be read.
std::string not_enough_memory_text(const std::string& path);
// The same text in a message titled "Error".
void report_not_enough_memory(const std::string& path);
