// The workbook import's memory. Two workbooks written by the benchmark:
//   (a) a first sheet of exactly the cell cap (100,000 number cells), which is read and kept;
//   (b) a file of about 130 KB whose sheet unpacks to nearly 64 MB of number cells (over four
//       million), which is refused at the cap.
// Each is read in a process of its own, so that its peak resident size is its own. What (a)
// keeps is the heap in use while its result is held, less the heap before. Targets: the peak
// resident growth of (a) at most 3x what it keeps, and that of (b) at most 3x what (a) keeps
// (the reading holds about what it keeps, never the unpacked sheet or a tree of it). The time of
// reading (a) is measured too, for scale.
#include "batch/xlsx_sheet.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

long peak_rss_kb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// A workbook whose first sheet holds `cells` number cells, 1000 to a row.
bool write_workbook(const std::string& path, size_t cells)
{
    std::string sheet = "<worksheet><sheetData>";
    sheet.reserve(cells * 16 + 64);
    for (size_t i = 0; i < cells; ++i) {
        if (i % 1000 == 0)
            sheet += i ? "</row><row>" : "<row>";
        sheet += "<c><v>7</v></c>";
    }
    sheet += "</row></sheetData></worksheet>";
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"xl/workbook.xml", "<workbook xmlns:r=\"r\"><sheets><sheet name=\"Targets\" sheetId=\"1\" "
                            "r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/>"
         "</Relationships>"},
        {"xl/worksheets/sheet1.xml", sheet},
    };
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z)
        return false;
    for (const auto& [name, text] : entries) {
        zip_source_t* src = zip_source_buffer(z, text.data(), text.size(), 0);
        if (!src || zip_file_add(z, name.c_str(), src, 0) < 0) {
            zip_source_free(src);
            zip_discard(z);
            return false;
        }
    }
    return zip_close(z) == 0;
}

struct Measure {
    long peak_growth_kb = 0;
    long kept_kb = 0;
    long cells = 0;
    int ok = 0;
};

// Reads the workbook in a child process and reports what the reading took there.
Measure measure(const std::string& path)
{
    int fd[2];
    Measure m;
    if (pipe(fd) != 0)
        return m;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        Measure c;
        const long rss_before = peak_rss_kb();
        const size_t heap_before = mallinfo2().uordblks;
        {
            const SheetReadResult r = read_xlsx_first_sheet_file(path);
            c.kept_kb = static_cast<long>((mallinfo2().uordblks - heap_before) / 1024);
            c.cells = static_cast<long>(r.grid.size());
            c.ok = r.ok ? 1 : 0;
            if (!r.ok)
                std::printf("  %s: refused: %s\n", path.c_str(), r.reason.c_str());
            std::fflush(stdout);
        }
        c.peak_growth_kb = peak_rss_kb() - rss_before;
        const bool sent = write(fd[1], &c, sizeof c) == static_cast<ssize_t>(sizeof c);
        _exit(sent ? 0 : 1);
    }
    close(fd[1]);
    if (pid > 0) {
        if (read(fd[0], &m, sizeof m) != static_cast<ssize_t>(sizeof m))
            m = {};
        waitpid(pid, nullptr, 0);
    }
    close(fd[0]);
    return m;
}

std::string at_cap_path;
// The two memory figures measured before the timing, reported with it.
double cap_growth_ratio = 0, many_growth_ratio = 0;

void BM_ReadWorkbookAtTheCap(benchmark::State& state)
{
    for (auto _ : state) {
        const SheetReadResult r = read_xlsx_first_sheet_file(at_cap_path);
        benchmark::DoNotOptimize(r.grid.size());
    }
    state.counters["cap_growth_ratio"] = cap_growth_ratio;
    state.counters["many_growth_ratio"] = many_growth_ratio;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "tavix-bench-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    const std::string dir = mkdtemp(buf.data());
    at_cap_path = dir + "/at_cap.xlsx";
    const std::string many_path = dir + "/many.xlsx";
    // Just below the part limit unpacked: 15 bytes a cell and a row tag per 1000.
    const size_t many_cells = (xlsx_entry_limit - 4096) / 16;
    if (!write_workbook(at_cap_path, xlsx_cell_limit) || !write_workbook(many_path, many_cells)) {
        std::fprintf(stderr, "could not write the workbooks in %s\n", dir.c_str());
        return 1;
    }

    const Measure cap = measure(at_cap_path);
    const Measure many = measure(many_path);
    const double cap_kept_mb = cap.kept_kb / 1024.0;
    cap_growth_ratio = cap_kept_mb > 0 ? cap.peak_growth_kb / 1024.0 / cap_kept_mb : 0.0;
    many_growth_ratio = cap_kept_mb > 0 ? many.peak_growth_kb / 1024.0 / cap_kept_mb : 0.0;
    std::printf("at the cap: %.1f KB file, %ld cells kept (%s), kept %.1f MB, peak resident growth "
                "%.1f MB, ratio %.2f (target <= 3)\n",
                std::filesystem::file_size(at_cap_path) / 1024.0, cap.cells,
                cap.ok ? "read" : "refused", cap_kept_mb, cap.peak_growth_kb / 1024.0,
                cap_growth_ratio);
    std::printf("many cells: %.1f KB file, %zu cells (%s), peak resident growth %.1f MB, ratio to "
                "what the cap keeps %.2f (target <= 3)\n",
                std::filesystem::file_size(many_path) / 1024.0, many_cells,
                many.ok ? "read" : "refused", many.peak_growth_kb / 1024.0, many_growth_ratio);
    std::fflush(stdout);

    benchmark::RegisterBenchmark("ReadWorkbookAtTheCap", BM_ReadWorkbookAtTheCap)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::filesystem::remove_all(dir);
    return 0;
}
