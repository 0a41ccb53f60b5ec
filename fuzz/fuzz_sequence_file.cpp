// libFuzzer target for the protein sequence file. The input is the file. Beyond not crashing:
// a refused file says why and leaves the output as it was; an accepted one keeps its name within
// bounds, states a length no larger than the file and holds no more residues than it states.
#include "deconv/deconv_state.h"
#include "deconv/sequence_file.h"
#include "fuzz_support.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::write_scratch("protein.seq", data, size);
    SequenceFile out;
    out.name = "untouched";
    std::string error;
    const int rc = read_sequence_file(path, out, error);
    if (rc == 0) {
        fuzz::check(!out.name.empty() && out.name.size() <= kSequenceNameLength, "name bounds");
        fuzz::check(out.stated_length >= 0 && static_cast<std::size_t>(out.stated_length) <= size,
                    "stated length within the file");
        fuzz::check(out.residues.size() <= static_cast<std::size_t>(out.stated_length),
                    "no more residues than stated");
        fuzz::check(out.residues.find_first_of(" \t\r\n") == std::string::npos,
                    "residues are one word");
    } else {
        fuzz::check(rc == -1 && !error.empty(), "a refusal says why");
        fuzz::check(out.name == "untouched" && out.residues.empty(), "a refusal writes nothing");
    }
    fuzz::clear_scratch();
    return 0;
}
