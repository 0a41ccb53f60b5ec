// libFuzzer target for the workbook reader behind the H/D batch's target import. An input whose
// first byte is 'z' is the workbook file itself; any other input is a workbook's parts as text,
// separated by lines "--": xl/workbook.xml, xl/_rels/workbook.xml.rels, xl/worksheets/sheet1.xml
// and xl/sharedStrings.xml, packed here into a zip archive (so that the mutations reach the XML
// behind the archive's checksums). Beyond not crashing: a refused workbook has a reason and no
// cells, an accepted one has no reason and no more cells than the reader's cap (nor, for the
// parts as text, than the input has bytes), and the targets read from it stay row for row
// (every list as long as the charges, labels never more).
#include "batch/batch_hd.h"
#include "batch/xlsx_sheet.h"
#include "fuzz_support.h"

#include <zip.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

const char* const kParts[] = {"xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                              "xl/worksheets/sheet1.xml", "xl/sharedStrings.xml"};

// The parts packed, stored without compression; empty when libzip refuses.
std::string pack(std::string_view text, const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (parts.size() < 4) {
        const size_t end = text.find("\n--\n", start);
        parts.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 4;
    }
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z)
        return {};
    for (size_t i = 0; i < parts.size(); ++i) {
        zip_source_t* src = zip_source_buffer(z, parts[i].data(), parts[i].size(), 0);
        const zip_int64_t index = src ? zip_file_add(z, kParts[i], src, ZIP_FL_OVERWRITE) : -1;
        if (index < 0) {
            zip_source_free(src);
            zip_discard(z);
            return {};
        }
        zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    if (zip_close(z) != 0)
        return {};
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    SheetReadResult r;
    if (bytes[0] == 'z') {
        r = read_xlsx_first_sheet(bytes.substr(1));
    } else {
        const std::string file = pack(bytes, fuzz::scratch_folder() + "/book.xlsx");
        if (file.empty())
            return 0;
        r = read_xlsx_first_sheet_file(file);
    }
    if (!r.ok) {
        fuzz::check(!r.reason.empty() && r.grid.size() == 0, "a refusal has a reason, no cells");
        return 0;
    }
    // A packed workbook may hold many more cells than it has bytes; the reader's cap holds
    // them, and the stored parts of the text form hold fewer cells than bytes.
    fuzz::check(r.reason.empty() && r.grid.size() <= xlsx_cell_limit, "cells within the cap");
    fuzz::check(bytes[0] == 'z' || r.grid.size() <= size, "cells bounded by the input");
    const HdSheetTargets t = read_sheet_targets(r.grid);
    const size_t n = t.max_charge.size();
    fuzz::check(t.min_charge.size() == n && t.min_mz.size() == n && t.max_mz.size() == n &&
                    t.error.size() == n && t.sequence.size() <= n,
                "targets row for row");
    fuzz::check(n + t.skipped_rows.size() <= static_cast<size_t>(hd_sheet_row_limit),
                "rows within the limit");
    for (size_t i = 0; i < n; ++i)
        fuzz::check(t.max_charge[i].label ==
                        std::to_string(static_cast<int>(t.max_charge[i].value)),
                    "charge labels are their values");
    return 0;
}
