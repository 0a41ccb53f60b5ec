// Small TAVIX data files built inside the tests, and a scratch folder to hold them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

// A folder of its own under the system's temporary folder, removed with everything in it.
class ScratchDir {
public:
    ScratchDir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tavix-test-XXXXXX").string();
        // mkdtemp overwrites the trailing XXXXXX in place and creates the folder, so the template
        // is copied into a writable, null-terminated buffer rather than the string's own storage.
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        path_ = mkdtemp(buf.data());
    }
    ~ScratchDir()
    {
        // The error_code overload of remove_all does not throw, so a failed removal cannot throw
        // out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // Copies are refused so that exactly one object owns, and removes, each folder.
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    // Joins with '/', so a name may include subfolders, as the tests do with "b/deep".
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    std::vector<std::string> entries() const
    {
        // Names come in the order the directory iterator gives, unsorted.
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(path_))
            names.push_back(e.path().filename().string());
        return names;
    }

private:
    std::string path_;
};

// The names in `folder`, sorted; none when there is no such folder.
inline std::vector<std::string> sorted_entries(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    // Checking first keeps directory_iterator from throwing on a missing folder, so the result is
    // an empty list.
    if (std::filesystem::exists(folder))
        for (const auto& e : std::filesystem::directory_iterator(folder))
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The bytes of a data file: header lines, then binary blocks.
class TavixBytes {
public:
    TavixBytes& line(const std::string& text, const char* eol = "\n")
    {
        bytes_ += text;
        bytes_ += eol;
        return *this;
    }
    TavixBytes& lines(std::initializer_list<std::string> texts)
    {
        for (const auto& t : texts)
            line(t);
        return *this;
    }
    template <typename T>
    TavixBytes& samples(const std::vector<T>& values)
    {
        // Values are appended as their raw in-memory bytes in host byte order, with no separator,
        // so three floats add 12 bytes; the memcpy is skipped for an empty vector.
        std::size_t at = bytes_.size();
        bytes_.resize(at + values.size() * sizeof(T));
        if (!values.empty())
            std::memcpy(&bytes_[at], values.data(), values.size() * sizeof(T));
        return *this;
    }
    TavixBytes& raw(const std::string& text)
    {
        bytes_ += text;
        return *this;
    }
    const std::string& str() const { return bytes_; }
    std::string write(const std::string& path) const
    {
        // The stream is a temporary, so it is flushed and closed before the path is returned.
        std::ofstream(path, std::ios::binary)
            .write(bytes_.data(), static_cast<std::streamsize>(bytes_.size()));
        return path;
    }

private:
    std::string bytes_;
};

inline std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // istreambuf_iterator copies every byte unformatted, whitespace included; a file that cannot
    // be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<float> ramp_floats(std::size_t n, float start = 1.0f, float step = 0.5f)
{
    // With the defaults, n = 3 gives 1.0, 1.5, 2.0.
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = start + step * static_cast<float>(i);
    return v;
}
inline std::vector<std::int16_t> ramp_int16(std::size_t n, int start = -3)
{
    // Steps of 7 from start: n = 3 with the default start gives -3, 4, 11.
    std::vector<std::int16_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::int16_t>(start + static_cast<int>(i) * 7);
    return v;
}
inline std::vector<double> ramp_doubles(std::size_t n)
{
    // Steps of 1.25 from 0.1: 0.1, 1.35, 2.6, and so on.
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = 0.1 + 1.25 * static_cast<double>(i);
    return v;
}
