#include "sample_files.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "datafiles/archive.h"

namespace fs = std::filesystem;

double SampleNoise::gaussian()
{
    const double r = std::sqrt(-2.0 * std::log(uniform()));
    return r * std::cos(2.0 * std::numbers::pi * uniform());
}

std::string sample_fmt(const char* format, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

bool write_sample_bytes(const fs::path& path, const std::string& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

bool pack_sample(const fs::path& source, const fs::path& archive)
{
    std::error_code ec;
    const std::chrono::sys_seconds new_year_2024{std::chrono::seconds{1704067200}};
    fs::last_write_time(source, std::chrono::file_clock::from_sys(new_year_2024), ec);
    if (zip1(source.string(), source.parent_path().string()) != 0)
        return false;
    fs::rename(source.string() + ".Z", archive, ec);
    if (ec)
        return false;
    fs::remove(source, ec);
    return true;
}
