#include "datafiles/odyssey_reader.h"

#include "datafiles/archive.h"
#include "datafiles/datafiles_state.h"
#include "datafiles/packed_files.h"
#include "platform/base/memory_guard.h"
#include "platform/base/owned_file.h"
#include "platform/base/popups.h"
#include "platform/base/regular_file.h"

#include <bit>
#include <cstring>
#include <optional>
#include <vector>

namespace {

void not_odyssey() { MessagePopup("Open Odyssey File Error", "This is NOT an Odyssey Data File"); }

// The samples, big-endian on disk, as native floats.
bool read_samples(std::FILE* file, const OdysseyLayout& layout, std::vector<float>& out)
{
    const std::size_t count = static_cast<std::size_t>(layout.point_count());
    before_large_allocation(count * sizeof(float));
    out.resize(count);
    if (!read_fully_at(fileno(file), layout.samples_offset, out.data(), count * sizeof(float)))
        return false;
    auto* bytes = reinterpret_cast<const unsigned char*>(out.data());
    for (std::size_t i = 0; i < count; ++i)
        out[i] = std::bit_cast<float>(odyssey_be32(bytes + 4 * i));
    return true;
}

// Unpacks a packed file: our own archive code first, into a nameless file held open (nothing
// is left behind, nothing can be swapped in by name); the WINZIP archiver into a private folder
// when that fails. The unpacked file open for reading, or nullptr after a message.
std::FILE* open_packed(const std::string& path, std::optional<UnpackFolder>& scratch)
{
    std::string reason;
    if (std::FILE* f = unpack_to_temporary(path, work_folder(), reason))
        return f;
    scratch.emplace();
    if (scratch->ok() && archiver_extract(path, scratch->path()) == 0)
        if (std::FILE* f = std::fopen(scratch->file(unpacked_name(path)).c_str(), "rb"))
            return f;
    MessagePopup("Error", "Cannot unzip file!\n" + reason);
    return nullptr;
}

}  // namespace

void apply_odyssey_parameters(const OdysseyLayout& layout, ScanParams& rec)
{
    for (const OdysseyParameter& p : layout.parameters) {
        if (!p.has_value)
            continue;
        if (p.name == "Signal_Bandwidth") {
            rec.bandwidth = p.value;
        } else if (p.name == "Reference_Frequency") {
            rec.ref_freq = p.value;
        } else if (p.name == "Trap_Voltage") {
            rec.trap_voltage = p.value;
        } else if (p.name == "Calib_Type") {
            if (p.value == 3)
                rec.cal_type = cal_three_term;
            else if (p.value == 1)
                rec.cal_type = cal_two_term;
        } else if (p.name == "Heterodyne_Flag") {
            if (p.value == 1)
                rec.detect_mode = detect_heterodyne_above;
            else if (p.value == 0)
                rec.detect_mode = detect_direct;
        } else if (p.is_coefficient_table()) {
            rec.cal_a = p.coefficients[0];
            rec.cal_b = p.coefficients[1];
            rec.cal_c = p.coefficients[2];
            rec.cal_d = p.coefficients[3];
            rec.cal_e = p.coefficients[4];
        }
    }
}

std::FILE* open_plain_odyssey_file(const std::string& path)
{
    // Only a regular file: a FIFO would block the open for ever.
    std::string reason;
    std::FILE* file = open_regular_file(path, reason);
    if (!file) {
        const std::string kind = not_regular_reason(path);
        MessagePopup("Error", kind.empty() ? std::string("Can not find the file!") : kind);
    }
    return file;
}

int Get_Odyssey_Data(const std::string& path, ScanParams* rec)
{
    // An archiver's unpacked copy lives in a folder of this read's own, gone on every way out.
    std::optional<UnpackFolder> scratch;
    FilePtr file;
    if (winzip_on && is_packed_name(path)) {
        file.reset(open_packed(path, scratch));
        if (!file)
            return -1;
    } else {
        file.reset(open_plain_odyssey_file(path));
        if (!file)
            return -1;
    }
    OdysseyLayout layout;
    std::vector<float> samples;
    if (parse_odyssey_layout(file.get(), layout) != OdysseyLayoutStatus::ok ||
        !read_samples(file.get(), layout, samples)) {
        not_odyssey();
        return -1;
    }
    file.reset();

    Set_Default_Parameters(rec);
    apply_odyssey_parameters(layout, *rec);
    rec->sed = 0;
    rec->points = static_cast<int>(layout.point_count());
    rec->data = std::move(samples);
    return 0;
}
