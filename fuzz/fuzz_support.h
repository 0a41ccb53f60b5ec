// What the fuzz targets share: quiet popups, and a scratch folder of the process's own in which
// every file an input becomes is written and read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// Messages, confirmations and prompts answered at once (no, and an empty answer), counted.
void install_quiet_popups();
int messages_shown();

// The scratch folder of this process (in /dev/shm when it can be written), made on first use.
const std::string& scratch_folder();
// Writes `size` bytes to `name` in the scratch folder and returns its path.
std::string write_scratch(const std::string& name, const std::uint8_t* data, std::size_t size);
// The names in a folder, sorted.
std::vector<std::string> entries(const std::string& folder);
// Empties the scratch folder.
void clear_scratch();

// Stops the run with the failed invariant named (libFuzzer then saves the input).
[[noreturn]] void fail(const char* invariant);
inline void check(bool ok, const char* invariant)
{
    if (!ok)
        fail(invariant);
}

}  // namespace fuzz
