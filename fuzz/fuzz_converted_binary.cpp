// libFuzzer target for the Qiv and Tirsel readers. Byte 0 picks the reader (Qiv, Tirsel, the
// co-add of the file with itself), whether the point-count panel is closed and whether the count
// is scaled up; bytes 1-2 the chosen point count (1 to 65536, times 2048 when scaled, so up to
// 2^27; or one out of range); byte 3 the value choice; the rest is the file. Beyond not
// crashing: an accepted file gives exactly the chosen number of points, each the value the
// format puts there (recomputed here from the bytes) or 0 past the end of the file; a co-add of
// a file with itself equals the file; a refusal leaves the record alone; and no allocation is
// beyond what the file's bytes back (a count far past the file is refused, not allocated).
#include "datafiles/converted_binary.h"
#include "datafiles/datafiles_state.h"
#include "datafiles/tavix_reader.h"
#include "fuzz_support.h"
#include "platform/base/memory_guard.h"
#include "platform/base/popups.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string scratch_file;
ConvertedChoice answer;
bool close_panel = false;
std::size_t input_size = 0;

void install_quiet_ui()
{
    PopupBackend quiet;
    quiet.message = [](const std::string&, const std::string&) {};
    set_popup_backend(quiet);
    // A short file keeps a zero tail of at most 16 times the points it holds (or up to the
    // readers' floor of 4096 points): four bytes each.
    set_allocation_test_hook([](std::size_t bytes) {
        fuzz::check(bytes <= 16 * input_size + (64u << 10), "allocations bounded by the file");
    });
    datafiles_hooks().choose_converted_layout = [](const ConvertedChoiceRequest&,
                                                   ConvertedChoice& c) {
        if (close_panel)
            return -1;
        c = answer;
        return 0;
    };
    scratch_file = fuzz::scratch_folder() + "/converted.bin";
}

void check(bool ok) { fuzz::check(ok, "Qiv/Tirsel reader invariant"); }

// Float `i` of the file, or false past its end.
bool float_at(const std::uint8_t* file, std::size_t size, unsigned long long i, float& v)
{
    if (i >= size / 4)
        return false;
    std::memcpy(&v, file + i * 4, 4);
    return true;
}

bool same(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = (install_quiet_ui(), true);
    (void)ready;
    if (size < 4)
        return 0;
    const int mode = data[0] % 3;
    close_panel = (data[0] & 0x80) != 0;
    const int raw_count = data[1] | data[2] << 8;
    const int scale = (data[0] & 0x40) != 0 ? 2048 : 1;
    answer.points = raw_count == 0xffff ? max_tavix_points + 1 : (raw_count + 1) * scale;
    answer.display = data[3] % 7;
    const std::uint8_t* file = data + 4;
    const std::size_t file_size = size - 4;
    input_size = file_size;

    std::FILE* f = std::fopen(scratch_file.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(file, 1, file_size, f);
    std::fclose(f);

    ScanParams rec;
    rec.data = {42.0f};
    rec.points = 1;
    int rc = 0;
    if (mode == 0)
        rc = Get_Qiv_Data(scratch_file, &rec);
    else if (mode == 1)
        rc = Get_Tirsel_Data(scratch_file, &rec);
    else
        rc = Coadd_Qiv_Data({scratch_file, scratch_file}, 2, &rec);
    if (rc != 0) {
        check(rc == -1 && rec.points == 1 && rec.data.size() == 1);
        std::remove(scratch_file.c_str());
        return 0;
    }
    check(!close_panel && answer.points <= max_tavix_points);
    const std::size_t n = static_cast<std::size_t>(answer.points);
    check(rec.points == answer.points && rec.data.size() == n && rec.positive_data == 0);
    if (mode == 1) {
        check(rec.domain == domain_frequency);
        for (std::size_t i = 0; i < n; ++i) {
            float r[5];
            bool whole = true;
            for (int j = 0; j < 5; ++j)
                whole = whole && float_at(file, file_size, 5 * i + static_cast<unsigned>(j), r[j]);
            check(same(rec.data[i], whole ? tirsel_value(r, answer.display) : 0.0f));
        }
    } else {
        check(rec.domain == domain_transient && std::isfinite(rec.bandwidth) && rec.bandwidth > 0);
        float k_value = 0;
        check(float_at(file, file_size, 2, k_value));
        const double fk = std::floor(static_cast<double>(k_value));
        const unsigned long long k =
            fk == 0 ? 5 : static_cast<unsigned long long>(std::fmin(fk, 1e12));
        for (std::size_t i = 0; i < n; ++i) {
            float v = 0;
            const bool there =
                answer.display == display_qiv_signal && float_at(file, file_size, 5 + i * k + 1, v);
            // The mean of a file with itself: (v + v) / 2 is v, or inf where v + v overflows.
            const float expected = there ? (mode == 2 ? (v + v) / 2 : v) : 0.0f;
            check(same(rec.data[i], expected));
        }
    }
    std::remove(scratch_file.c_str());
    return 0;
}
