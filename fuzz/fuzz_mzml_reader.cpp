// libFuzzer target for the mzML reader behind the Thermo raw-file interface. The first byte
// picks the scan to read (0 asks, and the answer is the second byte's number) and whether the
// file is reached through a ".raw" name beside it; the rest is the file. Beyond not crashing:
// the scan count equals the number of listed spectra, every listed spectrum starts inside the
// file, a listed file ends its document, an accepted scan gives equal-length arrays in ascending
// m/z order and a domain-5 record, a refused scan leaves the record as it was, and no single
// allocation is beyond what the file's bytes can back (a declared length costs nothing until
// the data hold it).
#include "datafiles/mzml_reader.h"
#include "datafiles/thermo_raw.h"
#include "fuzz_support.h"
#include "platform/base/memory_guard.h"
#include "platform/base/popups.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

std::string folder;
std::string answer;
std::size_t input_size = 0;

void install_quiet_ui()
{
    PopupBackend quiet;
    quiet.message = [](const std::string&, const std::string&) {};
    quiet.prompt = [](const std::string&, const std::string&, std::string& response, int) {
        response = answer;
        return 0;
    };
    set_popup_backend(quiet);
    // Arrays may announce billions of values; what is allocated must be what the file's few
    // bytes decode to (deflate expands at most about a thousandfold), plus the read buffers.
    set_allocation_test_hook([](std::size_t bytes) {
        fuzz::check(bytes <= 4096 * input_size + (8u << 20), "allocations bounded by the file");
    });
    folder = fuzz::scratch_folder();
}

void check(bool ok) { fuzz::check(ok, "mzML scan invariant"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = (install_quiet_ui(), true);
    (void)ready;
    if (size < 2)
        return 0;
    const int scan = data[0] & 0x3f;
    const bool through_raw = (data[0] & 0x40) != 0;
    answer = std::to_string(data[1]);
    input_size = size;

    const std::string mzml = folder + "/scan.mzML";
    std::FILE* f = std::fopen(mzml.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data + 2, 1, size - 2, f);
    std::fclose(f);
    const std::string path = through_raw ? folder + "/scan.raw" : mzml;

    MzmlSpectrumList list;
    std::string error;
    const bool listed = mzml_list_spectra(mzml, list, error);
    const int count = GetNumberFilesinRaw(path);
    if (listed) {
        check(count == static_cast<int>(std::min<std::size_t>(list.spectra.size(), 0x7fffffff)));
        // The list holds the ids it was given and nothing more: its bookkeeping is bounded by
        // the file.
        check(list.ids.size() <= size);
        for (const MzmlSpectrumRef& s : list.spectra)
            check(s.offset < size - 2 && s.scan > 0 && s.id_at + s.id_size <= list.ids.size());
    } else {
        check(count == 0);
    }

    ScanParams rec;
    rec.data = {42.0f};
    rec.points = 1;
    rec.source_kind = source_thermo_raw;
    const int rc = Get_Xcalibur_Data(path, &rec, scan);
    if (rc != 0) {
        check(rc == -1 && rec.points == 1 && rec.data.size() == 1 && rec.x_axis.empty());
    } else {
        check(listed && rec.domain == domain_explicit_mz && rec.source_kind == source_thermo_raw);
        check(rec.points >= 0 && rec.data.size() == static_cast<std::size_t>(rec.points) &&
              rec.x_axis.size() == rec.data.size() && rec.peak_count == 0);
        bool any_nan = false;
        for (double x : rec.x_axis)
            any_nan = any_nan || std::isnan(x);
        for (std::size_t i = 1; !any_nan && i < rec.x_axis.size(); ++i)
            check(!(rec.x_axis[i] < rec.x_axis[i - 1]));
    }
    std::remove(mzml.c_str());
    return 0;
}
