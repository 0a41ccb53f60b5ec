#include "datafiles/bruker_reader.h"

#include "platform/base/memory_guard.h"
#include "platform/base/popups.h"
#include "platform/base/regular_file.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

constexpr const char* input_error = "File Input Error";

std::int32_t little_endian_32(const unsigned char* b)
{
    const std::uint32_t v =
        static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
        (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    return std::bit_cast<std::int32_t>(v);
}

// The byte count of an open file, -1 when it cannot be told.
long long file_size(std::FILE* f)
{
    if (fseeko(f, 0, SEEK_END) != 0)
        return -1;
    const long long size = ftello(f);
    std::rewind(f);
    return size;
}

}  // namespace

int Get_Bruker_Data(const std::string& folder, ScanParams* rec)
{
    const std::string fid = folder + "/fid";
    // A folder or a FIFO named "fid" is refused before it is read (a FIFO would block).
    std::string reason;
    FilePtr f(open_regular_file(fid, reason));
    if (!f) {
        MessagePopup(input_error,
                     "Cannot open the transient " + fid + " of this data set.\n" + reason);
        return -1;
    }
    const long long size = file_size(f.get());
    if (size <= 0 || size % 4 != 0) {
        MessagePopup(input_error, "The transient " + fid +
                                      (size == 0 ? " is empty."
                                                 : " does not hold a whole number of 32-bit "
                                                   "values."));
        return -1;
    }
    const auto n = static_cast<std::size_t>(bruker_points);
    const std::size_t held = std::min(n, static_cast<std::size_t>(size / 4));
    std::vector<float> data;
    try {
        before_large_allocation(n * sizeof(float));
        data.assign(n, 0.0f);
        std::vector<unsigned char> bytes(held * 4);
        if (std::fread(bytes.data(), 1, bytes.size(), f.get()) != bytes.size()) {
            MessagePopup(input_error, "The transient " + fid + " could not be read.");
            return -1;
        }
        for (std::size_t i = 0; i < held; ++i)
            data[i] = static_cast<float>(little_endian_32(&bytes[4 * i]));
    } catch (const std::bad_alloc&) {
        report_not_enough_memory(fid);
        return -1;
    }

    Set_Default_Parameters(rec);
    rec->bandwidth = 1000000.0;
    rec->points = bruker_points;
    rec->stored_points = 0;
    rec->cal_type = cal_two_term;
    rec->cal_a = 184265162.300805;
    rec->cal_b = 16.417159487674827;
    rec->cal_c = 0;
    rec->root_sign = 1;
    rec->trap_voltage = 1.0;
    rec->init_freq = 92004.1;
    rec->final_freq = 1500001.41;
    rec->sweep_rate = 62.58;
    rec->delay = 0.0035039999056607485;
    rec->detect_bw = 1000000.0;
    rec->data = std::move(data);
    return 0;
}
